/*
 * Runs each digest step through libmd directly on the object's own byte array, which carries the
 * running state from Reset through Update to Final.
 */
#include "sites/KorOrbMd5.h"

#include <md5.h>

#include <cstdint>

namespace {
MD5_CTX* Context(unsigned char* state) {
  return reinterpret_cast<MD5_CTX*>(state);
}
}  // namespace

// Context() only casts, so a larger or stricter MD5_CTX must stop the build here.
static_assert(sizeof(MD5_CTX) <= 96 && alignof(MD5_CTX) <= 8, "KorOrbMd5::state_ holds an MD5_CTX");
static_assert(MD5_DIGEST_LENGTH == KorMD5::MD5_SIZE, "an MD5 digest is 16 bytes");

KorOrbMd5::KorOrbMd5() {
  Reset();
}

void KorOrbMd5::Reset() {
  MD5Init(Context(state_));
}

void KorOrbMd5::Update(const void* data, std::size_t size) {
  // Zero bytes leave the state untouched, so `data` may then be null.
  if (size > 0) MD5Update(Context(state_), static_cast<const std::uint8_t*>(data), size);
}

void KorOrbMd5::Final(unsigned char bytes[KorMD5::MD5_SIZE]) {
  MD5Final(bytes, Context(state_));
}

KorMD5 KorOrbMd5::Final() {
  unsigned char bytes[KorMD5::MD5_SIZE];
  Final(bytes);
  return KorMD5(bytes, KorMD5::MD5_SIZE);
}
