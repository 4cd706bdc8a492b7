// KorIOrbSoftComponent: the identity of a vault-site component (a soft component): its fixed name and
// version, and its named text properties. The registry holds every component through this interface.
#pragma once

#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorTie.h"

extern KOR_ORB_API const IID IID_KorIOrbSoftComponent;

class KOR_ORB_API KorIOrbSoftComponent : public KorBaseUnknown {
  KOR_DECLARE_INTERFACE()

 public:
  // The component's fixed name; it groups URLs per vault site in the stream services.
  virtual KorUnicodeString Get_ComponentName() const = 0;
  // The component's fixed version text.
  virtual KorUnicodeString Get_Version() const = 0;
  // S_OK with `value` set to the property `name`; another result when the component has no such property.
  virtual HRESULT Get_Property(const KorUnicodeString& name, KorUnicodeString& value) const = 0;
  // S_OK when the property `name` now holds `value`; another result when the component refuses it.
  virtual HRESULT Set_Property(const KorUnicodeString& name, const KorUnicodeString& value) const = 0;
};

// Tie of KorIOrbSoftComponent: forwards each operation to the implementation's operation of the same name.
template <class Impl>
class KorTieKorIOrbSoftComponent : public KorTie<KorIOrbSoftComponent, Impl> {
 public:
  using KorTie<KorIOrbSoftComponent, Impl>::KorTie;
  KorUnicodeString Get_ComponentName() const override {
    return static_cast<const Impl*>(this->Implementation())->Get_ComponentName();
  }
  KorUnicodeString Get_Version() const override {
    return static_cast<const Impl*>(this->Implementation())->Get_Version();
  }
  HRESULT Get_Property(const KorUnicodeString& name, KorUnicodeString& value) const override {
    return static_cast<const Impl*>(this->Implementation())->Get_Property(name, value);
  }
  HRESULT Set_Property(const KorUnicodeString& name, const KorUnicodeString& value) const override {
    return static_cast<const Impl*>(this->Implementation())->Set_Property(name, value);
  }
};
