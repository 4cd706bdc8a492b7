// AWS Signature Version 4 for S3 requests, written here (no S3 library with SigV4 ships with Debian):
// URI encoding, the canonical request, the string to sign, the signing key and the Authorization header.
// Pure functions of their arguments; thread-safe. SHA-256 comes from libmd (as the sites'
// MD5, sites/KorOrbMd5.h), HMAC is built on it here.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kor_s3 {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Percent-encodes every byte but A-Z a-z 0-9 '-' '.' '_' '~' (upper-case hex), and '/' too unless
// `keepSlash` (object keys in paths keep their slashes).
std::string UriEncode(std::string_view text, bool keepSlash);

// Lower-case hex of the SHA-256 digest of the bytes.
std::string Sha256Hex(const void* data, std::size_t size);
inline std::string Sha256Hex(std::string_view text) { return Sha256Hex(text.data(), text.size()); }
// The raw 32-byte HMAC-SHA256 of `data` under `key`.
std::string HmacSha256(std::string_view key, std::string_view data);
// Lower-case hex of raw bytes.
std::string Hex(std::string_view bytes);

// "20130524T000000Z" for a UTC time.
std::string AmzDate(std::time_t when);

struct SigningCredentials {
  std::string accessKey;
  std::string secretKey;
};

// What is signed. `canonicalUri` is the encoded path ("/bucket/key" already UriEncode'd, "/" when empty);
// `query` holds decoded names and values (encoded and sorted here); `headers` the headers to sign with
// their names in any case (lower-cased, trimmed and sorted here); `payloadHash` the hex SHA-256 of the
// body or "UNSIGNED-PAYLOAD"; `amzDate` the request's x-amz-date.
struct SignRequest {
  std::string method;
  std::string canonicalUri;
  HeaderList query;
  HeaderList headers;
  std::string payloadHash;
  std::string amzDate;
  std::string region;
  std::string service = "s3";
};

struct Signature {
  std::string canonicalRequest;
  std::string stringToSign;
  std::string signedHeaders;  // "host;range;x-amz-date"
  std::string signature;      // hex
  std::string authorization;  // the Authorization header's value
};

// The canonical query string: encoded "name=value" pairs sorted by name, then value, joined by '&'.
std::string CanonicalQuery(const HeaderList& query);

// Signs `request`. REQUIRES: amzDate holds at least the 8 digits of the date.
Signature SignV4(const SignRequest& request, const SigningCredentials& credentials);

}  // namespace kor_s3
