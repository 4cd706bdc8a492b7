/*
 * Registers the site as a child of KorZanfileVaultSiteComponent without a tie of its own; the
 * constructor only gives the base another protocol and component name, so the operations run the
 * base's code.
 */
#include "sites/KorZanfileNoCacheVaultSiteComponent.h"

#include "platform/sysbase0/KorTie.h"
#include "sites/KorOrbLocalFileUrl.h"

namespace kor_vault_sites {
extern const char kModuleName[];
}

KOR_IMPLEMENT_CLASS(KorZanfileNoCacheVaultSiteComponent, KorZanfileVaultSiteComponent,
                    KorGuid("5b0f3f4e-2a61-4c8e-9d1a-6f0e1c2b3a02"), kor_vault_sites::kModuleName)
KOR_REGISTER_CREATE_FUNCTION(KorZanfileNoCacheVaultSiteComponent)

KorZanfileNoCacheVaultSiteComponent::KorZanfileNoCacheVaultSiteComponent()
    : KorZanfileVaultSiteComponent(kor_vault_sites::kFileNoCacheProtocol,
                                   "KorZanfileNoCacheVaultSiteComponent") {}
