/*
 * Appends values to one string and returns the stream, so chained calls keep their order; numbers
 * are formatted in a local buffer first.
 */
#include "platform/KorArk/KorArkTextStream.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

KorArkTextStream& KorArkTextStream::operator<<(const char* text) {
  text_ += text ? text : "(null)";
  return *this;
}

KorArkTextStream& KorArkTextStream::operator<<(std::string_view text) {
  text_.append(text.data(), text.size());
  return *this;
}

KorArkTextStream& KorArkTextStream::operator<<(const KorUnicodeString& text) {
  text_ += text.ConvertToChar();
  return *this;
}

KorArkTextStream& KorArkTextStream::operator<<(char c) {
  text_ += c;
  return *this;
}

KorArkTextStream& KorArkTextStream::operator<<(bool value) {
  text_ += value ? "true" : "false";
  return *this;
}

KorArkTextStream& KorArkTextStream::operator<<(double value) {
  char buffer[32];
  int n = std::snprintf(buffer, sizeof buffer, "%.17g", value);
  // Prefer the shortest form that reads back to the same value.
  for (int precision = 1; precision < 17; ++precision) {
    char shorter[32];
    int m = std::snprintf(shorter, sizeof shorter, "%.*g", precision, value);
    if (std::strtod(shorter, nullptr) == value) {
      text_.append(shorter, static_cast<std::size_t>(m));
      return *this;
    }
  }
  text_.append(buffer, static_cast<std::size_t>(n));
  return *this;
}

KorArkTextStream& KorArkTextStream::AppendSigned(std::int64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminating zero, so result.ptr marks the end; the longest value,
  // -9223372036854775808, takes 20 of the 24 characters.
  text_.append(buffer, result.ptr);
  return *this;
}

KorArkTextStream& KorArkTextStream::AppendUnsigned(std::uint64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text_.append(buffer, result.ptr);
  return *this;
}
