#include "sites/KorOrbMd5.h"

// MD5_Init and friends are marked deprecated in OpenSSL 3 in favour of EVP; they remain part of its
// interface and avoid the provider fetch (see the header).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

namespace {
MD5_CTX* Context(unsigned char* state) {
  return reinterpret_cast<MD5_CTX*>(state);
}
}  // namespace

static_assert(sizeof(MD5_CTX) <= 96 && alignof(MD5_CTX) <= 8, "KorOrbMd5::state_ holds an MD5_CTX");

KorOrbMd5::KorOrbMd5() {
  MD5_Init(Context(state_));
}

void KorOrbMd5::Update(const void* data, std::size_t size) {
  MD5_Update(Context(state_), data, size);
}

KorMD5 KorOrbMd5::Final() {
  unsigned char bytes[MD5_DIGEST_LENGTH];
  MD5_Final(bytes, Context(state_));
  return KorMD5(bytes, KorMD5::MD5_SIZE);
}
