/*
 * Hands out fresh file URLs in a per-user temporary folder and otherwise behaves as the file site
 * it derives from. InitSite only works out the folder's path; the folder is created by the first
 * CreateUrlFromUrlPattern call with an empty pattern, so InitSite must have run before that.
 * Registration ties the class, by its name, to a site descriptor.
 */
#include "sites/KorOrbTemporaryCacheFileVaultSite.h"

#include "OrbCoreSession/KorOrbVaultSiteDescriptorDefinition.h"
#include "OrbStreamConsumer/KorOrbPLMAndVaultSiteManager.h"
#include "platform/os/KorPosix.h"
#include "platform/sysbase0/KorEnv.h"
#include "platform/sysbase0/KorTie.h"
#include "platform/sysbase0/KorUuid.h"
#include "sites/KorOrbLocalFileUrl.h"
#include "sites/KorOrbNativeFile.h"

namespace kor_vault_sites {
// A const at namespace scope is local to its source file by default; `extern` makes this refer to
// the definition in sites/KorOrbVaultSitesModule.cpp.
extern const char kModuleName[];
}

KOR_IMPLEMENT_CLASS(KorOrbTemporaryCacheFileVaultSite, KorZanfileVaultSiteComponent,
                    KorGuid("5b0f3f4e-2a61-4c8e-9d1a-6f0e1c2b3a04"), kor_vault_sites::kModuleName)
KOR_REGISTER_CREATE_FUNCTION(KorOrbTemporaryCacheFileVaultSite)

KorOrbTemporaryCacheFileVaultSite::KorOrbTemporaryCacheFileVaultSite()
    : KorZanfileVaultSiteComponent(kor_vault_sites::kFileProtocol, "KorOrbTemporaryCacheFileVaultSite") {}

HRESULT KorOrbTemporaryCacheFileVaultSite::InitSite() {
  std::string temp = KorGetEnv("KorTemp").value_or("/tmp");
  while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
  // The effective user id in the name keeps users who share one temporary folder apart.
  folder_ = temp + "/KorOrbTemporaryCache-" + std::to_string(KorOs::GetEUid());  // made at first need
  return S_OK;
}

HRESULT KorOrbTemporaryCacheFileVaultSite::CreateUrlFromUrlPattern(const KorOrbUrl& pattern,
                                                                   KorOrbUrl& created,
                                                                   KorOrbTransaction* transaction) {
  const bool empty = !pattern.IsSet() && pattern.GetSite().IsEmpty() && pattern.GetIdentifier().IsEmpty();
  if (!empty) return KorZanfileVaultSiteComponent::CreateUrlFromUrlPattern(pattern, created, transaction);
  if (folder_.empty()) return E_UNEXPECTED;
  {
    // The lock spans both the test and the creation, so threads arriving together make the folder
    // once. After a failure the flag stays false, and the next call tries again.
    std::lock_guard<std::mutex> lock(folderMutex_);
    if (!folderMade_) {
      const HRESULT hr = kor_vault_sites::CreatePrivateFolder(folder_);
      if (FAILED(hr)) return hr;
      folderMade_ = true;
    }
  }
  return kor_vault_sites::UrlOfNativePath(folder_ + "/" + KorUuid::Generate().ToString(), Protocol(),
                                          created);
}

HRESULT KorOrbTemporaryCacheFileVaultSite::UrlPrefixToRegister(KorListPtrKorOrbUrl&) {
  return S_OK;
}

HRESULT KorOrbRegisterTemporaryCacheFileSite(int& index) {
  auto* descriptor = new KorOrbVaultSiteDescriptorDefinition(KorUnicodeString("TemporaryCacheFile"));
  const HRESULT hr = descriptor->DeclareComponentImplementingVaultBehavior(
      KorUnicodeString("KorOrbTemporaryCacheFileVaultSite"));
  // The descriptor is deleted here only while it has not been handed over; once passed to
  // RegisterVaultSiteDescriptorDefinition, this function no longer frees it.
  if (FAILED(hr)) {
    delete descriptor;
    return hr;
  }
  return KorOrbPLMAndVaultSiteManager().RegisterVaultSiteDescriptorDefinition(descriptor, index);
}
