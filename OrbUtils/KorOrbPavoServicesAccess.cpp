/*
 * Runs a two-step exchange keyed by transaction. The request step numbers the URLs from 1, has the
 * request built and keeps a copy of the list in a process-wide map. The answer step looks that
 * list up, decodes the answer, appends tickets and keys as parallel arrays, and turns each
 * returned number back into a URL. The request must therefore come first for a transaction, and an
 * answer that decodes uses up the record.
 */
#include "OrbUtils/KorOrbPavoServicesAccess.h"

#include <string>
#include <vector>

#include "OrbUtils/KorOrbEnv.h"
#include "OrbUtils/KorOrbLogSafeText.h"
#include "platform/KorArk/KorArkLog.h"
#include "platform/PavoURLServices/PavoURLServices.h"
#include "platform/sysbase0/KorFatal.h"

namespace {

using Services = PavoURLServices<KorUnicodeString>;

constexpr const char* kModule = "KorOrbPavoServicesAccess";

// A "%d" reading of a whole text: optional '-', then decimal digits only, within int; else -1.
int ParseCorrelationId(const KorUnicodeString& text) {
  // "12" gives 1 * 10 + 2 = 12, while an empty text, a lone "-" and "3x" give -1. The limit is
  // tested after each digit, so the long long never grows far enough to overflow. Callers can't
  // tell a parsed "-1" from a failure, which is harmless where only positions from 1 up are
  // accepted.
  const std::u16string& units = text.Units();
  std::size_t i = (!units.empty() && units[0] == u'-') ? 1 : 0;
  if (i == units.size()) return -1;
  long long value = 0;
  for (; i < units.size(); ++i) {
    const char16_t c = units[i];
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c - u'0');
    if (value > 2147483647LL) return -1;
  }
  return units[0] == u'-' ? -static_cast<int>(value) : static_cast<int>(value);
}

void LogAnswer(int line, const char* prefix, const KorUnicodeString& answer) {
  KorArk::LogError(KorArk::kLogSeverityError, kModule, line, "ORB_Error_002",
                   [&](KorArkTextStream& text) { text << prefix << KorOrbTextWithoutQueries(answer); });
}

// Position of the pair (ticket, key) in the two parallel arrays, or -1.
int PairPosition(const KorArkArray<KorUnicodeString>& tickets, const KorArkArray<KorUnicodeString>& keys,
                 const KorUnicodeString& ticket, const KorUnicodeString& key) {
  // One ticket may be stored under several keys, so the search resumes after each ticket whose key
  // differs. With tickets A, B, A and keys 1, 2, 3, the pair (A, 3) is passed over at 0 and found
  // at 2. The size test guards against a key array shorter than the ticket array.
  for (int j = tickets.Locate(ticket); j >= 0; j = tickets.Locate(ticket, j + 1)) {
    if (j < keys.Size() && keys[j] == key) return j;
  }
  return -1;
}

}  // namespace

std::unordered_map<KorUuid, KorArkArray<KorOrbUrl>>&
KorOrbPavoServicesAccess::_correlationIdMappingPerTransaction() {
  static std::unordered_map<KorUuid, KorArkArray<KorOrbUrl>> map;  // lives until the library is unloaded
  return map;
}

HRESULT KorOrbPavoServicesAccess::GetPavoCanonicalUrl(const KorUnicodeString& address,
                                                      KorUnicodeString& canonical) {
  return Services::GetAccessKeyFromURL(address, canonical);
}

HRESULT KorOrbPavoServicesAccess::ParsePavoURLAndCorrelationIdForTicket(const KorUuid& transaction,
                                                                        const KorArkArray<KorOrbUrl>& urls,
                                                                        KorUnicodeString& requestUrl,
                                                                        KorUnicodeString& requestBody) {
  static const KorUnicodeString pavo("pavo");
  std::vector<KorUnicodeString> addresses;
  std::vector<KorUnicodeString> correlationIds;
  KorUnicodeString logText;
  addresses.reserve(static_cast<std::size_t>(urls.Size()));
  correlationIds.reserve(static_cast<std::size_t>(urls.Size()));
  for (int i = 0; i < urls.Size(); ++i) {
    const KorOrbUrl& url = urls[i];
    if (url.GetProtocol() != pavo) {
      KOR_CHECK(false, "iUrl.GetProtocol() == \"pavo\"");
      return E_INVALIDARG;
    }
    addresses.push_back(url.GetIdentifier());
    // The id is the position plus one, so the first URL is "1"; ParseTicketAnswer subtracts the
    // one again, and both sides must change together.
    correlationIds.emplace_back(std::to_string(i + 1));
    logText += KorOrbAddressForLog(url.GetIdentifier());
  }

  // The request is built into locals, so the caller's outputs stay as they were on every failure
  // path.
  KorUnicodeString builtUrl;
  KorUnicodeString builtBody;
  const HRESULT hr =
      Services::CreateFetchURLAndBody(addresses, correlationIds, builtUrl, builtBody, FetchOptions{});
  if (FAILED(hr)) {
    KorArk::LogError(
        KorArk::kLogSeverityError, kModule, __LINE__, "ORB_Error_001", [&](KorArkTextStream& text) {
          text << "PavoURLServices::CreateFetchURLAndBody returned an error for urls : " << logText;
        });
    return hr;
  }
  // Recording comes after the build, so a failed build leaves no entry behind. emplace does not
  // overwrite: a transaction still awaiting its answer keeps its first URL list.
  if (!_correlationIdMappingPerTransaction().emplace(transaction, urls).second) {
    KOR_CHECK(false, "_correlationIdMappingPerTransaction.Insert(iTransaction, iUrls)");
    return E_INVALIDARG;
  }
  requestUrl = std::move(builtUrl);
  requestBody = std::move(builtBody);
  return hr;
}

HRESULT KorOrbPavoServicesAccess::ParseTicketAnswer(const KorUuid& transaction,
                                                    const KorUnicodeString& answer,
                                                    KorArkArray<KorUnicodeString>& tickets,
                                                    KorArkArray<KorUnicodeString>& keys,
                                                    KorArkArray<KorOrbUrl>& fallbackUrls,
                                                    KorArkArray<KorOrbUrl>& noFallbackUrls) {
  auto& map = _correlationIdMappingPerTransaction();
  const auto entry = map.find(transaction);
  if (entry == map.end()) return E_FAIL;

  std::vector<PelMedia<KorUnicodeString>> medias;
  std::vector<FetchObject<KorUnicodeString>> objects;
  const HRESULT hr = Services::DecodeFetchAnswer(answer, medias, objects);
  if (FAILED(hr)) {
    LogAnswer(__LINE__, "PavoURLServices::DecodeFetchAnswer returned an error for answer : ", answer);
    return hr;
  }

  for (const PelMedia<KorUnicodeString>& media : medias) {
    // A pair with just one empty half is still kept.
    if (media.key.IsEmpty() && media.ticket.IsEmpty()) continue;
    // The search also covers pairs the caller's arrays held before this call, since the outputs
    // are appended to.
    if (PairPosition(tickets, keys, media.ticket, media.key) >= 0) {
      LogAnswer(__LINE__,
                "PavoURLServices::DecodeFetchAnswer returned a same ticket on 2 different urls : ", answer);
      continue;
    }
    // Both appends must stay together, because a ticket and its key are matched only by position.
    tickets.Append(media.ticket);
    keys.Append(media.key);
  }

  const KorOrbEnv& env = KorOrbEnv::env();
  // This refers into the map entry, so it must not be used once the entry is erased.
  const KorArkArray<KorOrbUrl>& urls = entry->second;
  if (env.pavoFallbackEnabled) {
    for (const FetchObject<KorUnicodeString>& object : objects) {
      const int position = ParseCorrelationId(object.correlationId);
      // With three URLs, "3" selects urls[2], while "0", "4" and unreadable text are logged and
      // skipped without failing the call.
      if (position < 1 || position > urls.Size()) {
        KorArk::LogError(KorArk::kLogSeverityError, kModule, __LINE__, "ORB_Error_004",
                         [&](KorArkTextStream& text) {
                           text << "Invalid correlationID for missing object :" << object.correlationId;
                         });
        continue;
      }
      // When the setting is off, a null key replaces the object's own reason, so
      // "EmptyDerivedObject" no longer steers a URL to noFallbackUrls.
      const KorArkKeyString reason =
          env.pavoEmptyFallbackEnabled ? KorArkKeyString(object.emptyReason) : KorArkKeyString::null();
      (DoesThisEmptyReasonNeedFallback(reason) ? fallbackUrls : noFallbackUrls).Append(urls[position - 1]);
    }
  }

  // Erased only after the loop has finished with the URLs. From here a second answer for the
  // transaction gets E_FAIL, and the same id can be used for a new request.
  map.erase(entry);
  // S_FALSE depends on the decoded list, not on what was appended: an answer whose pairs were all
  // skipped as duplicates still returns hr. S_FALSE passes SUCCEEDED, so callers must test for it
  // explicitly.
  return medias.empty() ? S_FALSE : hr;
}

bool KorOrbPavoServicesAccess::DoesThisEmptyReasonNeedFallback(const KorArkKeyString& reason) {
  // Made once; read-only afterwards.
  static const KorArkKeyString noFallback[] = {KorArkKeyString("EmptyDerivedObject")};
  static const KorArkKeyString fallback[] = {KorArkKeyString(KorUnicodeString())};
  for (const KorArkKeyString& key : noFallback) {
    if (key == reason) return false;
  }
  for (const KorArkKeyString& key : fallback) {
    if (key == reason) return true;
  }
  // An unlisted reason is logged but still answers true, so its URL is fetched another way rather
  // than dropped.
  KorArk::LogError(KorArk::kLogSeverityError, kModule, __LINE__, "ORB",
                   "Undefined EmptyReason for Pavo checkout");
  return true;
}
