/*
 * Makes a cache-file vault site that can be created by class name and reached through two ties of
 * its own, and answers a single stream's size by handing the call to AddSize.
 */
#include "sites/KorZansessionCacheFileInFileVSCpt.h"

#include "ProtectedInterfaces/KorIOrbArchiveFileAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultCheck.h"
#include "platform/sysbase0/KorTie.h"

namespace kor_vault_sites {
extern const char kModuleName[];
}

// The class macro names OrbDummyVSCpt as parent, while the C++ base is KorOrbCacheFileVaultSite.
KOR_IMPLEMENT_CLASS(KorZansessionCacheFileInFileVSCpt, OrbDummyVSCpt,
                    KorGuid("211dc3d9-71b6-4ef6-8377-229768c67e84"), kor_vault_sites::kModuleName)
KOR_REGISTER_CREATE_FUNCTION(KorZansessionCacheFileInFileVSCpt)
KOR_REGISTER_TIE(KorIOrbVaultCheck, KorZansessionCacheFileInFileVSCpt)
KOR_REGISTER_TIE(KorIOrbArchiveFileAccess, KorZansessionCacheFileInFileVSCpt)

KorZansessionCacheFileInFileVSCpt::KorZansessionCacheFileInFileVSCpt()
    : KorOrbCacheFileVaultSite("KorZansessionCacheFileInFileVSCpt", false) {}

HRESULT KorZansessionCacheFileInFileVSCpt::GetSizeOfAWStream(const KorOrbUrl& url, KorOrbStreamSizes& sizes) {
  return AddSize(url, sizes);
}
