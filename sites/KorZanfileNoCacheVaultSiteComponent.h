// KorZanfileNoCacheVaultSiteComponent: the local-file vault site "FileNoCache", for "FileNoCache" URLs
// (prefix "FileNoCache:///"). It behaves as the file site (sites/KorZanfileVaultSiteComponent.h) and
// honours its properties: with "Zan.DisableCaching" set (the registry declares "ZanDisableCaching"),
// copies and digests tell the kernel to drop the file pages they read and wrote from its cache;
// "LocalAccess" is reported as received.
#pragma once

#include "sites/KorZanfileVaultSiteComponent.h"

class KorZanfileNoCacheVaultSiteComponent : public KorZanfileVaultSiteComponent {
  KOR_DECLARE_CLASS()

 public:
  KorZanfileNoCacheVaultSiteComponent();
};
