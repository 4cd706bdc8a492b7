// KorArkTextStream: builds the text of a log message piece by piece (`stream << "RC = " << hr`).
//
// Numbers are written in decimal. Every integer is widened before it is written: signed types to a signed
// 64-bit value, unsigned types to an unsigned 64-bit value. A result code (HRESULT, a signed 32-bit value)
// therefore reads as a negative number when it is a failure: 0x8000000A is written "-2147483638".
// `char` is written as the character, `bool` as "true" / "false", KorUnicodeString as UTF-8, a null
// `const char*` as "(null)". Not thread-safe: one stream per message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorArkTextStream {
 public:
  KorArkTextStream() = default;

  KorArkTextStream& operator<<(const char* text);
  KorArkTextStream& operator<<(std::string_view text);
  KorArkTextStream& operator<<(const std::string& text) { return *this << std::string_view(text); }
  KorArkTextStream& operator<<(const KorUnicodeString& text);
  KorArkTextStream& operator<<(char c);
  KorArkTextStream& operator<<(bool value);
  KorArkTextStream& operator<<(double value);  // shortest "%g" form with 17 significant digits at most

  // Every other integer type (int8_t ... uint64_t, long, size_t, HRESULT), in decimal.
  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>) KorArkTextStream&
  operator<<(T value) {
    if constexpr (std::is_signed_v<T>) {
      return AppendSigned(static_cast<std::int64_t>(value));
    } else {
      return AppendUnsigned(static_cast<std::uint64_t>(value));
    }
  }

  // The text written so far.
  const std::string& str() const { return text_; }
  // Forgets the text written so far.
  void Clear() { text_.clear(); }

 private:
  KorArkTextStream& AppendSigned(std::int64_t value);
  KorArkTextStream& AppendUnsigned(std::uint64_t value);

  std::string text_;
};
