// The S3 vault site as an application reaches it: registration, and the listing of the objects below a
// folder URL. The site itself ("S3", prefix "s3:///", class "KorOrbS3VaultSite") is described in
// sites/s3/KorOrbS3VaultSite.h and configured by the usual AWS conventions (sites/s3/KorS3Config.h).
//
//   int index = 0;
//   HRESULT hr = KorOrbRegisterS3Site(index);   // then s3://BUCKET/KEY URLs work everywhere
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "OrbUtils/KorOrbUrl.h"
#include "platform/sysbase0/KorResult.h"
#include "sites/KorOrbVaultSitesExport.h"

// Registers the site under the name "S3" through the vault-site manager facade; `index` receives its
// registry index. S_OK also when a site of that name is registered already (its index). A configuration
// at fault makes the registration fail (the reason is in the error log).
KOR_ORB_SITES_API HRESULT KorOrbRegisterS3Site(int& index);

// Appends the objects below `folder` ("s3://b/dir/" or "s3://b/dir": every key starting with "dir/";
// "s3://b/": the whole bucket) with their sizes, in key order, through the S3 site in charge of the URL.
// E_FAIL when no S3 site is in charge; the store's failure otherwise.
KOR_ORB_SITES_API HRESULT KorOrbS3ListUnder(const KorOrbUrl& folder,
                                            std::vector<std::pair<KorOrbUrl, std::uint64_t>>& objects);
