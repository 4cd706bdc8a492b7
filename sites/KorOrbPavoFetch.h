// The fetch exchange of the remote fetch site: from "pavo" URLs to tickets (through
// KorOrbPavoServicesAccess and the service's HTTP answer), and from a ticket to the content held in an
// anonymous file. Shared by the site's OpenConnection and its massive copier.
//
// Calls may run on several threads at once, each with its own KorOrbHttpSession: the calls into
// KorOrbPavoServicesAccess, which takes no lock, are serialised here. Failures are logged (id
// "ORB_PAVO") naming the "pavo" URL without any query or user information.
#pragma once

#include <string>
#include <vector>

#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/sysbase0/KorResult.h"
#include "sites/KorOrbAnonymousFile.h"
#include "sites/KorOrbHttpClient.h"

namespace kor_vault_sites {

// How the site reaches its fetch service.
struct PavoSettings {
  std::string
      fetchService;        // the service's root URL; empty: the origin ("scheme://host:port") of each address
  std::string tempFolder;  // where downloaded content is held
  HttpSettings http;
};

// What one "pavo" URL of a fetch came to.
struct PavoItem {
  enum class Kind {
    kTicket,    // the content is downloaded from `ticket`
    kEmpty,     // the object is empty by nature: zero bytes
    kFallback,  // the content is read from the object's server, at `pelUrl`
    kFailed,    // `failure` says why (STG_E_FILENOTFOUND: the service has no ticket for it)
  };
  Kind kind = Kind::kFailed;
  std::string ticket;
  KorOrbUrl pelUrl;
  HRESULT failure = E_FAIL;
};

// The address a "pavo" URL names: its identifier, followed by "?" and its search part when the
// identifier holds no "?" of its own, so that "pavo:///https://h/o?key=K" keeps its access key.
KorUnicodeString PavoAddress(const KorOrbUrl& url);

// Runs the fetch exchanges for `urls` and answers one outcome per URL, in order. URLs whose addresses go
// to one service (the configured one, else the same origin) share one request. A URL that is not a
// "pavo" URL, or one whose address is not an absolute http(s) URL, fails alone with E_INVALIDARG, before
// any exchange; a failed exchange fails each of its URLs with its code.
std::vector<PavoItem> FetchPavoTickets(KorOrbHttpSession& http, const PavoSettings& settings,
                                       const KorArkArray<KorOrbUrl>& urls);

// The content of `item` (kTicket: downloaded from its ticket; kEmpty: no byte) in a new anonymous file
// of settings.tempFolder. S_OK with the whole content in `file`; on failure (logged) `file` is untouched
// and no byte of the download is kept. REQUIRES: item.kind is kTicket or kEmpty.
HRESULT DownloadPavoContent(KorOrbHttpSession& http, const PavoSettings& settings, const KorOrbUrl& url,
                            const PavoItem& item, KorOrbAnonymousFile& file);

// Logs "<what> <url for log>: <reason> (0x........)" with id "ORB_PAVO".
void LogPavoFailure(int line, const std::string& what, const KorOrbUrl& url, const std::string& reason,
                    HRESULT hr);

}  // namespace kor_vault_sites
