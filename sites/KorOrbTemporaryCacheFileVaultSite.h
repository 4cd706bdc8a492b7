// KorOrbTemporaryCacheFileVaultSite: the temporary cache site, registered under the name
// "TemporaryCacheFile", where the library puts local copies of streams whose site has no file access
// (KorOrbUrlUtils::RetrieveFileAccess). Its folder is "<KorTemp>/KorOrbTemporaryCache-<user id>", for
// this user alone, made by the first CreateUrlFromUrlPattern with an empty pattern (a process that needs
// no local copy leaves no folder behind); each such call gives a fresh "file" URL in it (a new UUID as
// file name). It registers no URL prefix: the file site serves those URLs; the site is
// reached by its name.
//
// An application registers it once, before its first RetrieveFileAccess:
//
//   int index = 0;
//   HRESULT hr = KorOrbRegisterTemporaryCacheFileSite(index);
#pragma once

#include <mutex>
#include <string>

#include "sites/KorOrbVaultSitesExport.h"
#include "sites/KorZanfileVaultSiteComponent.h"

class KOR_ORB_SITES_API KorOrbTemporaryCacheFileVaultSite : public KorZanfileVaultSiteComponent {
  KOR_DECLARE_CLASS()

 public:
  KorOrbTemporaryCacheFileVaultSite();

  // For an unset or empty pattern (no protocol, site or identifier): a fresh URL in the site's folder,
  // which is made first when missing (its failure code when it cannot be made or is not this user's
  // alone); E_UNEXPECTED before Init. Other patterns as the file site. Thread-safe.
  HRESULT CreateUrlFromUrlPattern(const KorOrbUrl& pattern, KorOrbUrl& created,
                                  KorOrbTransaction* transaction) override;
  // None: S_OK with the list unchanged.
  HRESULT UrlPrefixToRegister(KorListPtrKorOrbUrl& prefixes) override;

  // The site's folder (empty before Init; made at its first use).
  const std::string& Folder() const { return folder_; }

 protected:
  HRESULT InitSite() override;

 private:
  std::string folder_;
  std::mutex folderMutex_;
  bool folderMade_ = false;  // under folderMutex_
};

// Registers the site under the name "TemporaryCacheFile" through the vault-site manager facade; `index`
// receives its registry index. S_OK also when a site of that name is registered already (its index).
KOR_ORB_SITES_API HRESULT KorOrbRegisterTemporaryCacheFileSite(int& index);
