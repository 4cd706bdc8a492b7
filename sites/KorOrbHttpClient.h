// KorOrbHttpSession: the small HTTP(S) client of the "pavo" vault site, over libcurl (loaded by the first
// session of the process, sites/KorOrbCurl.h). One session holds
// one connection cache, so consecutive requests to a server reuse their connection; a session is used by
// one thread at a time (make one per thread).
//
// Every exchange is bounded: a connection must be made within connectTimeoutSeconds, the whole exchange
// ends within timeoutSeconds, and an exchange during which no byte moves for stallTimeoutSeconds ends
// too. TLS peers are always verified (certificate chain and host name), against caFile when it is set,
// else against the system's certificate store. Only "http" and "https" are spoken, redirects included.
//
// A failure answers a result code and a one-line `reason` for the log (kHttpNoTransport, 0x8007007E, when
// libcurl cannot be loaded); neither ever holds the request's
// URL (its query may carry secrets): callers name the URL themselves, without its query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sysbase0/KorResult.h"

namespace kor_vault_sites {

struct KorOrbCurlApi;

// Result codes of failed exchanges (Win32 values in the 0x8007xxxx facility).
constexpr HRESULT kHttpTimeout = KorHResultFromWin32(1460);                // ERROR_TIMEOUT
constexpr HRESULT kHttpCannotConnect = KorHResultFromWin32(1225);          // ERROR_CONNECTION_REFUSED
constexpr HRESULT kHttpHostNotFound = KorHResultFromWin32(11001);          // WSAHOST_NOT_FOUND
constexpr HRESULT kHttpNetworkError = KorHResultFromWin32(59);             // ERROR_UNEXP_NET_ERR
constexpr HRESULT kHttpUntrustedPeer = static_cast<HRESULT>(0x800B0109u);  // CERT_E_UNTRUSTEDROOT

struct HttpSettings {
  long connectTimeoutSeconds = 10;
  long timeoutSeconds = 600;
  long stallTimeoutSeconds = 30;
  std::string caFile;  // file of trusted certificates (PEM); empty: the system's store
};

class KorOrbHttpSession {
 public:
  KorOrbHttpSession();
  ~KorOrbHttpSession();
  KorOrbHttpSession(const KorOrbHttpSession&) = delete;
  KorOrbHttpSession& operator=(const KorOrbHttpSession&) = delete;

  // POSTs `body` (application/json) to `url`. S_OK when the server answered a 2xx status, with its body
  // in `answer`. Failures: the codes above for the transport; STG_E_FILENOTFOUND (404, 410),
  // E_ACCESSDENIED (401, 403) or E_FAIL (other statuses) for a refusal; E_OUTOFMEMORY when the answer
  // is larger than `maxAnswerBytes`. `answer` is unspecified on failure.
  HRESULT Post(const std::string& url, const std::string& body, const HttpSettings& settings,
               std::size_t maxAnswerBytes, std::string& answer, std::string& reason);

  // GETs `url` (following up to 5 redirects) and writes the body to the descriptor `fd` from offset 0.
  // S_OK when the whole body arrived (as long as it announced) with a 2xx status; `bytes` is its size.
  // Failures as Post, and the write's code when the descriptor refuses bytes. On failure the descriptor
  // may hold part of the body: the caller discards it.
  HRESULT GetToFile(const std::string& url, int fd, const HttpSettings& settings, std::uint64_t& bytes,
                    std::string& reason);

 private:
  // The failure of an exchange without a handle: libcurl could not be loaded, or no handle was made.
  HRESULT Unavailable(std::string& reason) const;

  std::string unavailable_;              // why libcurl could not be loaded (before curl_: filled by it)
  const KorOrbCurlApi* curl_ = nullptr;  // null when libcurl could not be loaded
  void* handle_ = nullptr;               // the CURL easy handle, reset before each exchange
};

}  // namespace kor_vault_sites
