// KorIOrbSoftComponent: the identity of a vault-site component (a soft component): its fixed name and
// version, and its named text properties. The registry holds every component through this interface.
//
// Rules of the vault-site seam, common to every interface of ProtectedInterfaces/:
// - A component is created by class name (KorCreateClassInstance or a creation function registered with
//   KorFillDictionary), initialised once (KorIOrbSoftComponentLifeCycle::Init) and then reached only
//   through interfaces asked for by identifier (QueryInterface). Interfaces a class does not derive from
//   are answered by KorTie<Interface, Impl> objects that forward to the implementation's operation of the
//   same name; reference counting and identity (GetImpl(0)) go to the implementation.
// - Ownership: an interface pointer handed out through an out-parameter carries one reference for the
//   receiver, who releases it. URLs that a site appends to a KorListPtrKorOrbUrl are newly allocated and
//   owned by the caller. Arguments passed by const reference are only borrowed for the call.
// - Results: any negative code is a failure of that operation; E_NOTIMPL means the site does not support
//   it. Unless an operation says otherwise, its out-parameters are meaningless after a failure and the
//   library does not read them (a site should leave them as it found them).
// - Threads: registration (Init, UrlPrefixToRegister, Shutdown) runs on one thread at a time and never
//   while the site is being used. OpenConnection calls are serialised by the library (one process-wide
//   lock held for the whole call): a site must not call OpenConnection from inside its own. Every other
//   operation may be called from several threads at once, also while a connection is being opened:
//   a component's operations must be thread-safe. A byte stream or a massive copier handed out is driven
//   by one thread at a time.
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
  // The component's fixed name, the same for every instance of one kind of site: the stream services
  // group URLs per vault site by it (two components with one name are measured through the first).
  virtual KorUnicodeString Get_ComponentName() const = 0;
  // The component's fixed version text (shown with the name by the registry's site information).
  virtual KorUnicodeString Get_Version() const = 0;
  // S_OK with `value` set to the property `name`; another result (value unchanged) when the component has
  // no such property. The manager facade reduces the result to 0 (S_OK) or 1 (anything else).
  virtual HRESULT Get_Property(const KorUnicodeString& name, KorUnicodeString& value) const = 0;
  // S_OK when the property `name` now holds `value`; another result, and the property unchanged, when the
  // component refuses it. Const because properties are the running component's settings, not its
  // identity; an implementation guards them for concurrent readers.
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
