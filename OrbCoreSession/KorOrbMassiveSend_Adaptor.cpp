/*
 * Gives a massive sender its reference count and a default body for each Send form, leaving the
 * class abstract through QueryInterface. The count starts at the creator's one reference, and the
 * object deletes itself when it reaches 0.
 */
#include "OrbCoreSession/KorOrbMassiveSend_Adaptor.h"

KorOrbMassiveSend_Adaptor::~KorOrbMassiveSend_Adaptor() = default;

unsigned long KorOrbMassiveSend_Adaptor::AddRef() {
  return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

unsigned long KorOrbMassiveSend_Adaptor::Release() {
  std::uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  // After the delete no member may be touched, hence the local `left`.
  if (left == 0) delete this;
  return left;
}

// A derived class that declares one Send hides the other overloads by C++ name lookup; calls
// through the base interface still reach them.
HRESULT KorOrbMassiveSend_Adaptor::Send(const KorListPtrKorOrbUrl&, const KorListPtrKorOrbUrl&,
                                        const KorOrbMassiveCopyStatus*, KorIOrbMassiveSend::ErrorBehavior) {
  return E_NOTIMPL;
}

HRESULT KorOrbMassiveSend_Adaptor::Send(const KorListPtrKorOrbUrl&, const KorListPtrKorOrbUrl&,
                                        KorOrbObserver&, unsigned char, const KorOrbMassiveCopyStatus*,
                                        KorIOrbMassiveSend::ErrorBehavior) {
  return E_NOTIMPL;
}

HRESULT KorOrbMassiveSend_Adaptor::Send(const KorArkArray<KorOrbUrl>&, const KorArkArray<KorMD5>&,
                                        const KorArkArray<KorOrbUrl>&, KorOrbObserver&, unsigned char,
                                        const KorOrbMassiveCopyStatus*, KorIOrbMassiveSend::ErrorBehavior) {
  return E_NOTIMPL;
}
