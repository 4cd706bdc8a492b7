// KorOrbPavoServicesAccess: the fetch tickets of "pavo" URLs. A "pavo" URL (protocol "pavo", empty
// site) has the HTTP(S) address of a remote object as its identifier. The "pavo" vault site asks this
// class to turn a list of such URLs into one fetch request for a transaction, sends it to the remote
// fetch service, and hands the answer back here to be decoded into tickets and into the URLs that came
// back without content (format: platform/PavoURLServices/README.md).
//
// Static services only. The process-wide map from a transaction to its URLs is made on first use and
// has no lock: callers serialise the calls (the "pavo" vault site makes them one at a time). Log lines
// go to the error log (severity 1) and never hold access keys: addresses are logged without their
// query parts, and answers without any query part (at most 4096 characters of them).
#pragma once

#include <unordered_map>

#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/KorArk/KorArkKeyString.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"
#include "platform/sysbase0/KorUuid.h"

class KOR_ORB_API KorOrbPavoServicesAccess {
 public:
  KorOrbPavoServicesAccess() = delete;

  // `canonical` receives the key form of `address` (PavoURLServices::GetAccessKeyFromURL: the address
  // without access keys, scheme and host in lower case) and its result is answered unchanged.
  static HRESULT GetPavoCanonicalUrl(const KorUnicodeString& address, KorUnicodeString& canonical);

  // Builds the fetch request of `urls` for `transaction`: the addresses are the URLs' identifiers and
  // their correlation ids their 1-based positions ("1", "2", ...). On success `requestUrl` (the path of
  // the fetch operation relative to the service) and `requestBody` hold the request to send, and the
  // transaction records a copy of `urls` until its answer is parsed. Fails, recording nothing, with:
  //   E_INVALIDARG when a URL is not a "pavo" URL or the transaction is recorded already (a broken
  //     precondition, also reported through the check service; the earlier record stays);
  //   the request builder's failure ("ORB_Error_001" logged with the addresses).
  static HRESULT ParsePavoURLAndCorrelationIdForTicket(const KorUuid& transaction,
                                                       const KorArkArray<KorOrbUrl>& urls,
                                                       KorUnicodeString& requestUrl,
                                                       KorUnicodeString& requestBody);

  // Decodes the fetch service's `answer` for `transaction` and appends to the outputs (never cleared):
  //   tickets / keys: for each new (key, ticket) pair of the answer, the ticket and the key, at the same
  //     position; a pair already recorded is logged ("ORB_Error_002") and not added again; a pair of
  //     two empty texts is skipped;
  //   fallbackUrls / noFallbackUrls (unless "NO_RUX_PAVO_FALLBACK" is set): the transaction's URL named
  //     by each object without content, in answer order; objects whose empty reason is
  //     "EmptyDerivedObject" go to noFallbackUrls, all others to fallbackUrls (with
  //     "NO_RUX_PAVO_EMPTY_FALLBACK" set, reasons are not read and every object needs a fallback); a
  //     correlation id that names no URL of the transaction is logged ("ORB_Error_004") and skipped.
  // Then the transaction's record is removed. Answers E_FAIL for a transaction not recorded (outputs
  // untouched), the decoder's failure for a malformed answer ("ORB_Error_002" logged, outputs untouched,
  // the record kept so that an answer may be parsed again), S_FALSE when the answer holds no ticket,
  // else the decoder's success code.
  static HRESULT ParseTicketAnswer(const KorUuid& transaction, const KorUnicodeString& answer,
                                   KorArkArray<KorUnicodeString>& tickets,
                                   KorArkArray<KorUnicodeString>& keys, KorArkArray<KorOrbUrl>& fallbackUrls,
                                   KorArkArray<KorOrbUrl>& noFallbackUrls);

 private:
  // True unless `reason` is "EmptyDerivedObject"; a reason other than that and the empty one is logged
  // ("ORB", "Undefined EmptyReason for Pavo checkout"). The two reason sets are made on first use.
  static bool DoesThisEmptyReasonNeedFallback(const KorArkKeyString& reason);

  // The URLs of each transaction whose request was built and whose answer was not parsed yet.
  static std::unordered_map<KorUuid, KorArkArray<KorOrbUrl>>& _correlationIdMappingPerTransaction();
};
