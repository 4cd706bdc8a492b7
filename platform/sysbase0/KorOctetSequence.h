// _SEQUENCE_SEQUENCE_octet: the platform's octet sequence, a length and that many bytes. A plain
// copyable value; the bytes are owned by the sequence. Used for opaque binary identifiers (vault ids).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API _SEQUENCE_SEQUENCE_octet {
 public:
  // The empty sequence.
  _SEQUENCE_SEQUENCE_octet() = default;
  // A copy of `count` bytes from `bytes`. REQUIRES: bytes != nullptr when count > 0.
  _SEQUENCE_SEQUENCE_octet(const unsigned char* bytes, unsigned int count) { assign(bytes, count); }

  // Number of bytes.
  unsigned int length() const { return static_cast<unsigned int>(bytes_.size()); }
  bool empty() const { return bytes_.empty(); }
  // The bytes (null for the empty sequence).
  const unsigned char* buffer() const { return bytes_.empty() ? nullptr : bytes_.data(); }
  // REQUIRES: i < length().
  unsigned char operator[](unsigned int i) const { return bytes_[i]; }

  // Replaces the content by a copy of `count` bytes from `bytes`. REQUIRES: bytes != nullptr when
  // count > 0.
  void assign(const unsigned char* bytes, unsigned int count) {
    if (count == 0) {
      bytes_.clear();
    } else {
      bytes_.assign(bytes, bytes + count);
    }
  }
  void clear() { bytes_.clear(); }

  // The bytes seen as narrow text (valid until the sequence changes).
  std::string_view AsText() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }

  friend bool operator==(const _SEQUENCE_SEQUENCE_octet& a, const _SEQUENCE_SEQUENCE_octet& b) {
    return a.bytes_ == b.bytes_;
  }
  friend bool operator!=(const _SEQUENCE_SEQUENCE_octet& a, const _SEQUENCE_SEQUENCE_octet& b) {
    return !(a == b);
  }

 private:
  std::vector<unsigned char> bytes_;
};
