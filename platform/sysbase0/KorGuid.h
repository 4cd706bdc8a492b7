// 16-byte interface and class identifiers in the Windows GUID layout (first three groups stored as
// native little-endian integers), with their 36-character text form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sysbase0/KorOrbExport.h"

struct KOR_ORB_API GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
      if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
  }
};
using IID = GUID;
using CLSID = GUID;

namespace kor_guid_detail {
constexpr int HexValue(char c) {
  return (c >= '0' && c <= '9')   ? c - '0'
         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                  : -1;
}
constexpr bool ParseHex(std::string_view text, std::size_t pos, int digits, std::uint32_t& out) {
  out = 0;
  for (int i = 0; i < digits; ++i) {
    int v = HexValue(text[pos + i]);
    if (v < 0) return false;
    out = (out << 4) | static_cast<std::uint32_t>(v);
  }
  return true;
}
}  // namespace kor_guid_detail

// Parses "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (either letter case, optionally within braces).
// On success sets *out and answers true; on failure answers false and leaves *out unchanged.
constexpr bool KorGuidFromText(std::string_view text, GUID* out) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
    return false;
  }
  using kor_guid_detail::ParseHex;
  std::uint32_t d1 = 0, d2 = 0, d3 = 0, b = 0;
  GUID g{};
  if (!ParseHex(text, 0, 8, d1) || !ParseHex(text, 9, 4, d2) || !ParseHex(text, 14, 4, d3)) return false;
  g.Data1 = d1;
  g.Data2 = static_cast<std::uint16_t>(d2);
  g.Data3 = static_cast<std::uint16_t>(d3);
  constexpr std::size_t kBytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) {
    if (!ParseHex(text, kBytePos[i], 2, b)) return false;
    g.Data4[i] = static_cast<std::uint8_t>(b);
  }
  *out = g;
  return true;
}

// A GUID from a literal known to be valid; an invalid literal fails compilation in constant context.
consteval GUID KorGuid(const char* text) {
  GUID g{};
  if (!KorGuidFromText(std::string_view(text), &g)) throw "invalid GUID literal";
  return g;
}

// Lower-case 36-character text form.
KOR_ORB_API std::string KorGuidToText(const GUID& guid);

// The null GUID (all bytes 0).
inline constexpr GUID GUID_NULL{};
