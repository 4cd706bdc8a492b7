/*
 * Generates, formats, parses and hashes 16-byte identifiers. WriteText produces the characters for
 * each text form and FromText reads the same layout back; both ask IsDashPosition where the dashes
 * go, so a layout change must keep the two loops in step.
 */
#include "platform/sysbase0/KorUuid.h"

#include <cerrno>
#include <cstring>

#include "platform/KorArk/KorArkByteHash.h"
#include "platform/os/KorPosix.h"
#include "platform/sysbase0/KorFatal.h"

namespace {

constexpr char kDigits[] = "0123456789abcdef";
// Positions of the dashes in the text form.
constexpr bool IsDashPosition(int i) {
  return i == 8 || i == 13 || i == 18 || i == 23;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void FillRandom(unsigned char* out, std::size_t size) {
  if (KorOs::GetRandom(out, size) != 0)
    KorSysFatalError("the random source is not available", __FILE__, __LINE__);
}

// Writes exactly 36 characters and no terminating zero; a caller with a plain buffer adds that
// itself.
void WriteText(const unsigned char* bytes, char* out) {
  int b = 0;
  for (int i = 0; i < KorUuid::kTextLength; ++i) {
    if (IsDashPosition(i)) {
      out[i] = '-';
      continue;
    }
    out[i] = kDigits[bytes[b] >> 4];
    // The extra ++i steps over the second digit. The digit groups have even lengths (8, 4, 4, 4,
    // 12), so a pair never straddles a dash or runs past the end.
    out[++i] = kDigits[bytes[b] & 0xF];
    ++b;
  }
}

}  // namespace

KorUuid::KorUuid(const unsigned char* bytes) : bytes_{} {
  std::memcpy(bytes_.data(), bytes, kSize);
}

KorUuid KorUuid::Generate() {
  KorUuid u;
  FillRandom(u.bytes_.data(), kSize);
  // Keeps the random low four bits and sets the version to 4: 0xAB becomes 0x4B.
  u.bytes_[6] = static_cast<unsigned char>((u.bytes_[6] & 0x0F) | 0x40);
  // Keeps the random low six bits and sets the top two to binary 10, the variant: 0xFF becomes
  // 0xBF.
  u.bytes_[8] = static_cast<unsigned char>((u.bytes_[8] & 0x3F) | 0x80);
  return u;
}

bool KorUuid::IsNull() const {
  for (unsigned char b : bytes_) {
    if (b != 0) return false;
  }
  return true;
}

HRESULT KorUuid::UUID_to_chaine(char* out, int size) const {
  if (out == nullptr || size < kTextLength + 1) return E_INVALIDARG;
  WriteText(bytes_.data(), out);
  out[kTextLength] = '\0';
  return S_OK;
}

KorUnicodeString KorUuid::UUID_to_chaine(int /*option*/) const {
  return ToUnicodeString();
}

std::string KorUuid::ToString() const {
  std::string text(kTextLength, '0');
  WriteText(bytes_.data(), text.data());
  return text;
}

KorUnicodeString KorUuid::ToUnicodeString() const {
  return KorUnicodeString(ToString());
}

bool KorUuid::FromText(std::string_view text, KorUuid* out) {
  if (out == nullptr || text.size() != static_cast<std::size_t>(kTextLength)) return false;
  // Parsing into a local keeps *out unchanged when a bad character turns up late in the text.
  KorUuid parsed;
  int b = 0;
  for (int i = 0; i < kTextLength; ++i) {
    if (IsDashPosition(i)) {
      if (text[i] != '-') return false;
      continue;
    }
    int hi = HexValue(text[i]);
    // Reading i + 1 stays in range because the length is known to be 36 and the last pair starts
    // at 34.
    int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // For "a7", hi is 10 and lo is 7, giving 0xA7.
    parsed.bytes_[b++] = static_cast<unsigned char>((hi << 4) | lo);
    ++i;
  }
  *out = parsed;
  return true;
}

bool KorUuid::FromText(const KorUnicodeString& text, KorUuid* out) {
  // Any non-ASCII code unit makes the text invalid; the UTF-8 form keeps it non-hexadecimal.
  return FromText(std::string_view(text.ConvertToChar()), out);
}

unsigned int KorUuid::Hash() const {
  return hashpjv(kSize, bytes_.data());
}
