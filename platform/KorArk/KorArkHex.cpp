/*
 * Converts bytes to hexadecimal or Base64 text and back, in buffers whose size the caller states.
 * The UUID functions build on the hexadecimal pair for the form without dashes and leave the other
 * form to KorUuid. Shortage is answered in two ways: the hexadecimal functions convert what they
 * can and return a count to compare, while BytesToBase64Here and Base64ToBytes return -1.
 */
#include "platform/KorArk/KorArkHex.h"

#include <cstring>
#include <string_view>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Answers -1 for other characters, because 0 is the value of a real digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int Base64Length(int count) {
  // Rounds up to whole groups of three: 1 byte gives 3 / 3 * 4 = 4 characters, 4 bytes give 6 / 3
  // * 4 = 8.
  return (count + 2) / 3 * 4;
}

// Writes exactly Base64Length(count) characters and no terminating zero, so the caller provides
// the room and any zero. With count 0 it touches neither pointer.
void EncodeBase64(const unsigned char* bytes, int count, char* out) {
  int o = 0;
  for (int i = 0; i < count; i += 3) {
    unsigned int group = static_cast<unsigned int>(bytes[i]) << 16;
    if (i + 1 < count) group |= static_cast<unsigned int>(bytes[i + 1]) << 8;
    if (i + 2 < count) group |= bytes[i + 2];
    // The single byte 0x4D makes the group 0x4D0000, whose top six-bit values are 19 and 16: "TQ",
    // then "==" for the two absent bytes.
    out[o++] = kBase64Alphabet[(group >> 18) & 0x3F];
    out[o++] = kBase64Alphabet[(group >> 12) & 0x3F];
    out[o++] = i + 1 < count ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
    out[o++] = i + 2 < count ? kBase64Alphabet[group & 0x3F] : '=';
  }
}

}  // namespace

namespace KorArk {

int BytesToHex(const unsigned char* bytes, int count, char* out, int outSize) {
  if (bytes == nullptr || out == nullptr || count < 0 || outSize < 1) return 0;
  // One place is kept for the zero: outSize 6 gives fit 2, so four digits and the zero are
  // written.
  int fit = (outSize - 1) / 2;
  int n = count < fit ? count : fit;
  for (int i = 0; i < n; ++i) {
    out[2 * i] = kHexDigits[bytes[i] >> 4];
    out[2 * i + 1] = kHexDigits[bytes[i] & 0xF];
  }
  out[2 * n] = '\0';
  return 2 * n;
}

int HexToBytes(const char* text, int count, unsigned char* out, int outSize) {
  if (text == nullptr || out == nullptr) return 0;
  int decoded = 0;
  for (int i = 0; i + 1 < count && decoded < outSize; i += 2) {
    int hi = HexValue(text[i]);
    // Leaving before text[i + 1] is read keeps the loop from going past a terminating zero when
    // `count` is longer than the text.
    if (hi < 0) break;
    int lo = HexValue(text[i + 1]);
    if (lo < 0) break;
    out[decoded++] = static_cast<unsigned char>((hi << 4) | lo);
  }
  return decoded;
}

std::string UuidToHex(const KorUuid& uuid, int option) {
  if (option != 1) return uuid.ToString();
  char digits[2 * KorUuid::kSize + 1];
  BytesToHex(uuid.Bytes(), KorUuid::kSize, digits, static_cast<int>(sizeof digits));
  return std::string(digits);
}

HRESULT HexToUuid(const char* text, KorUuid& uuid, int /*option*/) {
  if (text == nullptr) return E_INVALIDARG;
  std::string_view view(text);
  if (view.size() == 2 * KorUuid::kSize) {
    unsigned char bytes[KorUuid::kSize];
    // Decoding goes into a local array so that `uuid` keeps its value on failure. A bad character
    // at index 5 stops the decoding after 2 bytes, and the short count gives E_INVALIDARG.
    if (HexToBytes(text, 2 * KorUuid::kSize, bytes, KorUuid::kSize) != KorUuid::kSize) return E_INVALIDARG;
    uuid = KorUuid(bytes);
    return S_OK;
  }
  return KorUuid::FromText(view, &uuid) ? S_OK : E_INVALIDARG;
}

HRESULT HexToUuid(const KorUnicodeString& text, KorUuid& uuid, int option) {
  std::string narrow = text.ConvertToChar();
  // Not ASCII, or a NUL inside (the narrow text would end there and hide what follows).
  if (narrow.size() != static_cast<std::size_t>(text.GetLengthInChar()) ||
      narrow.find('\0') != std::string::npos) {
    return E_INVALIDARG;
  }
  return HexToUuid(narrow.c_str(), uuid, option);
}

std::string BytesToBase64(const unsigned char* bytes, int count) {
  if (bytes == nullptr || count <= 0) return std::string();
  std::string text(static_cast<std::size_t>(Base64Length(count)), '=');
  EncodeBase64(bytes, count, text.data());
  return text;
}

int BytesToBase64Here(const unsigned char* bytes, int count, char* out, int outSize) {
  if (out == nullptr || outSize < 1) return -1;
  // Done before the remaining checks, so that a later -1 leaves an empty text.
  out[0] = '\0';
  if (count < 0 || (bytes == nullptr && count > 0)) return -1;
  int length = Base64Length(count);
  if (length + 1 > outSize) return -1;
  EncodeBase64(bytes, count, out);
  out[length] = '\0';
  return length;
}

int Base64ToBytes(const char* text, int count, unsigned char* out, int outSize) {
  if (text == nullptr || count < 0 || count % 4 != 0) return -1;
  int decoded = 0;
  for (int i = 0; i < count; i += 4) {
    const bool last = i + 4 == count;
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      // Padding counts only in the last two places of the last group; elsewhere "=" reaches
      // Base64Value and is refused.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++padding;
        continue;
      }
      if (padding > 0) return -1;  // a character after "="
      v[k] = Base64Value(c);
      if (v[k] < 0) return -1;
    }
    unsigned int group = (static_cast<unsigned int>(v[0]) << 18) | (static_cast<unsigned int>(v[1]) << 12) |
                         (static_cast<unsigned int>(v[2]) << 6) | static_cast<unsigned int>(v[3]);
    // "TQ==" has padding 2, so only the top byte of the group, 0x4D, is written.
    int bytes = 3 - padding;
    // Room is checked group by group, so earlier groups may already be in `out` when this fails.
    if (out == nullptr || decoded + bytes > outSize) return -1;
    out[decoded++] = static_cast<unsigned char>(group >> 16);
    if (bytes > 1) out[decoded++] = static_cast<unsigned char>(group >> 8);
    if (bytes > 2) out[decoded++] = static_cast<unsigned char>(group);
  }
  return decoded;
}

}  // namespace KorArk
