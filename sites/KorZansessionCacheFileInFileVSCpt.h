// KorZansessionCacheFileInFileVSCpt: the "AW" session cache site, made by class name for
// KorOrbPLMAndVaultSiteManager::ForcePowerIORegistration("AW", ...). Its streams are files of the cache
// directory (see KorOrbCacheFileVaultSite), but "AW" URLs have no file path of their own: CheckURLs
// leaves `_streamPath` empty, and callers that need a file get a local copy (KorOrbUrlUtils::
// RetrieveFileAccess). Sizes are also answered one stream at a time through KorIOrbArchiveFileAccess.
//
// Interfaces (through ties): those of OrbDummyVSCpt (KorIOrbSoftComponent, KorIOrbSoftComponentLifeCycle,
// KorIOrbVaultAccess, KorIOrbVaultQuery, KorIOrbVaultUrlLifeCycleManager, KorIOrbHardLinkManager),
// KorIOrbVaultCheck and KorIOrbArchiveFileAccess.
#pragma once

#include "sites/KorOrbCacheFileVaultSite.h"

class KorZansessionCacheFileInFileVSCpt : public KorOrbCacheFileVaultSite {
  KOR_DECLARE_CLASS()

 public:
  KorZansessionCacheFileInFileVSCpt();

  // ---- KorIOrbArchiveFileAccess
  // Adds the size record (bytes) of the URL's stream to `sizes`: S_OK; S_FALSE when `sizes` holds the
  // URL already; E_INVALIDARG for a URL of another protocol; the failure code when there is no stream.
  HRESULT GetSizeOfAWStream(const KorOrbUrl& url, KorOrbStreamSizes& sizes);
};
