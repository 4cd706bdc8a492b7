/*
 * Looks the registry up afresh on every call and passes the work on, so a missing registry shows
 * up as a result code, not a crash. Registration and the no-history UUID are linked:
 * RegisterVaultSiteDescriptorDefinition asks CheckNoHistoryUuidRecord for the value it declares,
 * and RetrieveNoHistoryUuid changes that answer once it has stored a UUID. The order of these
 * calls therefore decides what a new descriptor says. ForcePowerIORegistration builds a descriptor
 * and sends it through the same registration path.
 */
#include "OrbStreamConsumer/KorOrbPLMAndVaultSiteManager.h"

#include <new>

#include "OrbCoreSession/KorOrbPLMAndVaultSiteSessionManager.h"
#include "OrbCoreSession/KorOrbVaultSiteDescriptorDefinition.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "platform/KorArk/KorArkSR.h"

namespace {
KorOrbPLMAndVaultSiteSessionManager* Registry() {
  return KorOrbPLMAndVaultSiteSessionManager::GetSessionManager();
}
}  // namespace

HRESULT KorOrbPLMAndVaultSiteManager::FindIndexOfVaultSiteFromName(const KorUnicodeString& name, int& index) {
  auto* registry = Registry();
  return registry ? registry->FindIndexOfVaultSiteFromName(name, index) : E_FAIL;
}

HRESULT KorOrbPLMAndVaultSiteManager::FindIndexOfVaultSiteInChargeofUrl(const KorOrbUrl& url, int& index) {
  auto* registry = Registry();
  return registry ? registry->FindIndexOfVaultSiteInChargeofUrl(url, index) : E_FAIL;
}

HRESULT KorOrbPLMAndVaultSiteManager::GetRegisteredVaultSites(KorListValKorUnicodeString& names) {
  auto* registry = Registry();
  return registry ? registry->GetRegisteredVaultSites(names) : E_FAIL;
}

HRESULT KorOrbPLMAndVaultSiteManager::GetVaultSiteInformations(int index, KorUnicodeString& name,
                                                               KorUnicodeString& componentName,
                                                               KorUnicodeString& version) {
  auto* registry = Registry();
  return registry ? registry->GetVaultSiteInformations(index, name, componentName, version) : E_FAIL;
}

HRESULT KorOrbPLMAndVaultSiteManager::UnregisterVaultSiteDescriptor(int index) {
  auto* registry = Registry();
  return registry ? registry->UnregisterVaultSiteDescriptor(index) : E_FAIL;
}

HRESULT KorOrbPLMAndVaultSiteManager::RegisterVaultSiteDescriptorDefinition(
    KorOrbVaultSiteDescriptorDefinition* descriptor, int& index) {
  auto* registry = Registry();
  if (registry == nullptr) {
    // Callers give up the pointer whatever the result, so it has to be freed here, where no
    // registry can take it. Deleting null is harmless.
    delete descriptor;  // handed over in every case
    return E_FAIL;
  }
  if (descriptor == nullptr) return E_INVALIDARG;
  // Declared before the hand-over, because the descriptor belongs to the registry afterwards. A
  // descriptor registered before the first RetrieveNoHistoryUuid gets "yes", a later one "no".
  descriptor->DeclareProperty(KorUnicodeString("Generic.Historization"),
                              KorUnicodeString(CheckNoHistoryUuidRecord() != 0 ? "yes" : "no"));
  return registry->RegisterVaultSiteDescriptorDefinition(descriptor, index);
}

HRESULT KorOrbPLMAndVaultSiteManager::GetVaultSiteProperty(int index, const KorUnicodeString& name,
                                                           KorUnicodeString& value) {
  auto* registry = Registry();
  // The value 1 is S_FALSE, which FAILED does not catch: callers must compare the result with 0.
  if (registry == nullptr) return 1;
  KorArkSR<KorIOrbSoftComponent> component =
      KorArkSR<KorIOrbSoftComponent>::Adopt(registry->GetVaultSiteComponent(index));
  if (!component) return 1;
  // Only an exact S_OK becomes 0. A component that answers E_NOTIMPL, as OrbDummyVSCpt does, gives
  // 1, and so would another success code.
  return component->Get_Property(name, value) == S_OK ? 0 : 1;
}

HRESULT KorOrbPLMAndVaultSiteManager::SetVaultSiteProperty(int index, const KorUnicodeString& name,
                                                           const KorUnicodeString& value) {
  auto* registry = Registry();
  if (registry == nullptr) return 1;
  KorArkSR<KorIOrbSoftComponent> component =
      KorArkSR<KorIOrbSoftComponent>::Adopt(registry->GetVaultSiteComponent(index));
  if (!component) return 1;
  return component->Set_Property(name, value) == S_OK ? 0 : 1;
}

int KorOrbPLMAndVaultSiteManager::CheckNoHistoryUuidRecord() const {
  auto* registry = Registry();
  if (registry == nullptr) return 0;
  KorUuid record;
  registry->GetNoHistoryUuidRecord(record);
  return record == KorUuid() ? 1 : 0;
}

// The first call finds a null record, generates a UUID and stores it; later calls find that record
// and skip the generation. The caller's `uuid` is written only at the end, so it keeps its value
// on failure.
HRESULT KorOrbPLMAndVaultSiteManager::RetrieveNoHistoryUuid(KorUuid& uuid) {
  auto* registry = Registry();
  if (registry == nullptr) return E_FAIL;
  KorUuid record;
  HRESULT hr = registry->GetNoHistoryUuidRecord(record);
  if (FAILED(hr)) return hr;
  if (record == KorUuid()) {
    record = KorUuid::Generate();
    hr = registry->SetNoHistoryUuidRecord(record);
    if (FAILED(hr)) return hr;
  }
  uuid = record;
  return hr;
}

HRESULT KorOrbPLMAndVaultSiteManager::ForcePowerIORegistration(KorUnicodeString& name,
                                                               KorUnicodeString& sessionCacheHead) {
  auto* descriptor = new (std::nothrow) KorOrbVaultSiteDescriptorDefinition(name);
  if (descriptor == nullptr) return E_OUTOFMEMORY;
  const std::pair<const char*, KorUnicodeString> properties[] = {
      {"Zan.SessionCacheHead", sessionCacheHead},
      {"Zan.Schema", name},
      {"Zan.LockRequired", KorUnicodeString("FALSE")},
      {"Zan.DeleteCache", KorUnicodeString("FALSE")},
      {"Zan.IndexVersion", KorUnicodeString("NO_NEED_TO_CHECK")},
  };
  HRESULT hr = S_OK;
  for (const auto& property : properties) {
    hr = descriptor->DeclareProperty(KorUnicodeString(property.first), property.second);
    if (FAILED(hr)) break;
  }
  if (SUCCEEDED(hr)) {
    // Compare is not strcmp: 0 means no match here. The name "AW" gives a non-zero answer and
    // takes the first class, other names the second.
    const char* componentClass = name.Compare(KorUnicodeString("AW")) != 0
                                     ? "KorZansessionCacheFileInFileVSCpt"
                                     : "KorZanPowerIOCacheFileVSCpt";
    hr = descriptor->DeclareComponentImplementingVaultBehavior(KorUnicodeString(componentClass));
  }
  if (FAILED(hr)) {
    // The descriptor is still owned here, since registration has not been reached.
    delete descriptor;
    return hr;
  }
  int index = 0;
  // From this call on the descriptor must not be deleted here, even on failure, because ownership
  // has passed on.
  hr = RegisterVaultSiteDescriptorDefinition(descriptor, index);
  // Other success codes are folded into S_OK, and the index is not reported to the caller.
  return FAILED(hr) ? hr : S_OK;
}
