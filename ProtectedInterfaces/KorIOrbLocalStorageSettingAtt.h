// KorIOrbLocalStorageSettingAtt: the local storage path setting, as an interface of its controller. Each
// operation forwards to the controller's operation of the same name.
#pragma once

#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorTie.h"

class KorSettingInfo;

extern KOR_ORB_API const IID IID_KorIOrbLocalStorageSettingAtt;

class KOR_ORB_API KorIOrbLocalStorageSettingAtt : public KorBaseUnknown {
  KOR_DECLARE_INTERFACE()

 public:
  // On success `path` is the local storage path, expanded; on failure it is unchanged.
  virtual HRESULT GetLocalStoragePath(KorUnicodeString& path) = 0;
  // On success `path` is the local storage path as stored (with its symbols); on failure unchanged.
  virtual HRESULT GetLocalStoragePathSymb(KorUnicodeString& path) = 0;
  // Stores a new local storage path; on failure (locked by the administrator, invalid) the stored value
  // is unchanged.
  virtual HRESULT SetLocalStoragePath(KorUnicodeString& path) = 0;
  // Stores the default local storage path; on failure the stored value is unchanged.
  virtual HRESULT SetDefaultLocalStoragePath() = 0;
  // Fills `info` (borrowed, REQUIRES: not null) with the setting's administration information. Like the
  // whole local storage, called from one thread at a time.
  virtual HRESULT GetLSManagedPathInfo(KorSettingInfo* info) = 0;
};

// Tie of KorIOrbLocalStorageSettingAtt: forwards each operation to the implementation's operation of the same
// name.
template <class Impl>
class KorTieKorIOrbLocalStorageSettingAtt : public KorTie<KorIOrbLocalStorageSettingAtt, Impl> {
 public:
  using KorTie<KorIOrbLocalStorageSettingAtt, Impl>::KorTie;
  HRESULT GetLocalStoragePath(KorUnicodeString& path) override {
    return this->Implementation()->GetLocalStoragePath(path);
  }
  HRESULT GetLocalStoragePathSymb(KorUnicodeString& path) override {
    return this->Implementation()->GetLocalStoragePathSymb(path);
  }
  HRESULT SetLocalStoragePath(KorUnicodeString& path) override {
    return this->Implementation()->SetLocalStoragePath(path);
  }
  HRESULT SetDefaultLocalStoragePath() override {
    return this->Implementation()->SetDefaultLocalStoragePath();
  }
  HRESULT GetLSManagedPathInfo(KorSettingInfo* info) override {
    return this->Implementation()->GetLSManagedPathInfo(info);
  }
};
