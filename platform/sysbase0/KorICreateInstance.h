// KorICreateInstance: the factory interface through which the object model makes an object of a class
// that cannot be created by its name alone (a singleton, a class needing set-up). An *extension* of the
// class (a small object of its own class, registered for the extended class name) answers it through a
// tie; KorInstantiateComponent finds the extension of a class name, asks it for the object and queries
// the object for the interface wanted:
//
//   KOR_REGISTER_EXTENSION(KorOrbLocalStorageSettingCtrlExt, "KorOrbLocalStorageSettingCtrl")
//   KorInstantiateComponent("KorOrbLocalStorageSettingCtrl", IID_KorISysSettingController, &out);
//
// Registration happens from static initialisers at load; lookups may run from any thread afterwards.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"

#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorDictionary.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorTie.h"

extern KOR_ORB_API const IID IID_KorICreateInstance;

class KOR_ORB_API KorICreateInstance : public KorBaseUnknown {
  KOR_DECLARE_INTERFACE()

 public:
  // On success *out holds the object (as a KorBaseUnknown*) with one reference for the caller and a
  // success code is answered; on failure a failure code, *out as the implementation leaves it.
  virtual HRESULT CreateInstance(void** out) = 0;
};

// Tie of KorICreateInstance: forwards to the implementation's CreateInstance.
template <class Impl>
class KorTieKorICreateInstance : public KorTie<KorICreateInstance, Impl> {
 public:
  using KorTie<KorICreateInstance, Impl>::KorTie;
  HRESULT CreateInstance(void** out) override { return this->Implementation()->CreateInstance(out); }
};

// Registers the creation function of the extension that makes objects of `extendedClass`. A second
// registration for the same class keeps the first.
KOR_ORB_API void KorFillDictionaryExtension(const char* extendedClass, KorCreateFunction createExtension);

// Makes an object of `className` through the KorICreateInstance of its extension and answers its
// interface `iid` in *out, with one reference for the caller. The extension lives only for the call.
// Results: S_OK; E_INVALIDARG for a null name or out; E_FAIL when the class has no extension, the
// extension cannot be made or does not answer KorICreateInstance; the failure of CreateInstance (or
// E_FAIL when it answers success without an object); E_NOINTERFACE when the object does not answer
// `iid`. On failure *out is null.
KOR_ORB_API HRESULT KorInstantiateComponent(const char* className, const IID& iid, void** out);

// Registers at load `Extension` (default-constructible) as the extension of the class named
// `extendedClassName`. Use at namespace scope in a .cpp.
#define KOR_REGISTER_EXTENSION(Extension, extendedClassName)                                          \
  [[maybe_unused]] static const bool KOR_TIE_CONCAT(kor_extension_registered_##Extension, __LINE__) = \
      (KorFillDictionaryExtension(extendedClassName, &KorMakeInstance<Extension>), true);
