// KorFakeRegisteredSite: a fake vault site (KorFakeVaultSite) registered in the process-wide registry for
// the life of the object, and KorFakeUrlStreams: fake byte streams handed out by such a site's
// OpenConnection.
//
//   KorFakeUrlStreams streams;
//   streams.Add("fake://a/one", "bytes");
//   KorFakeRegisteredSite site("FakeA", KorFakeVaultSiteConfig().Prefix("fake://a/")
//                                            .Answer({IID_KorIOrbVaultAccess}));
//   site.Configure().openConnection = streams.OpenConnectionHook();
//
// Registration needs the life-cycle and URL life-cycle interfaces; the site is registered with both and
// then answers exactly the interfaces of `config` (SetInterfaces changes them later). At destruction the
// site is unregistered (its prefixes leave the registry) and the class name forgotten.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "platform/KorArk/KorArkSR.h"
#include "tests/support/KorFakeILockBytes2.h"
#include "tests/support/KorFakeVaultSite.h"

class KorFakeRegisteredSite {
 public:
  // REQUIRES: `className` is not defined yet; registration succeeds (checked with a fatal assertion).
  KorFakeRegisteredSite(const std::string& className, KorFakeVaultSiteConfig config);
  ~KorFakeRegisteredSite();
  KorFakeRegisteredSite(const KorFakeRegisteredSite&) = delete;
  KorFakeRegisteredSite& operator=(const KorFakeRegisteredSite&) = delete;

  int Index() const { return index_; }
  KorIOrbSoftComponent* Component() const { return component_.get(); }
  KorFakeVaultSite& Fake() const { return *KorFakeVaultSite::From(component_.get()); }
  // The running component's configuration (results, hooks), see KorFakeVaultSite::Configure.
  KorFakeVaultSiteConfig& Configure() const { return Fake().Configure(); }
  // Replaces the interfaces the running component answers (besides the two it always answers).
  void SetInterfaces(std::vector<IID> interfaces) const { Configure().interfaces = std::move(interfaces); }

 private:
  std::string className_;
  std::vector<IID> registrationInterfaces_;
  int index_ = 0;
  KorArkSR<KorIOrbSoftComponent> component_;
};

// Byte streams by URL text. Thread-safe. The hooks share the table, so they stay valid after the table
// object is gone.
class KorFakeUrlStreams {
 public:
  KorFakeUrlStreams();

  // Adds (or replaces) the stream of `urlText` holding `bytes`; answers it.
  KorArkSR<KorFakeILockBytes2> Add(const std::string& urlText, std::string_view bytes = {});
  // The stream of `urlText`, or null.
  KorArkSR<KorFakeILockBytes2> Get(const std::string& urlText) const;

  // An OpenConnection hook: fills the connection with the URL and its stream and answers S_OK, or
  // answers E_FAIL for a URL without stream (the connection is left alone).
  std::function<HRESULT(const KorOrbUrl&, KorOrbURLConnection&, KorOrbTransaction*)> OpenConnectionHook()
      const;

 private:
  struct Table {
    mutable std::mutex mutex;
    std::map<std::string, KorArkSR<KorFakeILockBytes2>> streams;
  };
  std::shared_ptr<Table> table_;
};
