/*
 * Implements the vault site behind "pavo" URLs: opening a URL as a stream, checking that it exists
 * and creating the batch copier. These operations build their settings afresh from the properties
 * and environment variables, then rely on FetchPavoTickets for the outcome. OpenConnection serves
 * tickets and empty objects from a downloaded anonymous file and passes fallback items to
 * OpenFallback, which borrows the stream of another vault site. The properties are the state that
 * calls share, and mutex_ guards them.
 */
#include "sites/KorZanPavoVaultSite.h"

#include <cstdlib>
#include <optional>

#include "OrbCoreSession/KorOrbPLMAndVaultSiteSessionManager.h"
#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorOrbLogSafeText.h"
#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentLifeCycle.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultQuery.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorArk/KorListValKorUnicodeString.h"
#include "platform/sysbase0/KorEnv.h"
#include "platform/sysbase0/KorTie.h"
#include "sites/KorOrbPavoMassiveCopier.h"
#include "sites/KorOrbTempContentStream.h"

namespace kor_vault_sites {
extern const char kModuleName[];
}

KOR_IMPLEMENT_CLASS(KorZanPavoVaultSite, KorBaseUnknown, KorGuid("5b0f3f4e-2a61-4c8e-9d1a-6f0e1c2b3a10"),
                    kor_vault_sites::kModuleName)
KOR_REGISTER_TIE(KorIOrbSoftComponent, KorZanPavoVaultSite)
KOR_REGISTER_TIE(KorIOrbSoftComponentLifeCycle, KorZanPavoVaultSite)
KOR_REGISTER_TIE(KorIOrbVaultAccess, KorZanPavoVaultSite)
KOR_REGISTER_TIE(KorIOrbVaultQuery, KorZanPavoVaultSite)
KOR_REGISTER_TIE(KorIOrbVaultUrlLifeCycleManager, KorZanPavoVaultSite)
KOR_REGISTER_CREATE_FUNCTION(KorZanPavoVaultSite)

using kor_vault_sites::PavoItem;

namespace {

// A whole number of seconds within [low, high], or nothing.
std::optional<long> Seconds(const std::string& text, long low, long high) {
  // Nine digits at most keep the value within 999999999, which fits even a 32-bit long, so strtol
  // cannot overflow. The digit test also rules out signs, blanks and fractions: "30" gives 30,
  // while "+5" and "1.5" give nothing.
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value < low || value > high) return std::nullopt;
  return value;
}

// Adopt takes over the reference that GetILockBytes2 hands out, so the holder releases it. The
// result is empty when the connection has no stream, which the caller must check.
KorArkSR<KorILockBytes2> TakeStream(const KorOrbURLConnection& connection) {
  KorILockBytes2* raw = nullptr;
  connection.GetILockBytes2(raw);
  return KorArkSR<KorILockBytes2>::Adopt(raw);
}

}  // namespace

KorZanPavoVaultSite::KorZanPavoVaultSite() = default;
KorZanPavoVaultSite::~KorZanPavoVaultSite() = default;

KorUnicodeString KorZanPavoVaultSite::Get_ComponentName() const {
  return KorUnicodeString("KorZanPavoVaultSite");
}

KorUnicodeString KorZanPavoVaultSite::Get_Version() const {
  return KorUnicodeString("1.0");
}

HRESULT KorZanPavoVaultSite::Get_Property(const KorUnicodeString& name, KorUnicodeString& value) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = properties_.find(name.ConvertToChar());
  // An unknown name answers S_FALSE and leaves `value` as the caller set it.
  if (it == properties_.end()) return S_FALSE;
  value = KorUnicodeString(it->second);
  return S_OK;
}

// The method is const yet changes the property map, under the lock. Since Settings reads the map
// at each call, a new value applies from the next open, query or copier creation; a copier that
// already exists keeps the settings it was given.
HRESULT KorZanPavoVaultSite::Set_Property(const KorUnicodeString& name, const KorUnicodeString& value) const {
  std::lock_guard<std::mutex> lock(mutex_);
  properties_[name.ConvertToChar()] = value.ConvertToChar();
  return S_OK;
}

// Returns a copy, so the caller holds nothing that another thread could change once the lock is
// released. An unknown property and an empty one look the same, which Settings uses to decide on
// the environment variable.
std::string KorZanPavoVaultSite::Property(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = properties_.find(name);
  return it == properties_.end() ? std::string() : it->second;
}

HRESULT KorZanPavoVaultSite::Init(const KorOrbUnicodeStringHashtable& initParameters) {
  KorListValKorUnicodeString keys;
  initParameters.Keys(keys);
  std::lock_guard<std::mutex> lock(mutex_);
  // The key list counts from 1, so the loop includes Size(). Values are merged into the map: a key
  // already present is overwritten and other entries stay.
  for (int i = 1; i <= keys.Size(); ++i) {
    KorUnicodeString value;
    if (initParameters.GetString(keys[i], value) == S_OK)
      properties_[keys[i].ConvertToChar()] = value.ConvertToChar();
  }
  return S_OK;
}

HRESULT KorZanPavoVaultSite::Shutdown(const KorOrbUnicodeStringHashtable&) {
  return S_OK;
}

kor_vault_sites::PavoSettings KorZanPavoVaultSite::Settings() const {
  // The property, else the environment variable, else empty.
  const auto setting = [this](const char* property, const char* variable) {
    // Property takes mutex_ itself, so Settings must not be called with that mutex held. Each
    // value is read under its own lock, and a concurrent Set_Property may fall between two of
    // them.
    std::string value = Property(property);
    if (value.empty()) value = KorGetEnv(variable).value_or("");
    return value;
  };
  kor_vault_sites::PavoSettings settings;
  settings.fetchService = setting("Pavo.FetchService", "PAVO_FETCH_SERVICE");
  settings.http.caFile = setting("Pavo.CAFile", "PAVO_CA_FILE");
  // Text that is not a whole number within the range gives the default: "0" and "301" both lead to
  // 10 seconds. The environment variable is consulted only when the property is empty, not when
  // the property is unusable.
  settings.http.connectTimeoutSeconds =
      Seconds(setting("Pavo.ConnectTimeout", "PAVO_CONNECT_TIMEOUT"), 1, 300).value_or(10);
  settings.http.timeoutSeconds = Seconds(setting("Pavo.Timeout", "PAVO_TIMEOUT"), 1, 86400).value_or(600);
  settings.http.stallTimeoutSeconds =
      Seconds(setting("Pavo.StallTimeout", "PAVO_STALL_TIMEOUT"), 1, 3600).value_or(30);
  settings.tempFolder = KorGetEnv("KorTemp").value_or("/tmp");
  return settings;
}

HRESULT KorZanPavoVaultSite::OpenConnection(const KorOrbUrl& url, KorOrbURLConnection& connection,
                                            KorOrbTransaction* transaction) {
  const kor_vault_sites::PavoSettings settings = Settings();
  kor_vault_sites::KorOrbHttpSession http;
  // One URL in gives exactly one outcome back, so front() has an element even when the fetch
  // failed.
  const PavoItem item = kor_vault_sites::FetchPavoTickets(http, settings, {url}).front();
  if (item.kind == PavoItem::Kind::kFailed) return item.failure;
  if (item.kind == PavoItem::Kind::kFallback) return OpenFallback(url, item, connection, transaction);
  kor_vault_sites::KorOrbAnonymousFile content;
  // An empty object takes this path too and ends up as a stream of zero bytes.
  const HRESULT hr = kor_vault_sites::DownloadPavoContent(http, settings, url, item, content);
  if (FAILED(hr)) return hr;
  KorArkSR<KorILockBytes2> stream =
      KorArkSR<KorILockBytes2>::Adopt(KorOrbTempContentStream::Create(std::move(content)));
  connection.InitWith(url, stream.get());
  return S_OK;
}

HRESULT KorZanPavoVaultSite::OpenFallback(const KorOrbUrl& url, const PavoItem& item,
                                          KorOrbURLConnection& connection, KorOrbTransaction* transaction) {
  const std::string pelText = KorOrbUrlForLog(item.pelUrl).ConvertToChar();
  KorArkSR<KorIOrbSoftComponent> component = KorArkSR<KorIOrbSoftComponent>::Adopt(
      KorOrbPLMAndVaultSiteSessionManager::GetSessionManager()->GetVaultSiteComponentInChargeOf(item.pelUrl));
  // If this very component were in charge of the fallback URL, opening it would lead back into its
  // own OpenConnection. That case is therefore treated as if no site served the URL.
  if (!component || component->GetImpl(0) == this) {
    kor_vault_sites::LogPavoFailure(__LINE__, "No vault site serves the fallback " + pelText + " of", url,
                                    "its content is not held by the fetch service", STG_E_FILENOTFOUND);
    return STG_E_FILENOTFOUND;
  }
  KorArkSR<KorIOrbVaultAccess> access;
  HRESULT hr = component->QueryInterface(IID_KorIOrbVaultAccess, access.PutVoid());
  KorOrbURLConnection fallback;
  // Each step runs only if the one before succeeded, so `hr` keeps the first failure and a single
  // block below logs it.
  if (SUCCEEDED(hr)) hr = access->OpenConnection(item.pelUrl, fallback, transaction);
  KorArkSR<KorILockBytes2> stream;
  if (SUCCEEDED(hr)) stream = TakeStream(fallback);
  // A site that reports success but supplies no stream is counted as a failure, so InitWith below
  // never gets a null stream from here.
  if (SUCCEEDED(hr) && !stream) hr = E_UNEXPECTED;
  if (FAILED(hr)) {
    kor_vault_sites::LogPavoFailure(__LINE__, "Cannot open the fallback " + pelText + " of", url,
                                    "its vault site refused it", hr);
    return hr;
  }
  // The connection carries the "pavo" URL that the caller asked for, not the fallback URL that
  // supplied the stream.
  connection.InitWith(url, stream.get());
  return S_OK;
}

HRESULT KorZanPavoVaultSite::CreateCopy(KorIOrbMassiveCopy*& copier, KorOrbTransaction*) const {
  // The copier gets its own copy of the current settings, and the caller receives the one
  // reference that Create returns.
  copier = KorOrbPavoMassiveCopier::Create(Settings());
  return S_OK;
}

HRESULT KorZanPavoVaultSite::CreateCopyAsync(KorIOrbMassiveCopyAsync*& copier, KorUuid&) const {
  // The pointer is cleared so that a caller who ignores the code does not go on with an old value.
  copier = nullptr;
  return E_NOTIMPL;
}

HRESULT KorZanPavoVaultSite::GetSizeOfStreams(KorListPtrKorOrbUrl&, KorOrbStreamSizes&) const {
  return E_NOTIMPL;
}

HRESULT KorZanPavoVaultSite::GetStreamMD5(const KorOrbUrl&, KorMD5&) const {
  return E_NOTIMPL;
}

HRESULT KorZanPavoVaultSite::CheckStreamIntegrity(const KorOrbUrl&) const {
  return E_NOTIMPL;
}

HRESULT KorZanPavoVaultSite::QueryUrl(const KorOrbUrl& url, KorOrbTransaction*) {
  // Runs a real ticket exchange but downloads nothing. A fallback item counts as existing without
  // its server being asked.
  kor_vault_sites::KorOrbHttpSession http;
  const PavoItem item = kor_vault_sites::FetchPavoTickets(http, Settings(), {url}).front();
  if (item.kind != PavoItem::Kind::kFailed) return S_OK;
  // Only "not found" becomes S_FALSE; other failures, such as a failed exchange, keep their code,
  // so the caller can tell a missing object from a service that could not answer.
  return item.failure == STG_E_FILENOTFOUND ? S_FALSE : item.failure;
}

HRESULT KorZanPavoVaultSite::CreateUrlFromUrlPattern(const KorOrbUrl&, KorOrbUrl&, KorOrbTransaction*) {
  return E_NOTIMPL;
}

HRESULT KorZanPavoVaultSite::CloneURL(const KorOrbUrl&, const KorOrbUrl&, KorOrbUrl&, KorOrbTransaction*) {
  return E_NOTIMPL;
}

HRESULT KorZanPavoVaultSite::ReleaseURL(const KorOrbUrl&, KorOrbTransaction*) {
  return S_FALSE;
}

HRESULT KorZanPavoVaultSite::UrlPrefixToRegister(KorListPtrKorOrbUrl& prefixes) {
  // The prefix holds only the protocol, with a null site key and an empty identifier, so it names
  // no particular host or object.
  prefixes.Append(new KorOrbUrl(KorArkKeyString("pavo"), KorArkKeyString::null(), KorUnicodeString()));
  return S_OK;
}
