// KorOrbTemporaryCacheFileVaultSite: the temporary cache site, registered under the name
// "TemporaryCacheFile", where the library puts local copies of streams whose site has no file access
// (KorOrbUrlUtils::RetrieveFileAccess). Its folder is "<KorTemp>/KorOrbTemporaryCache-<user id>", made
// at Init for this user alone; CreateUrlFromUrlPattern with an empty pattern gives a fresh "file" URL in
// it (a new UUID as file name). It registers no URL prefix: the file site serves those URLs; the site is
// reached by its name.
//
// An application registers it once, before its first RetrieveFileAccess:
//
//   int index = 0;
//   HRESULT hr = KorOrbRegisterTemporaryCacheFileSite(index);
#pragma once

#include <string>

#include "sites/KorOrbVaultSitesExport.h"
#include "sites/KorZanfileVaultSiteComponent.h"

class KOR_ORB_SITES_API KorOrbTemporaryCacheFileVaultSite : public KorZanfileVaultSiteComponent {
  KOR_DECLARE_CLASS()

 public:
  KorOrbTemporaryCacheFileVaultSite();

  // For an unset or empty pattern (no protocol, site or identifier): a fresh URL in the site's folder;
  // E_UNEXPECTED before Init. Other patterns as the file site.
  HRESULT CreateUrlFromUrlPattern(const KorOrbUrl& pattern, KorOrbUrl& created,
                                  KorOrbTransaction* transaction) override;
  // None: S_OK with the list unchanged.
  HRESULT UrlPrefixToRegister(KorListPtrKorOrbUrl& prefixes) override;

  // The site's folder (empty before Init).
  const std::string& Folder() const { return folder_; }

 protected:
  HRESULT InitSite() override;

 private:
  std::string folder_;
};

// Registers the site under the name "TemporaryCacheFile" through the vault-site manager facade; `index`
// receives its registry index. S_OK also when a site of that name is registered already (its index).
KOR_ORB_SITES_API HRESULT KorOrbRegisterTemporaryCacheFileSite(int& index);
