// The libcurl transport of the S3 client: one curl handle per thread (kept for the thread's life, so its
// connections are reused), TLS peers and host names always verified (a CA file may replace the system's
// store), connect and low-speed timeouts, no "Expect: 100-continue" round trip. Thread-safe. libcurl is
// loaded at the first request (sites/KorOrbCurl.h); when it cannot be, each request answers
// TransportError::kUnavailable with the loader's words.
#pragma once

#include <memory>

#include "sites/s3/KorS3Http.h"

namespace kor_s3 {

std::shared_ptr<Transport> MakeCurlTransport(const TransportSettings& settings);

}  // namespace kor_s3
