// KorIOrbHardLinkManager: large-file access and hard-link URLs of a vault site.
#pragma once

#include "ProtectedInterfaces/KorOrbVaultSiteForward.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorTie.h"

extern KOR_ORB_API const IID IID_KorIOrbHardLinkManager;

class KOR_ORB_API KorIOrbHardLinkManager : public KorBaseUnknown {
  KOR_DECLARE_INTERFACE()

 public:
  // S_OK (0) when large-file access applies to `url`, another code when it does not; handed to the
  // caller unchanged (the library skips its checks of URLs answering 0).
  virtual HRESULT SupportLargeFile(const KorOrbUrl& url) = 0;
  // On success `largeFileUrl` is a URL of the vault site for `identifier`, into which the library then
  // writes a stream. On failure `largeFileUrl` is unchanged.
  virtual HRESULT ComputeURLForLargeFileAccess(const KorUnicodeString& identifier,
                                               KorOrbUrl& largeFileUrl) = 0;
  // On success `path` is the file-system path behind the hard-link URL; on failure it is unchanged.
  virtual HRESULT ConvertHardLinkUrlToPath(const KorOrbUrl& url, KorUnicodeString& path) = 0;
};

// Tie of KorIOrbHardLinkManager: forwards each operation to the implementation's operation of the same name.
template <class Impl>
class KorTieKorIOrbHardLinkManager : public KorTie<KorIOrbHardLinkManager, Impl> {
 public:
  using KorTie<KorIOrbHardLinkManager, Impl>::KorTie;
  HRESULT SupportLargeFile(const KorOrbUrl& url) override {
    return this->Implementation()->SupportLargeFile(url);
  }
  HRESULT ComputeURLForLargeFileAccess(const KorUnicodeString& identifier, KorOrbUrl& largeFileUrl) override {
    return this->Implementation()->ComputeURLForLargeFileAccess(identifier, largeFileUrl);
  }
  HRESULT ConvertHardLinkUrlToPath(const KorOrbUrl& url, KorUnicodeString& path) override {
    return this->Implementation()->ConvertHardLinkUrlToPath(url, path);
  }
};
