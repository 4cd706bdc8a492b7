// KorZanPowerIOCacheFileVSCpt: the "PW" session cache site, made by class name for
// KorOrbPLMAndVaultSiteManager::ForcePowerIORegistration (any schema but "AW"). Its streams are files of
// the cache directory (see KorOrbCacheFileVaultSite) whose native paths it hands out: CheckURLs fills
// `_streamPath`, so KorOrbUrlExposedServices::GetPhysicalUrlPath and KorOrbUrlUtils::FromUrlToNativeFilePath
// turn "PW" URLs into real files.
//
// Interfaces (through ties): those of OrbDummyVSCpt (KorIOrbSoftComponent, KorIOrbSoftComponentLifeCycle,
// KorIOrbVaultAccess, KorIOrbVaultQuery, KorIOrbVaultUrlLifeCycleManager, KorIOrbHardLinkManager) and
// KorIOrbVaultCheck.
#pragma once

#include "sites/KorOrbCacheFileVaultSite.h"

class KorZanPowerIOCacheFileVSCpt : public KorOrbCacheFileVaultSite {
  KOR_DECLARE_CLASS()

 public:
  KorZanPowerIOCacheFileVSCpt();
};
