// KorOrbPLMAndVaultSiteManager: the public entry to the vault-site registry. It forwards to the
// registry's process-wide instance, marks every descriptor registered through it with the property
// "Generic.Historization", reads and writes vault-site properties through the components with a result
// reduced to 0 or 1, hands out the process-wide no-history UUID, and registers cache vault sites on
// demand (ForcePowerIORegistration). It holds no state of its own.
#pragma once

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"
#include "platform/sysbase0/KorUuid.h"

class KorListValKorUnicodeString;
class KorOrbUrl;
class KorOrbVaultSiteDescriptorDefinition;

class KOR_ORB_API KorOrbPLMAndVaultSiteManager {
 public:
  KorOrbPLMAndVaultSiteManager() = default;
  ~KorOrbPLMAndVaultSiteManager() = default;
  KorOrbPLMAndVaultSiteManager(const KorOrbPLMAndVaultSiteManager&) = default;
  KorOrbPLMAndVaultSiteManager& operator=(const KorOrbPLMAndVaultSiteManager&) = default;

  // The registry's operations of the same name (E_FAIL without registry).
  HRESULT FindIndexOfVaultSiteFromName(const KorUnicodeString& name, int& index);
  HRESULT FindIndexOfVaultSiteInChargeofUrl(const KorOrbUrl& url, int& index);
  HRESULT GetRegisteredVaultSites(KorListValKorUnicodeString& names);
  HRESULT GetVaultSiteInformations(int index, KorUnicodeString& name, KorUnicodeString& componentName,
                                   KorUnicodeString& version);
  HRESULT UnregisterVaultSiteDescriptor(int index);

  // Declares "Generic.Historization" ("yes" when CheckNoHistoryUuidRecord answers non-zero, else "no";
  // a value the descriptor already holds stays), then registers the descriptor with the registry, which
  // takes it over. E_INVALIDARG for a null descriptor; E_FAIL without registry.
  HRESULT RegisterVaultSiteDescriptorDefinition(KorOrbVaultSiteDescriptorDefinition* descriptor, int& index);

  // 0 when the component of `index` answers Get_Property / Set_Property with exactly S_OK; 1 otherwise,
  // also without registry or component (`value` is then unchanged).
  HRESULT GetVaultSiteProperty(int index, const KorUnicodeString& name, KorUnicodeString& value);
  HRESULT SetVaultSiteProperty(int index, const KorUnicodeString& name, const KorUnicodeString& value);

  // 1 while the registry's no-history record is the null UUID (no no-history UUID handed out yet: new
  // sites keep history), 0 once it is set or without registry.
  int CheckNoHistoryUuidRecord() const;
  // The process-wide no-history UUID, made (random, not null) on the first request and the same on
  // every later one. Answers the last registry result.
  HRESULT RetrieveNoHistoryUuid(KorUuid& uuid);

  // Registers the cache vault site `name` (class "KorZansessionCacheFileInFileVSCpt" for "AW", else
  // "KorZanPowerIOCacheFileVSCpt") with its session cache head and the fixed properties "Zan.Schema" =
  // name, "Zan.LockRequired" = "FALSE", "Zan.DeleteCache" = "FALSE", "Zan.IndexVersion" =
  // "NO_NEED_TO_CHECK", through RegisterVaultSiteDescriptorDefinition. S_OK when registered (or already
  // registered under that name); E_OUTOFMEMORY when the descriptor cannot be made; the failure of a
  // declaration or of the registration otherwise.
  HRESULT ForcePowerIORegistration(KorUnicodeString& name, KorUnicodeString& sessionCacheHead);
};
