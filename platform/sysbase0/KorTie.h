// Tie classes: objects that answer one interface for an implementation class that does not derive from
// it, by forwarding every operation to the implementation's operation of the same name.
//
// KorTie<Interface, Impl> forwards the object-model operations (reference counting, QueryInterface,
// identity through GetImpl, meta class) to the implementation; each interface header adds a template
// KorTie<Interface><Impl> deriving from it that forwards the interface's own operations. A binding of
// one implementation to one interface is then one line in the implementation's .cpp:
//
//   KOR_REGISTER_TIE(KorIOrbVaultAccess, OrbDummyVSCpt)
//
// which names the tie class TIEKorIOrbVaultAccessOrbDummyVSCpt and enters it in the dictionary at load.
// A const interface operation forwards to the implementation's const operation of that name, so one
// implementation may carry a const and a non-const operation of the same name for two interfaces.
// The implementation owns its ties (see KorBaseUnknown): a tie lives exactly as long as it does.
#pragma once

#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorDictionary.h"
#include "platform/sysbase0/KorMetaClass.h"

template <class Interface, class Impl>
class KorTie : public Interface {
 public:
  // REQUIRES: impl != nullptr and outlives the tie (it owns it).
  explicit KorTie(Impl* impl) : impl_(impl) {}
  KorTie(const KorTie&) = delete;
  KorTie& operator=(const KorTie&) = delete;

  HRESULT QueryInterface(const IID& iid, void** out) override { return impl_->QueryInterface(iid, out); }
  using Interface::QueryInterface;  // by name: resolved through the meta classes, then forwarded
  unsigned long AddRef() override { return impl_->AddRef(); }
  unsigned long Release() override { return impl_->Release(); }
  const KorMetaClass* GetMetaObject() const override { return impl_->GetMetaObject(); }
  KorBaseUnknown* GetImpl(int mode = 0) override { return impl_->GetImpl(mode); }

 protected:
  Impl* Implementation() const { return impl_; }

 private:
  Impl* impl_;
};

// The dictionary's tie function for the tie class `Tie` over implementations of class `Impl`.
template <class Tie, class Impl>
KorBaseUnknown* KorMakeTie(KorBaseUnknown* impl) {
  return new Tie(static_cast<Impl*>(impl));
}

// The dictionary's creation function for a class made by its default constructor.
template <class Class>
KorBaseUnknown* KorMakeInstance() {
  return new Class;
}

#define KOR_TIE_CONCAT_(a, b) a##b
#define KOR_TIE_CONCAT(a, b) KOR_TIE_CONCAT_(a, b)

// Names the tie class TIE<Interface><Impl> and registers it at load for objects of meta class `Impl`
// (and classes derived from it). REQUIRES: the interface header defines KorTie<Interface>; `Impl` derives
// from KorBaseUnknown and declares its meta class (KOR_DECLARE_CLASS). Use at namespace scope in a .cpp.
#define KOR_REGISTER_TIE(Interface, Impl)                                                              \
  using TIE##Interface##Impl = KorTie##Interface<Impl>;                                                \
  [[maybe_unused]] static const bool KOR_TIE_CONCAT(kor_tie_registered_##Interface##Impl, __LINE__) =  \
      (KorFillDictionary(Impl::ClassName(), IID_##Interface, &KorMakeTie<TIE##Interface##Impl, Impl>), \
       true);

// Registers at load the creation function of `Class` under its class name, so that
// KorCreateClassInstance("<Class>", ...) makes one. REQUIRES: `Class` is default-constructible.
#define KOR_REGISTER_CREATE_FUNCTION(Class)                                                    \
  [[maybe_unused]] static const bool KOR_TIE_CONCAT(kor_create_registered_##Class, __LINE__) = \
      (KorFillDictionary(#Class, &KorMakeInstance<Class>), true);
