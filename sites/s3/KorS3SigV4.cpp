/*
 * Builds the Authorization value for an S3 request from hashing and encoding helpers. SignV4
 * normalises headers and query into a canonical request, hashes that into the string to sign,
 * derives a key from the secret through a chain of HMACs, and signs with it. The server repeats
 * the same steps on what it receives, so a difference of a single byte in encoding, order or
 * spacing makes the signature fail. Nothing is kept between calls.
 */
#include "sites/s3/KorS3SigV4.h"

#include <sha2.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace kor_s3 {

std::string UriEncode(std::string_view text, bool keepSlash) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Bytes are taken as unsigned: a negative char would be invalid for isalnum and would index
  // outside kHex. A space becomes %20, and a two-byte UTF-8 character such as C3 A9 becomes
  // %C3%A9.
  for (unsigned char c : text) {
    const bool plain = std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || (keepSlash && c == '/');
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string Hex(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
  return out;
}

std::string Sha256Hex(const void* data, std::size_t size) {
  SHA2_CTX context;
  SHA256Init(&context);
  // Lets an empty body come with a null pointer; the result is then the digest of zero bytes.
  if (size > 0) SHA256Update(&context, static_cast<const std::uint8_t*>(data), size);
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256Final(digest, &context);
  return Hex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

// HMAC (RFC 2104) over SHA-256: H((K ^ opad) || H((K ^ ipad) || data)), K the key padded with zeros to
// the 64-byte block, or the digest of a longer key.
std::string HmacSha256(std::string_view key, std::string_view data) {
  std::uint8_t block[SHA256_BLOCK_LENGTH] = {};
  // A key of exactly 64 bytes is used as it is. A longer one is replaced by its 32-byte digest,
  // and the rest of the block stays zero.
  if (key.size() > sizeof block) {
    SHA2_CTX context;
    SHA256Init(&context);
    SHA256Update(&context, reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    SHA256Final(block, &context);
  } else {
    std::copy(key.begin(), key.end(), block);
  }
  std::uint8_t pad[SHA256_BLOCK_LENGTH];
  std::uint8_t inner[SHA256_DIGEST_LENGTH];
  SHA2_CTX context;
  for (std::size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x36;
  SHA256Init(&context);
  SHA256Update(&context, pad, sizeof pad);
  SHA256Update(&context, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  SHA256Final(inner, &context);
  for (std::size_t i = 0; i < sizeof pad; ++i) pad[i] = block[i] ^ 0x5c;
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  // The context was finished by SHA256Final, so the outer hash needs a fresh start.
  SHA256Init(&context);
  SHA256Update(&context, pad, sizeof pad);
  SHA256Update(&context, inner, sizeof inner);
  SHA256Final(digest, &context);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string AmzDate(std::time_t when) {
  std::tm utc{};
  // gmtime_r fills the caller's struct, whereas gmtime would share a static one between threads.
  gmtime_r(&when, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

std::string CanonicalQuery(const HeaderList& query) {
  std::vector<std::pair<std::string, std::string>> encoded;
  encoded.reserve(query.size());
  for (const auto& [name, value] : query) encoded.emplace_back(UriEncode(name, false), UriEncode(value, false));
  // Sorted after encoding, since encoding can change the order: "a0" comes before "a:" as raw
  // text, but "a%3A" comes before "a0". Sorting pairs instead of joined text keeps "a" ahead of
  // "a-b", because '=' would sort after '-'.
  std::sort(encoded.begin(), encoded.end());
  std::string out;
  for (const auto& [name, value] : encoded) {
    if (!out.empty()) out += '&';
    // The '=' is written even for an empty value, so a bare "uploads" parameter becomes
    // "uploads=".
    out += name + "=" + value;
  }
  return out;
}

namespace {

// Lower-cased name; value trimmed, inner runs of spaces made one.
std::pair<std::string, std::string> CanonicalHeader(const std::string& name, const std::string& value) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string clean;
  bool space = false;
  for (char c : value) {
    if (c == ' ' || c == '\t') {
      // A gap is only noted here and written when the next visible character arrives, so trailing
      // blanks vanish; leading ones are dropped because `clean` is still empty. "  a \t b "
      // becomes "a b".
      space = !clean.empty();
      continue;
    }
    if (space) clean += ' ';
    space = false;
    clean += c;
  }
  return {lower, clean};
}

}  // namespace

Signature SignV4(const SignRequest& request, const SigningCredentials& credentials) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& [name, value] : request.headers) headers.push_back(CanonicalHeader(name, value));
  // Sorted by lower-cased name before the loop, so that the header lines and the signedHeaders
  // list share one order.
  std::sort(headers.begin(), headers.end());
  Signature out;
  std::string canonicalHeaders;
  for (const auto& [name, value] : headers) {
    canonicalHeaders += name + ":" + value + "\n";
    out.signedHeaders += (out.signedHeaders.empty() ? "" : ";") + name;
  }
  // Each header line already ends in a newline, so the extra one leaves the blank line that the
  // format requires before the signed names.
  out.canonicalRequest = request.method + "\n" + request.canonicalUri + "\n" + CanonicalQuery(request.query) +
                         "\n" + canonicalHeaders + "\n" + out.signedHeaders + "\n" + request.payloadHash;
  // "20130524T000000Z" gives "20130524", and with region us-east-1 the scope is
  // "20130524/us-east-1/s3/aws4_request".
  const std::string date = request.amzDate.substr(0, 8);
  const std::string scope = date + "/" + request.region + "/" + request.service + "/aws4_request";
  out.stringToSign = "AWS4-HMAC-SHA256\n" + request.amzDate + "\n" + scope + "\n" + Sha256Hex(out.canonicalRequest);
  // Each raw 32-byte result is the key of the next step, in the same order as the parts of the
  // scope. Only the final signature is turned into hex.
  std::string key = HmacSha256("AWS4" + credentials.secretKey, date);
  key = HmacSha256(key, request.region);
  key = HmacSha256(key, request.service);
  key = HmacSha256(key, "aws4_request");
  out.signature = Hex(HmacSha256(key, out.stringToSign));
  out.authorization = "AWS4-HMAC-SHA256 Credential=" + credentials.accessKey + "/" + scope +
                      ",SignedHeaders=" + out.signedHeaders + ",Signature=" + out.signature;
  return out;
}

}  // namespace kor_s3
