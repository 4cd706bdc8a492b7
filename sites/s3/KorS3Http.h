// The HTTP seam of the S3 client: one request and its answer, and the transport that carries them.
// The real transport is libcurl (KorS3CurlTransport.h, loaded at the first request); tests put an in-process fake in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/sysbase0/KorResult.h"
#include "sites/s3/KorS3SigV4.h"

namespace kor_s3 {

// Where a response body goes when it is not kept in HttpResponse::body (large GETs).
class BodySink {
 public:
  virtual ~BodySink() = default;
  // Takes the next `size` bytes; false stops the transfer (the request then fails).
  virtual bool Write(const char* data, std::size_t size) = 0;
  // Forgets what was written, before a retry; false when that cannot be done (no retry then).
  virtual bool Reset() = 0;
};

struct HttpRequest {
  std::string method;  // GET, HEAD, PUT, POST, DELETE
  std::string url;     // absolute, path and query encoded
  HeaderList headers;  // sent as given (Host is taken from the URL)
  // The body, borrowed for the call (null: none).
  const char* body = nullptr;
  std::size_t bodySize = 0;
  BodySink* sink = nullptr;  // null: the body is kept in HttpResponse::body
};

// How the transport failed to carry a request (the server's answers are in `status`); kUnavailable: the
// transport itself cannot run (libcurl cannot be loaded), which no retry mends.
enum class TransportError { kNone, kConnect, kTimeout, kReset, kTls, kAborted, kUnavailable, kOther };

struct HttpResponse {
  long status = 0;                             // 0 when no answer came
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  TransportError error = TransportError::kNone;
  std::string errorText;  // the transport's words (never a header or a credential)
};

// Settings the transport applies to every request.
struct TransportSettings {
  long connectTimeoutMs = 10000;
  long lowSpeedBytesPerSecond = 1024;  // below this for lowSpeedSeconds: timeout
  long lowSpeedSeconds = 30;
  std::string caFile;  // empty: the system's CA store; TLS peers are always verified
};

// Carries requests. Send may be called from several threads at once.
class Transport {
 public:
  virtual ~Transport() = default;
  // Sends `request` and fills `response` (status 0 and `error` set when no answer came).
  virtual void Send(const HttpRequest& request, HttpResponse& response) = 0;
};

}  // namespace kor_s3
