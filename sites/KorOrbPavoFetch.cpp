/*
 * Turns "pavo" URLs into tickets through HTTP exchanges with a fetch service, and a ticket into
 * content held in an anonymous file. FetchPavoTickets checks the URLs, groups the valid ones by
 * service root and gives each group to Exchange, which builds one request, posts it, parses the
 * answer and lets Classify decide the outcome of each position. The request builder and the answer
 * parser are tied together by a transaction UUID, so a request that was built must end in a parse,
 * or in ForgetTransaction when its answer is unusable. One process-wide mutex covers the builder
 * and parser calls of an exchange, but not its HTTP traffic.
 */
#include "sites/KorOrbPavoFetch.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "OrbUtils/KorOrbLogSafeText.h"
#include "OrbUtils/KorOrbPavoServicesAccess.h"
#include "OrbUtils/KorOrbUrlExposedServices.h"
#include "OrbUtils/KorPelUrlData.h"
#include "platform/KorArk/KorArkLog.h"
#include "platform/PavoURLServices/PavoURLServices.h"
#include "platform/sysbase0/KorUuid.h"

namespace kor_vault_sites {

namespace {

using Services = PavoURLServices<KorUnicodeString>;

constexpr const char* kModule = "KorZanPavoVaultSite";

// KorOrbPavoServicesAccess takes no lock: its callers take turns here.
std::mutex& TicketServicesLock() {
  // The function-local static is constructed on first use, and C++ guarantees a single
  // construction even when several threads arrive together.
  static std::mutex lock;
  return lock;
}

// The fetch service's root for `address`: scheme and authority (without user information), or "".
std::string OriginOf(const std::string& address) {
  const std::size_t separator = address.find("://");
  if (separator == std::string::npos) return "";
  const std::size_t start = separator + 3;
  const std::size_t end = address.find_first_of("/?#", start);
  std::string authority = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // The last "@" is the one that counts, so user information that itself contains an "@" is
  // removed whole.
  const std::size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  return address.substr(0, start) + authority;
}

std::string JoinUrl(std::string root, const std::string& path) {
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root + path;
}

// Removes a transaction whose answer will not come: an empty answer closes it.
void ForgetTransaction(const KorUuid& transaction) {
  // The caller must already hold TicketServicesLock(): std::mutex is not recursive, so locking
  // here would block the calling thread on itself. The parse result and the four output arrays are
  // dropped, since only the closing of the transaction matters.
  KorUnicodeString empty;
  Services::EncodeFetchAnswer({}, {}, empty);
  KorArkArray<KorUnicodeString> tickets, keys;
  KorArkArray<KorOrbUrl> fallback, noFallback;
  KorOrbPavoServicesAccess::ParseTicketAnswer(transaction, empty, tickets, keys, fallback, noFallback);
}

// The "pel" URL of an object without content, from the server record of the answer's object whose
// correlation id is `correlationId`; an unset URL when there is none or it names no server.
KorOrbUrl FallbackUrl(const std::map<std::string, FetchObject<KorUnicodeString>>& objects,
                      const std::string& correlationId) {
  // A record with an empty Site counts as no record at all. Classify tests the returned URL with
  // IsSet to tell the two outcomes apart.
  const auto found = objects.find(correlationId);
  if (found == objects.end() || found->second.location.Site.IsEmpty()) return KorOrbUrl();
  const PavoServerLocation<KorUnicodeString>& l = found->second.location;
  KorPelUrlData data;
  data.PlmIdPart1 = l.PlmIdPart1;
  data.PlmIdPart2 = l.PlmIdPart2;
  data.PlmIdPart3 = l.PlmIdPart3;
  data.PlmIdPart4 = l.PlmIdPart4;
  data.PlmIdPart5 = l.PlmIdPart5;
  data.Site = l.Site;
  data.Tail = l.Tail;
  KorOrbUrl url;
  KorOrbUrlExposedServices().CreatePelUrlFromData(data, url);
  return url;
}

// The outcome of the URL at position `p` of a parsed exchange.
struct Parsed {
  // The two arrays run in parallel: tickets[j] belongs to the canonical address keys[j].
  KorArkArray<KorUnicodeString> tickets, keys;
  KorArkArray<KorOrbUrl> fallback, noFallback;
  // Exchange fills this only when `fallback` is not empty, as nothing else reads it.
  std::map<std::string, FetchObject<KorUnicodeString>> objects;  // by correlation id
};

// The checks run in order of preference: a usable ticket wins, then the list of empty objects,
// then the fallback list. A URL found in none of them fails as not found. `item` starts as
// kFailed, so the failing paths set only the code.
PavoItem Classify(const Parsed& parsed, const KorArkArray<KorOrbUrl>& urls, int p) {
  PavoItem item;
  const KorOrbUrl& url = urls[p];
  KorUnicodeString key;
  // Tickets are looked up by canonical address, not by URL. The identifier already includes the
  // query here, because FetchPavoTickets rebuilt the URLs with PavoAddress before the exchange.
  if (SUCCEEDED(KorOrbPavoServicesAccess::GetPavoCanonicalUrl(url.GetIdentifier(), key))) {
    const int j = parsed.keys.Locate(key);
    // An empty ticket is treated like a missing one, so the URL still gets its chance in the two
    // lists below.
    if (j >= 0 && !parsed.tickets[j].IsEmpty()) {
      item.kind = PavoItem::Kind::kTicket;
      item.ticket = parsed.tickets[j].ConvertToChar();
      return item;
    }
  }
  if (parsed.noFallback.Locate(url) >= 0) {
    item.kind = PavoItem::Kind::kEmpty;
    return item;
  }
  if (parsed.fallback.Locate(url) >= 0) {
    // The record of this position, else of an equal URL at another position.
    item.pelUrl = FallbackUrl(parsed.objects, std::to_string(p + 1));
    // Correlation ids count from 1, hence the + 1. If equal URLs stand at positions 0 and 2 and
    // the only record has id "1", position 2 first looks for "3", finds nothing, and then takes
    // the record of q = 0. The loop ends at the first URL that is set.
    for (int q = 0; !item.pelUrl.IsSet() && q < urls.Size(); ++q) {
      if (q != p && urls[q] == url) item.pelUrl = FallbackUrl(parsed.objects, std::to_string(q + 1));
    }
    if (item.pelUrl.IsSet()) {
      item.kind = PavoItem::Kind::kFallback;
      return item;
    }
    item.failure = STG_E_FILENOTFOUND;
    LogPavoFailure(__LINE__, "No server location for", url, "the fetch service sent none", item.failure);
    return item;
  }
  item.failure = STG_E_FILENOTFOUND;
  LogPavoFailure(__LINE__, "No ticket for", url, "the fetch service does not hold it", item.failure);
  return item;
}

// One exchange for `urls` (already normalised) with the service at `root`.
std::vector<PavoItem> Exchange(KorOrbHttpSession& http, const PavoSettings& settings, const std::string& root,
                               const KorArkArray<KorOrbUrl>& urls) {
  // Every URL gets its own log entry and its own failed item. The vector is as long as `urls`,
  // which FetchPavoTickets relies on when it reads outcome[k] for each position.
  const auto failAll = [&](int line, const char* what, const std::string& reason, HRESULT hr) {
    for (const KorOrbUrl& url : urls) LogPavoFailure(line, what, url, reason, hr);
    PavoItem failed;
    failed.failure = hr;
    return std::vector<PavoItem>(static_cast<std::size_t>(urls.Size()), failed);
  };
  // A fresh UUID for each exchange keeps its request and answer paired even when other threads run
  // theirs between the two locked sections.
  const KorUuid transaction = KorUuid::Generate();
  KorUnicodeString requestUrl;
  KorUnicodeString body;
  HRESULT hr;
  {
    // The lock ends with this block, before the HTTP request, so a slow service does not hold up
    // the other threads' exchanges.
    std::lock_guard<std::mutex> lock(TicketServicesLock());
    hr = KorOrbPavoServicesAccess::ParsePavoURLAndCorrelationIdForTicket(transaction, urls, requestUrl, body);
  }
  if (FAILED(hr))
    return failAll(__LINE__, "Cannot make the fetch request of", "refused by the request builder", hr);

  std::string answer;
  std::string reason;
  hr = http.Post(JoinUrl(root, requestUrl.ConvertToChar()), body.ConvertToChar(), settings.http,
                 kPavoMaxAnswerBytes, answer, reason);
  Parsed parsed;
  const KorUnicodeString answerText(answer);
  if (SUCCEEDED(hr)) {
    std::lock_guard<std::mutex> lock(TicketServicesLock());
    hr = KorOrbPavoServicesAccess::ParseTicketAnswer(transaction, answerText, parsed.tickets, parsed.keys,
                                                     parsed.fallback, parsed.noFallback);
    if (FAILED(hr)) {
      // The lock taken above is still held here, as ForgetTransaction requires.
      ForgetTransaction(transaction);
      reason = "malformed answer";
    }
  } else {
    std::lock_guard<std::mutex> lock(TicketServicesLock());
    ForgetTransaction(transaction);
    reason = "fetch request to " + KorOrbAddressForLog(KorUnicodeString(root)).ConvertToChar() +
             " failed: " + reason;
  }
  if (FAILED(hr)) return failAll(__LINE__, "Cannot fetch", reason, hr);

  // The parser reports which URLs fall back but not where their servers are, so the same answer is
  // decoded a second time for the server records. Without fallback URLs this step is skipped.
  if (!parsed.fallback.IsEmpty()) {
    std::vector<PelMedia<KorUnicodeString>> medias;
    std::vector<FetchObject<KorUnicodeString>> objects;
    Services::DecodeFetchAnswer(answerText, medias, objects);
    // If two records carry the same correlation id, emplace keeps the first and ignores the later
    // one.
    for (FetchObject<KorUnicodeString>& object : objects)
      parsed.objects.emplace(object.correlationId.ConvertToChar(), std::move(object));
  }
  std::vector<PavoItem> items;
  items.reserve(static_cast<std::size_t>(urls.Size()));
  for (int p = 0; p < urls.Size(); ++p) items.push_back(Classify(parsed, urls, p));
  return items;
}

}  // namespace

KorUnicodeString PavoAddress(const KorOrbUrl& url) {
  KorUnicodeString address = url.GetIdentifier();
  // A "?" already in the identifier means the query is there. This makes the function repeatable:
  // applied to a URL rebuilt from its own result, it adds nothing more.
  if (!url.GetSearchPart().IsEmpty() && address.SearchChar(u'?') < 0) {
    address += u'?';
    address += url.GetSearchPart();
  }
  return address;
}

void LogPavoFailure(int line, const std::string& what, const KorOrbUrl& url, const std::string& reason,
                    HRESULT hr) {
  // The text needs 11 bytes: "0x", eight hexadecimal digits and the terminating zero.
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  KorArk::LogError(KorArk::kLogSeverityError, kModule, line, "ORB_PAVO", [&](KorArkTextStream& text) {
    text << what << " " << KorOrbUrlForLog(url) << ": " << reason << " (" << code << ")";
  });
}

std::vector<PavoItem> FetchPavoTickets(KorOrbHttpSession& http, const PavoSettings& settings,
                                       const KorArkArray<KorOrbUrl>& urls) {
  static const KorUnicodeString pavo("pavo");
  // Each item starts as kFailed with E_FAIL, so a refused URL needs only its `failure` replaced.
  std::vector<PavoItem> items(static_cast<std::size_t>(urls.Size()));
  // Service root -> positions of its URLs, in order.
  std::map<std::string, std::vector<int>> groups;
  for (int i = 0; i < urls.Size(); ++i) {
    if (urls[i].GetProtocol() != pavo) {
      items[static_cast<std::size_t>(i)].failure = E_INVALIDARG;
      LogPavoFailure(__LINE__, "Not a pavo URL:", urls[i], "refused", E_INVALIDARG);
      continue;
    }
    // An address that names no remote object would make the request builder refuse the whole request:
    // it fails alone, before any exchange.
    const KorUnicodeString address = PavoAddress(urls[i]);
    KorUnicodeString key;
    // Only the verdict matters here; Classify computes the key again when it looks for the ticket.
    if (FAILED(KorOrbPavoServicesAccess::GetPavoCanonicalUrl(address, key))) {
      items[static_cast<std::size_t>(i)].failure = E_INVALIDARG;
      LogPavoFailure(__LINE__, "Cannot fetch", urls[i], "not an http or https address", E_INVALIDARG);
      continue;
    }
    const std::string root =
        settings.fetchService.empty() ? OriginOf(address.ConvertToChar()) : settings.fetchService;
    groups[root].push_back(i);
  }
  for (const auto& [root, positions] : groups) {
    KorArkArray<KorOrbUrl> batch;
    batch.Reserve(static_cast<int>(positions.size()));
    for (int i : positions) {
      const KorOrbUrl& url = urls[i];
      // The full address becomes the identifier, so that the request and the later ticket lookup
      // both see the query.
      batch.Append(KorOrbUrl(url.GetProtocolKeyString(), url.GetSiteKeyString(), PavoAddress(url),
                             url.GetSearchPart()));
    }
    std::vector<PavoItem> outcome = Exchange(http, settings, root, batch);
    // outcome[k] belongs to the k-th URL of the group: with positions {0, 3}, outcome[1] goes to
    // items[3]. This puts the results back in the caller's order.
    for (std::size_t k = 0; k < positions.size(); ++k)
      items[static_cast<std::size_t>(positions[k])] = std::move(outcome[k]);
  }
  return items;
}

HRESULT DownloadPavoContent(KorOrbHttpSession& http, const PavoSettings& settings, const KorOrbUrl& url,
                            const PavoItem& item, KorOrbAnonymousFile& file) {
  // The download goes into a local file object that is moved to `file` only at the end, so an
  // early return leaves the caller's object as it was. For kEmpty the newly created file is handed
  // over without any write.
  KorOrbAnonymousFile content;
  HRESULT hr = KorOrbAnonymousFile::Create(settings.tempFolder, content);
  if (FAILED(hr)) {
    LogPavoFailure(__LINE__, "Cannot hold the content of", url, "no file in " + settings.tempFolder, hr);
    return hr;
  }
  if (item.kind == PavoItem::Kind::kTicket) {
    std::uint64_t bytes = 0;
    std::string reason;
    hr = http.GetToFile(item.ticket, content.Descriptor(), settings.http, bytes, reason);
    if (FAILED(hr)) {
      LogPavoFailure(__LINE__, "Cannot download the content of", url, reason, hr);
      return hr;
    }
  }
  file = std::move(content);
  return S_OK;
}

}  // namespace kor_vault_sites
