// PavoURLServices: the exchange format of the remote fetch service behind "pavo" URLs (README.md of this
// folder describes it field by field). A fetch request lists addresses with their correlation ids; the
// answer carries tickets (PelMedia: the key form of an address and the URL its content is downloaded
// from) and objects that came back without content (FetchObject: where the object lives on its file
// collaboration server, its correlation id and why it has no content).
//
// A template over the string class, instantiated for KorUnicodeString and std::string (UTF-8). Every
// operation is a pure function of its arguments: any number of calls may run at once. Outside input
// (answers, addresses) never crashes a call: anything malformed answers a failure code and leaves the
// outputs untouched.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

// The failure code of a malformed answer or request (0x8007000D, the Win32 "data is invalid").
constexpr HRESULT PAVO_E_INVALIDDATA = KorHResultFromWin32(13);

// The largest answer DecodeFetchAnswer reads (bytes of UTF-8).
constexpr std::size_t kPavoMaxAnswerBytes = 64u << 20;

// Options of a fetch request.
struct KOR_ORB_API FetchOptions {
  std::uint64_t flags = 0;          // no flag is defined: must be 0
  std::uint16_t formatVersion = 1;  // the request format; 1 is the only one
};

// A ticket: the content of the object whose address has the key form `key` is downloaded with a GET of
// `ticket`. Either both texts are empty, or `key` is not empty and `ticket` is an absolute "http" or
// "https" URL. Secrets of a ticket ride only in its query part.
template <class S>
struct PelMedia {
  S key;     // the first text
  S ticket;  // the second text
};

// Where an object lives on its file collaboration server: the seven texts of KorPelUrlData, in the same
// order, so that the "pel" URL of the object can be made from them.
template <class S>
struct PavoServerLocation {
  S PlmIdPart1;
  S PlmIdPart3;
  S PlmIdPart2;
  S PlmIdPart4;
  S PlmIdPart5;
  S Site;
  S Tail;
};

// An object that came back without content.
template <class S>
struct FetchObject {
  PavoServerLocation<S> location;
  std::array<unsigned char, 16> objectId{};  // the object's identifier on its server; all 0 when not given
  S correlationId;                           // as the request gave it
  S emptyReason;                             // "" (content missing), "EmptyDerivedObject", or another word
};

template <class S>
class KOR_ORB_API PavoURLServices {
 public:
  // Builds the request of one fetch: `requestUrl` receives the path of the fetch operation relative to
  // the service's root ("/v1/fetch"), `requestBody` the JSON body listing, in order, each address with
  // its correlation id. Answers S_OK; E_INVALIDARG (outputs untouched) when the two lists differ in size,
  // the options are not {0, 1}, an address is not an absolute "http"/"https" URL, or a correlation id is
  // empty or longer than 64 characters. Empty lists give a request for nothing.
  static HRESULT CreateFetchURLAndBody(const std::vector<S>& addresses, const std::vector<S>& correlationIds,
                                       S& requestUrl, S& requestBody, const FetchOptions& options);

  // Decodes a fetch answer. On S_OK `medias` and `objects` hold exactly the answer's tickets and
  // objects without content, in answer order (previous contents replaced). PAVO_E_INVALIDDATA (outputs
  // untouched) for anything that is not an answer of version 1 as README.md describes it, or is larger
  // than kPavoMaxAnswerBytes.
  static HRESULT DecodeFetchAnswer(const S& answer, std::vector<PelMedia<S>>& medias,
                                   std::vector<FetchObject<S>>& objects);

  // The key form of an address: lower-case scheme ("http" or "https") and host, without user
  // information, default port (80, 443), query or fragment; an empty path becomes "/". Two addresses of
  // one object that differ only in their access keys have the same key. E_INVALIDARG (key untouched)
  // for a text that is not an absolute "http"/"https" URL with a host and a numeric port.
  static HRESULT GetAccessKeyFromURL(const S& address, S& key);

  // Writes an answer holding `medias` and `objects` (what a fetch service sends; DecodeFetchAnswer reads
  // it back). S_OK; E_INVALIDARG (answer untouched) when a record breaks the rules above.
  static HRESULT EncodeFetchAnswer(const std::vector<PelMedia<S>>& medias,
                                   const std::vector<FetchObject<S>>& objects, S& answer);
};

extern template class PavoURLServices<KorUnicodeString>;
extern template class PavoURLServices<std::string>;
