// The single instance of the URL and stream session manager, its lock, the routing helpers and the
// error rule shared by every service module.
#include "OrbCoreSession/KorOrbUrlAndStreamSessionManager.h"

#include "OrbCoreSession/KorOrbPLMAndVaultSiteSessionManager.h"
#include "OrbUtils/KorOrbError.h"
#include "platform/KorArk/KorArkLog.h"
#include "platform/sysbase0/KorEnv.h"

// The constructor of std::mutex is constexpr, so the lock is ready before any dynamic
// initialisation runs.
std::mutex KorOrbUrlAndStreamSessionManager::_locker;

namespace {

constexpr const char* kDefaultMessageId = "ERR_UrlAndStreamManager.InternalError";
constexpr const char* kCatalog = "KorOrbError";

// Whether "RUX_VERBOSE_ORBURL_ERROR" is set; read on first use, fixed afterwards.
bool VerboseErrors() {
  // Only the presence of the variable is tested, so a value of 0 turns logging on as well.
  static const bool verbose = KorGetEnv("RUX_VERBOSE_ORBURL_ERROR").has_value();
  return verbose;
}

}  // namespace

KorOrbUrlAndStreamSessionManager* KorOrbUrlAndStreamSessionManager::GetSessionManager() {
  return &GetSessionManagerRef();
}

KorOrbUrlAndStreamSessionManager& KorOrbUrlAndStreamSessionManager::GetSessionManagerRef() {
  static KorOrbUrlAndStreamSessionManager instance;
  return instance;
}

HRESULT KorOrbUrlAndStreamSessionManager::Init() {
  return S_OK;
}

KorArkSR<KorIOrbSoftComponent> KorOrbUrlAndStreamSessionManager::GetVaultSiteComponent(int index) const {
  KorOrbPLMAndVaultSiteSessionManager* registry = KorOrbPLMAndVaultSiteSessionManager::GetSessionManager();
  // Without a registry the answer is null, the same as for an index without a component, so
  // callers need a single null test.
  if (registry == nullptr) return nullptr;
  // Adopt takes over the reference that comes with the registry's raw pointer, so no Release is
  // needed here.
  return KorArkSR<KorIOrbSoftComponent>::Adopt(registry->GetVaultSiteComponent(index));
}

KorArkSR<KorIOrbSoftComponent> KorOrbUrlAndStreamSessionManager::GetVaultSiteComponentInChargeOf(
    const KorOrbUrl& url) const {
  KorOrbPLMAndVaultSiteSessionManager* registry = KorOrbPLMAndVaultSiteSessionManager::GetSessionManager();
  if (registry == nullptr) return nullptr;
  return KorArkSR<KorIOrbSoftComponent>::Adopt(registry->GetVaultSiteComponentInChargeOf(url));
}

KorArkSR<KorIOrbSoftComponent> KorOrbUrlAndStreamSessionManager::GetVaultSiteComponentInChargeOf(
    const KorOrbUrl& url, KorOrbRouteMemo* memo) const {
  // The registry overload below takes the memo by reference, so a null memo must be turned away to
  // the plain lookup first. A caller that routes many URLs passes the same memo to each call, as
  // GroupBySite does for the items of one download.
  if (memo == nullptr) return GetVaultSiteComponentInChargeOf(url);
  KorOrbPLMAndVaultSiteSessionManager* registry = KorOrbPLMAndVaultSiteSessionManager::GetSessionManager();
  if (registry == nullptr) return nullptr;
  return KorArkSR<KorIOrbSoftComponent>::Adopt(registry->GetVaultSiteComponentInChargeOf(url, *memo));
}

HRESULT KorOrbUrlAndStreamSessionManager::CreateOrbErrorIfNecessary(HRESULT result, const char* messageId) {
  // The switch is read on the first use of the rule, whatever its result.
  const bool verbose = VerboseErrors();
  // S_FALSE passes SUCCEEDED, so it returns here without a log entry. With the switch on,
  // E_NOTIMPL and a null messageId go on to log the text of kDefaultMessageId, and E_NOTIMPL is
  // still what the caller gets.
  if (SUCCEEDED(result) || !verbose) return result;
  // The error object lives only for this call: it supplies the catalog text and is released on
  // return.
  KorArkSR<KorOrbError> error = KorArkSR<KorOrbError>::Adopt(
      new KorOrbError(messageId != nullptr ? messageId : kDefaultMessageId, kCatalog));
  const KorUnicodeString message = error->GetNLSMessage();
  KorArk::LogError(KorArk::kLogSeverityError, "KorOrbUrlAndStreamSessionManager", __LINE__, "ORB_URL",
                   [&message](KorArkTextStream& text) { text << message; });
  return result;
}
