// KorArkUTF8String: a text held as UTF-8 bytes. Equality is exact (byte for byte, so case-sensitive).
// Converts to and from KorUnicodeString (UTF-16) without loss for well-formed text.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorArkUTF8String {
 public:
  KorArkUTF8String() = default;
  KorArkUTF8String(const char* utf8) : bytes_(utf8 ? utf8 : "") {}  // NOLINT: implicit by design
  KorArkUTF8String(std::string utf8) : bytes_(std::move(utf8)) {}   // NOLINT
  KorArkUTF8String(std::string_view utf8) : bytes_(utf8) {}         // NOLINT
  explicit KorArkUTF8String(const KorUnicodeString& text) : bytes_(text.ConvertToChar()) {}

  const char* c_str() const { return bytes_.c_str(); }
  const std::string& str() const { return bytes_; }
  // Length in bytes.
  int GetLength() const { return static_cast<int>(bytes_.size()); }
  bool IsEmpty() const { return bytes_.empty(); }
  KorUnicodeString ToUnicodeString() const { return KorUnicodeString(bytes_); }

  friend bool operator==(const KorArkUTF8String& a, const KorArkUTF8String& b) {
    return a.bytes_ == b.bytes_;
  }
  friend bool operator!=(const KorArkUTF8String& a, const KorArkUTF8String& b) {
    return a.bytes_ != b.bytes_;
  }
  friend bool operator<(const KorArkUTF8String& a, const KorArkUTF8String& b) { return a.bytes_ < b.bytes_; }

 private:
  std::string bytes_;
};
