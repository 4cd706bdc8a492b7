/*
 * Carries HTTP requests over libcurl, reached through a table of function pointers. Send resets
 * the calling thread's own handle, sets it up for one request and blocks in easy_perform, which
 * calls back to feed the body out and to take headers and content in. The callbacks share one
 * Exchange on Send's stack. The response ends up with either an HTTP status or a transport error,
 * and retrying is left to the caller.
 */
#include "sites/s3/KorS3CurlTransport.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "sites/KorOrbCurl.h"

namespace kor_s3 {
namespace {

using kor_vault_sites::KorOrbCurlApi;

// The calling thread's handle, made on first use and cleaned up when the thread ends.
CURL* ThreadHandle(const KorOrbCurlApi& api) {
  // Keeps the function table beside the handle because the destructor runs at thread exit, so the
  // table must outlive the thread.
  struct Holder {
    const KorOrbCurlApi* api = nullptr;
    CURL* handle = nullptr;
    ~Holder() {
      if (handle) api->easy_cleanup(handle);
    }
  };
  thread_local Holder holder;
  // A failed easy_init leaves the handle null, and the next call on this thread tries again.
  if (!holder.handle) {
    holder.api = &api;
    holder.handle = api.easy_init();
  }
  return holder.handle;
}

// `sent` counts the body bytes already handed to curl.
struct Exchange {
  const HttpRequest* request;
  HttpResponse* response;
  std::size_t sent = 0;
};

// curl passes one header line per call, without a terminating zero. Returning anything but `n`
// would abort the transfer, so lines without a colon, such as the blank one ending the headers,
// still return it. A repeated name keeps its last value.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    exchange->response->headers.clear();  // a new status line (after 100 Continue)
    return n;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return n;
  std::string name = line.substr(0, colon);
  // Lower-case names let callers look headers up whatever case the server used; the unsigned char
  // parameter keeps tolower defined for bytes above 127.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  std::size_t start = colon + 1;
  while (start < line.size() && line[start] == ' ') ++start;
  exchange->response->headers[name] = line.substr(start);
  return n;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  // Returning 0 when the sink refuses data makes curl stop with CURLE_WRITE_ERROR, which ErrorOf
  // maps to kAborted.
  if (exchange->request->sink) return exchange->request->sink->Write(data, n) ? n : 0;
  exchange->response->body.append(data, n);
  return n;
}

// Returning 0 tells curl the body is complete. With a 65536-byte buffer, a body of 100000 bytes
// goes out as 65536, then 34464, then 0.
std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const std::size_t n = std::min(size * count, exchange->request->bodySize - exchange->sent);
  if (n > 0) std::memcpy(buffer, exchange->request->body + exchange->sent, n);
  exchange->sent += n;
  return n;
}

TransportError ErrorOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
      return TransportError::kConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return TransportError::kTimeout;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    // The connection closed before the announced length had arrived.
    case CURLE_PARTIAL_FILE:
      return TransportError::kReset;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
      return TransportError::kTls;
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
      return TransportError::kAborted;
    default:
      return TransportError::kOther;
  }
}

// Holds only constant settings, so threads can share one object while each uses its own handle.
class CurlTransport final : public Transport {
 public:
  explicit CurlTransport(TransportSettings settings) : settings_(std::move(settings)) {}

  void Send(const HttpRequest& request, HttpResponse& response) override {
    response = HttpResponse{};
    const KorOrbCurlApi* api = kor_vault_sites::KorOrbCurl(response.errorText);
    if (!api) {
      response.error = TransportError::kUnavailable;
      return;
    }
    CURL* curl = ThreadHandle(*api);
    if (!curl) {
      response.error = TransportError::kOther;
      response.errorText = "no curl handle";
      return;
    }
    // Clears the options of the previous request, such as NOBODY or UPLOAD, but keeps open
    // connections for reuse.
    api->easy_reset(curl);
    Exchange exchange{&request, &response};
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) headers = api->slist_append(headers, (name + ": " + value).c_str());
    // A name with nothing after the colon removes a header curl would add itself; without this, an
    // upload could wait for a "100 Continue".
    headers = api->slist_append(headers, "Expect:");
    headers = api->slist_append(headers, "Accept:");
    api->easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    api->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Keeps curl from using signals for timeouts, which is unsafe with several threads.
    api->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, settings_.connectTimeoutMs);
    // A transfer that stays below this rate for the set time fails as kTimeout. No total time
    // limit is set, so a large body may take as long as it keeps moving.
    api->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, settings_.lowSpeedBytesPerSecond);
    api->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, settings_.lowSpeedSeconds);
    api->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.caFile.empty()) api->easy_setopt(curl, CURLOPT_CAINFO, settings_.caFile.c_str());
    api->easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    api->easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    api->easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    api->easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    if (request.method == "HEAD") {
      // Without this curl would wait for the body that a HEAD answer's Content-Length announces.
      api->easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.method == "PUT" || request.method == "POST") {
      // UPLOAD makes the request a PUT, so POST has to override the verb below. The explicit size,
      // zero included, gives curl the Content-Length.
      api->easy_setopt(curl, CURLOPT_UPLOAD, 1L);
      api->easy_setopt(curl, CURLOPT_READFUNCTION, OnRead);
      api->easy_setopt(curl, CURLOPT_READDATA, &exchange);
      api->easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.bodySize));
      if (request.method == "POST") api->easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "POST");
    } else if (request.method != "GET") {
      api->easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    const CURLcode code = api->easy_perform(curl);
    // curl does not copy the list, so it can be freed only after the transfer; doing it here
    // covers both outcomes.
    api->slist_free_all(headers);
    // An HTTP error is no failure here: a 404 arrives as CURLE_OK with its status set below.
    if (code != CURLE_OK) {
      response.status = 0;
      response.error = ErrorOf(code);
      response.errorText = api->easy_strerror(code);
      return;
    }
    api->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  }

 private:
  const TransportSettings settings_;
};

}  // namespace

std::shared_ptr<Transport> MakeCurlTransport(const TransportSettings& settings) {
  return std::make_shared<CurlTransport>(settings);
}

}  // namespace kor_s3
