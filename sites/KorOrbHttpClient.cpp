/*
 * Runs one HTTP exchange at a time on a reusable libcurl easy handle and turns its outcome into a
 * result code and a reason. Post and GetToFile each fill a Sink on their stack, let Prepare reset
 * and configure the handle, add their own options, then call Perform. During the transfer libcurl
 * hands body bytes to Write, which appends to a bounded string or writes to a descriptor, leaving
 * its own error in the Sink. Perform looks at that error first, then at the transport code, and at
 * the HTTP status only once the transfer itself succeeded.
 */
#include "sites/KorOrbHttpClient.h"

#include "sites/KorOrbAnonymousFile.h"
#include "sites/KorOrbCurl.h"

namespace kor_vault_sites {

namespace {

const char kProtocols[] = "http,https";
const char kUserAgent[] = "KorOrbSystem-pavo/1";

// What a transfer's write callback knows.
struct Sink {
  std::string* text = nullptr;  // Post: the answer
  std::size_t maxText = 0;
  int fd = -1;  // GetToFile: the descriptor
  std::uint64_t written = 0;
  HRESULT failure = S_OK;  // why the callback stopped the transfer
};

// Returning fewer bytes than were offered makes libcurl end the transfer with CURLE_WRITE_ERROR,
// so both failure paths store their cause in the sink first, for Perform to report.
std::size_t Write(char* data, std::size_t size, std::size_t count, void* context) {
  Sink& sink = *static_cast<Sink*>(context);
  const std::size_t n = size * count;
  if (sink.text != nullptr) {
    // The limit is checked before appending, so the text never exceeds maxText: with 90 bytes held
    // and a limit of 100, a chunk of 10 is accepted and one of 11 stops the transfer.
    if (sink.text->size() + n > sink.maxText) {
      sink.failure = E_OUTOFMEMORY;
      return 0;
    }
    sink.text->append(data, n);
    return n;
  }
  // The running total doubles as the write offset, so the descriptor's own file position is not
  // relied on. It advances only after the whole chunk was stored.
  const HRESULT hr = KorOrbWriteAllAt(sink.fd, sink.written, data, n);
  if (FAILED(hr)) {
    sink.failure = hr;
    return 0;
  }
  sink.written += n;
  return n;
}

HRESULT TransportFailure(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return kHttpTimeout;
    case CURLE_COULDNT_CONNECT:
      return kHttpCannotConnect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kHttpHostNotFound;
    // A failed TLS handshake and an unreadable certificate file share the code of a rejected
    // certificate; only the reason text tells them apart.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
      return kHttpUntrustedPeer;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return E_INVALIDARG;
    case CURLE_OUT_OF_MEMORY:
      return E_OUTOFMEMORY;
    // CURLE_PARTIAL_FILE means that the body ended before its announced length, which is how a
    // truncated download becomes a failure even though its status was 2xx.
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_WEIRD_SERVER_REPLY:
      return kHttpNetworkError;
    default:
      return E_FAIL;
  }
}

// A redirect that was not followed also ends in E_FAIL: a 302 answer to Post, for example, since
// Post leaves redirects off.
HRESULT StatusFailure(long status) {
  if (status >= 200 && status < 300) return S_OK;
  if (status == 404 || status == 410) return STG_E_FILENOTFOUND;
  if (status == 401 || status == 403) return E_ACCESSDENIED;
  return E_FAIL;
}

// Runs the prepared transfer and turns its outcome into a result code and a reason.
HRESULT Perform(const KorOrbCurlApi& api, CURL* curl, Sink& sink, const char* errorText, std::string& reason) {
  const CURLcode code = api.easy_perform(curl);
  if (code != CURLE_OK) {
    // The callback's own code is more exact than libcurl's general write error, so it wins.
    if (code == CURLE_WRITE_ERROR && FAILED(sink.failure)) {
      reason = sink.failure == E_OUTOFMEMORY ? "the answer is too large" : "the content could not be stored";
      return sink.failure;
    }
    // The error buffer may stay empty on failure; the general text for the code then stands in.
    reason = errorText[0] != '\0' ? errorText : api.easy_strerror(code);
    return TransportFailure(code);
  }
  long status = 0;
  api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  const HRESULT hr = StatusFailure(status);
  if (FAILED(hr)) reason = "the server answered HTTP status " + std::to_string(status);
  return hr;
}

void Prepare(const KorOrbCurlApi& api, CURL* curl, const std::string& url, const HttpSettings& settings, Sink& sink,
             char* errorText) {
  // The reset clears the options of the previous exchange, such as a Post's body and headers, but
  // keeps live connections for reuse. It must therefore come before every other option.
  api.easy_reset(curl);
  api.easy_setopt(curl, CURLOPT_URL, url.c_str());
  api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kProtocols);
  api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
  // Keeps libcurl from using signals for timeouts, which is unsuitable in a process with several
  // threads.
  api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  api.easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  api.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
  api.easy_setopt(curl, CURLOPT_TIMEOUT, settings.timeoutSeconds);
  // Together with the next option: less than 1 byte per second on average over stallTimeoutSeconds
  // ends the transfer.
  api.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  api.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, settings.stallTimeoutSeconds);
  api.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.caFile.empty()) api.easy_setopt(curl, CURLOPT_CAINFO, settings.caFile.c_str());
  api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Write);
  api.easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
}

}  // namespace

KorOrbHttpSession::KorOrbHttpSession() : curl_(KorOrbCurl(unavailable_)) {
  if (curl_ != nullptr) handle_ = curl_->easy_init();
}

KorOrbHttpSession::~KorOrbHttpSession() {
  if (handle_ != nullptr) curl_->easy_cleanup(static_cast<CURL*>(handle_));
}

// Tells the two causes of a null handle apart: no library at all, or a library whose easy_init
// gave nothing.
HRESULT KorOrbHttpSession::Unavailable(std::string& reason) const {
  if (curl_ == nullptr) {
    reason = unavailable_;
    return kHttpNoTransport;
  }
  reason = "no HTTP session";
  return E_OUTOFMEMORY;
}

HRESULT KorOrbHttpSession::Post(const std::string& url, const std::string& body, const HttpSettings& settings,
                                std::size_t maxAnswerBytes, std::string& answer, std::string& reason) {
  CURL* curl = static_cast<CURL*>(handle_);
  if (curl == nullptr) return Unavailable(reason);
  const KorOrbCurlApi& api = *curl_;
  answer.clear();
  Sink sink;
  sink.text = &answer;
  sink.maxText = maxAnswerBytes;
  char errorText[CURL_ERROR_SIZE] = "";
  Prepare(api, curl, url, settings, sink, errorText);
  struct curl_slist* headers = api.slist_append(nullptr, "Content-Type: application/json");
  // An empty value removes the header, so libcurl does not wait for a "100 Continue" before
  // sending a larger body.
  headers = api.slist_append(headers, "Expect:");
  api.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps this pointer without copying, so `body` must stay unchanged until Perform
  // returns. The explicit size lets it contain zero bytes.
  api.easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  api.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  const HRESULT hr = Perform(api, curl, sink, errorText, reason);
  // Detaches the list before it is freed, so that the handle keeps no pointer to released memory.
  api.easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  api.slist_free_all(headers);
  return hr;
}

HRESULT KorOrbHttpSession::GetToFile(const std::string& url, int fd, const HttpSettings& settings,
                                     std::uint64_t& bytes, std::string& reason) {
  CURL* curl = static_cast<CURL*>(handle_);
  if (curl == nullptr) return Unavailable(reason);
  const KorOrbCurlApi& api = *curl_;
  Sink sink;
  sink.fd = fd;
  char errorText[CURL_ERROR_SIZE] = "";
  Prepare(api, curl, url, settings, sink, errorText);
  api.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  // A sixth redirect fails with CURLE_TOO_MANY_REDIRECTS, reported as kHttpNetworkError.
  api.easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  const HRESULT hr = Perform(api, curl, sink, errorText, reason);
  // Set on failure too, and then counts what reached the descriptor, which includes the body of an
  // error answer such as a 404 page.
  bytes = sink.written;
  return hr;
}

}  // namespace kor_vault_sites
