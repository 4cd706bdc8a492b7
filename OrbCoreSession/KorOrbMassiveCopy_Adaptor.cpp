/*
 * Gives a massive copier its reference count and its answers to interface queries, so that a
 * derived class has only a Copy form to write. The object starts with its creator's reference and
 * deletes itself in the Release that brings refs_ to 0.
 */
#include "OrbCoreSession/KorOrbMassiveCopy_Adaptor.h"

#include "platform/sysbase0/KorFatal.h"

KorOrbMassiveCopy_Adaptor::~KorOrbMassiveCopy_Adaptor() = default;

HRESULT KorOrbMassiveCopy_Adaptor::QueryInterface(const GUID& iid, void** out) {
  KOR_ASSERT(out != nullptr, "out != nullptr");
  if (iid == IID_KorIOrbMassiveCopy || iid == IID_KorIOrbMassiveCopy2) {
    // The reference is taken before the pointer is handed out; the caller owes one Release for it.
    AddRef();
    *out = static_cast<KorIOrbMassiveCopy2*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

unsigned long KorOrbMassiveCopy_Adaptor::AddRef() {
  return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

unsigned long KorOrbMassiveCopy_Adaptor::Release() {
  std::uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  // `left` is a local copy because refs_ is gone after the delete; the acq_rel decrement makes
  // other threads' earlier writes visible to the destructor.
  if (left == 0) delete this;
  return left;
}

HRESULT KorOrbMassiveCopy_Adaptor::Copy(const KorListPtrKorOrbUrl&, const KorListPtrKorOrbUrl&,
                                        const KorOrbMassiveCopyStatus*, KorIOrbMassiveCopy::ErrorBehavior) {
  return E_NOTIMPL;
}

HRESULT KorOrbMassiveCopy_Adaptor::Copy(const KorArkArray<KorOrbUrl>&, const KorArkArray<KorOrbUrl>&,
                                        const KorOrbMassiveCopyStatus*, unsigned char) {
  return E_NOTIMPL;
}
