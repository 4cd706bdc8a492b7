/*
 * Registers the class with OrbDummyVSCpt as its parent and adds one tie, KorIOrbVaultCheck; the
 * constructor only passes a component name and a flag to KorOrbCacheFileVaultSite, whose code does
 * the work.
 */
#include "sites/KorZanPowerIOCacheFileVSCpt.h"

#include "ProtectedInterfaces/KorIOrbVaultCheck.h"
#include "platform/sysbase0/KorTie.h"

namespace kor_vault_sites {
extern const char kModuleName[];
}

KOR_IMPLEMENT_CLASS(KorZanPowerIOCacheFileVSCpt, OrbDummyVSCpt,
                    KorGuid("953ca8b1-4ef8-4db4-a2f7-69daa0078d80"), kor_vault_sites::kModuleName)
KOR_REGISTER_CREATE_FUNCTION(KorZanPowerIOCacheFileVSCpt)
KOR_REGISTER_TIE(KorIOrbVaultCheck, KorZanPowerIOCacheFileVSCpt)

KorZanPowerIOCacheFileVSCpt::KorZanPowerIOCacheFileVSCpt()
    : KorOrbCacheFileVaultSite("KorZanPowerIOCacheFileVSCpt", true) {}
