/*
 * Hashes a byte run in one pass through libmd's init, update and final calls.
 */
#include "platform/KorSysTS/KorIntSHA_256.h"

#include <sha2.h>

#include <cstring>

HRESULT KorIntSHA_256(const char* text, int length, std::uint32_t digest[8]) {
  // Cleared before the argument check, so a rejected call leaves zeros.
  std::memset(digest, 0, 8 * sizeof(std::uint32_t));
  if (length < 0 || (text == nullptr && length > 0)) return E_INVALIDARG;
  static_assert(SHA256_DIGEST_LENGTH == 8 * sizeof(std::uint32_t), "eight words hold the digest");
  SHA2_CTX context;
  SHA256Init(&context);
  if (length > 0) SHA256Update(&context, reinterpret_cast<const std::uint8_t*>(text), static_cast<std::size_t>(length));
  std::uint8_t bytes[SHA256_DIGEST_LENGTH];
  SHA256Final(bytes, &context);
  // A plain byte copy keeps the digest's byte order on every machine.
  std::memcpy(digest, bytes, sizeof bytes);
  return S_OK;
}
