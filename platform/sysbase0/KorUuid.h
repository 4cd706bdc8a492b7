// KorUuid: a 16-byte universally unique identifier. A default-constructed UUID is the null UUID (all
// bytes 0). Generate() makes a random version-4 UUID from the operating system's random source.
//
// Text form: 36 lower-case characters "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", the bytes in storage order,
// two hexadecimal digits each. Parsing accepts either letter case.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KOR_ORB_API KorUuid {
 public:
  static constexpr int kSize = 16;
  static constexpr int kTextLength = 36;

  // The null UUID.
  constexpr KorUuid() : bytes_{} {}
  // REQUIRES: bytes holds 16 bytes.
  explicit KorUuid(const unsigned char* bytes);

  // A new random UUID (version 4, RFC 4122 variant) drawn from getrandom(2). A random source that
  // cannot deliver is a fatal error: the library never hands out a predictable identifier.
  static KorUuid Generate();

  bool IsNull() const;
  // Resets to the null UUID.
  void SetNull() { bytes_ = {}; }
  const unsigned char* Bytes() const { return bytes_.data(); }
  unsigned char* Bytes() { return bytes_.data(); }

  // Writes the 36 characters and a terminating zero into out[0..36] and answers S_OK when
  // size >= 37; otherwise writes nothing and answers E_INVALIDARG (also for a null `out`).
  HRESULT UUID_to_chaine(char* out, int size) const;
  // The 36-character text. `option` selects a text layout of other platforms; this platform has one
  // layout, so every option gives the same text.
  KorUnicodeString UUID_to_chaine(int option) const;
  std::string ToString() const;
  KorUnicodeString ToUnicodeString() const;

  // Parses the 36-character form (either case). On success sets *out and answers true; on failure
  // answers false and leaves *out unchanged.
  static bool FromText(std::string_view text, KorUuid* out);
  static bool FromText(const KorUnicodeString& text, KorUuid* out);
  static bool FromText(const std::string& text, KorUuid* out) {
    return FromText(std::string_view(text), out);
  }
  static bool FromText(const char* text, KorUuid* out) {
    return text != nullptr && FromText(std::string_view(text), out);
  }

  // hashpjv over the 16 bytes.
  unsigned int Hash() const;

  friend bool operator==(const KorUuid& a, const KorUuid& b) { return a.bytes_ == b.bytes_; }
  // Byte-wise lexicographic order.
  friend std::strong_ordering operator<=>(const KorUuid& a, const KorUuid& b) {
    return a.bytes_ <=> b.bytes_;
  }

 private:
  std::array<unsigned char, kSize> bytes_;
};

template <>
struct std::hash<KorUuid> {
  std::size_t operator()(const KorUuid& u) const noexcept { return u.Hash(); }
};
