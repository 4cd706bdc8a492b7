#include "platform/KorSysTS/KorIntSHA_256.h"

#include <openssl/evp.h>

#include <cstring>

HRESULT KorIntSHA_256(const char* text, int length, std::uint32_t digest[8]) {
  std::memset(digest, 0, 8 * sizeof(std::uint32_t));
  if (length < 0 || (text == nullptr && length > 0)) return E_INVALIDARG;
  unsigned char bytes[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  static const char kNothing = 0;
  if (EVP_Digest(text ? text : &kNothing, static_cast<std::size_t>(length), bytes, &size, EVP_sha256(),
                 nullptr) != 1 ||
      size != 8 * sizeof(std::uint32_t)) {
    return E_FAIL;
  }
  std::memcpy(digest, bytes, size);
  return S_OK;
}
