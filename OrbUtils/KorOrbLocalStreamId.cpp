/*
 * Gives an id its hash, text and order; Compare encodes both ids on each call, so sorting many of
 * them costs two encodings per comparison.
 */
#include "OrbUtils/KorOrbLocalStreamId.h"

#include "platform/KorArk/KorArkByteHash.h"
#include "platform/KorArk/KorArkHex.h"

unsigned int KorOrbLocalStreamId::Hash() const {
  return hashpjv(kSize, bytes.data());
}

std::string KorOrbLocalStreamId::ToBase64() const {
  // (32 + 2) / 3 * 4 + 1 is 45: 44 characters and the closing zero.
  char text[(kSize + 2) / 3 * 4 + 1];
  if (KorArk::BytesToBase64Here(bytes.data(), kSize, text, static_cast<int>(sizeof text)) < 0) {
    return "INVALID_UUID";
  }
  return text;
}

int KorOrbLocalStreamId::Compare(const KorOrbLocalStreamId& other) const {
  return ToBase64().compare(other.ToBase64());
}
