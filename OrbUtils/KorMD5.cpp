/*
 * Copies and compares 16-byte digests and converts them to and from hexadecimal text, leaving the
 * digit work to KorArk and accepting a text size of 33, 2 * 16 digits plus the terminating zero,
 * and no other.
 */
#include "OrbUtils/KorMD5.h"

#include <cstring>

#include "platform/KorArk/KorArkHex.h"
#include "platform/sysbase0/KorFatal.h"

namespace {
constexpr int kHexLength = 2 * KorMD5::MD5_SIZE;
constexpr int kHexBufferSize = kHexLength + 1;
}  // namespace

// Constant-initialised: valid before any dynamic initialisation of other files runs.
constinit const KorMD5 KorMD5::DEFAULT_KorMD5;

KorMD5::KorMD5(const KorMD5& other) noexcept {
  // Copies the array and not the whole object, which also carries a virtual table pointer because
  // of the virtual destructor.
  std::memcpy(digest, other.digest, sizeof digest);
}

KorMD5& KorMD5::operator=(const KorMD5& other) noexcept {
  if (this != &other) std::memcpy(digest, other.digest, sizeof digest);
  return *this;
}

KorMD5::KorMD5(const unsigned char* bytes, int size) {
  KOR_ASSERT(bytes != nullptr && size == MD5_SIZE, "KorMD5 is made from exactly 16 bytes");
  std::memcpy(digest, bytes, sizeof digest);
}

KorMD5::~KorMD5() = default;

unsigned char KorMD5::IsEqual(const KorMD5& other) const {
  return std::memcmp(digest, other.digest, sizeof digest) == 0 ? 1 : 0;
}

HRESULT KorMD5::ConvertToHexaString(char* buffer, int size) const {
  if (buffer == nullptr || size != kHexBufferSize) return E_FAIL;
  return KorArk::BytesToHex(digest, MD5_SIZE, buffer, size) == kHexLength ? S_OK : E_FAIL;
}

HRESULT KorMD5::BuildFromHexaString(char* text, int size) {
  if (text == nullptr || size != kHexBufferSize) return E_FAIL;
  // Decoding goes into a local array first, so text that fails part of the way never touches the
  // digest.
  unsigned char decoded[MD5_SIZE];
  if (KorArk::HexToBytes(text, kHexLength, decoded, MD5_SIZE) != MD5_SIZE) return E_FAIL;
  std::memcpy(digest, decoded, sizeof digest);
  return S_OK;
}
