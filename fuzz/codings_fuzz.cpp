// Fuzzes the text codings of identifiers and bytes: GUID and UUID texts, hexadecimal and Base64.
//
// The first input byte is an output size for the decoders, the rest is the text (or the bytes to
// encode). Checked on every input:
// - a GUID / UUID text is accepted exactly when it has the documented form (checked here on its own),
//   prints back as its lower-case form, and a refused text leaves the out-value untouched;
// - HexToBytes and Base64ToBytes write nothing past the output size they are given (the buffers are
//   exactly that size, so AddressSanitizer sees any overrun) and answer what the text holds;
// - encode then decode gives the bytes back, for hexadecimal and Base64, and the encoders honour the
//   room they are given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/KorArk/KorArkHex.h"
#include "platform/sysbase0/KorGuid.h"
#include "platform/sysbase0/KorUuid.h"

namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" with hexadecimal digits of either case.
bool IsDashedForm(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !IsHex(s[i])) return false;
  }
  return true;
}

bool IsPlainForm(std::string_view s) {
  if (s.size() != 32) return false;
  for (char c : s) {
    if (!IsHex(c)) return false;
  }
  return true;
}

std::string Dashed(std::string_view plain) {
  return std::string(plain.substr(0, 8)) + "-" + std::string(plain.substr(8, 4)) + "-" +
         std::string(plain.substr(12, 4)) + "-" + std::string(plain.substr(16, 4)) + "-" +
         std::string(plain.substr(20));
}

void CheckGuid(std::string_view text) {
  const bool braced = text.size() == 38 && text.front() == '{' && text.back() == '}';
  const std::string_view core = braced ? text.substr(1, 36) : text;
  const GUID sentinel = KorGuid("01234567-89ab-cdef-0123-456789abcdef");
  GUID guid = sentinel;
  const bool parsed = KorGuidFromText(text, &guid);
  KOR_FUZZ_CHECK(parsed == IsDashedForm(core));
  if (parsed) {
    KOR_FUZZ_CHECK(KorGuidToText(guid) == LowerText(core));
  } else {
    KOR_FUZZ_CHECK(guid == sentinel);
  }
}

void CheckUuid(std::string_view text, const std::u16string& units) {
  const KorUuid sentinel = KorUuid::Generate();
  KorUuid uuid = sentinel;
  const bool parsed = KorUuid::FromText(text, &uuid);
  KOR_FUZZ_CHECK(parsed == IsDashedForm(text));
  KOR_FUZZ_CHECK(parsed ? uuid.ToString() == LowerText(text) : uuid == sentinel);
  if (parsed) {
    KorUuid again;
    KOR_FUZZ_CHECK(KorArk::HexToUuid(KorArk::UuidToHex(uuid, 1).c_str(), again) == S_OK && again == uuid);
  }

  // The same checks on the UTF-16 reading of the input: only ASCII texts of the form pass.
  std::string ascii;
  bool allAscii = true;
  for (char16_t u : units) {
    allAscii = allAscii && u < 0x80;
    ascii.push_back(static_cast<char>(u));
  }
  const bool wideForm = allAscii && IsDashedForm(ascii);
  KorUuid wide = sentinel;
  KOR_FUZZ_CHECK(KorUuid::FromText(KorUnicodeString(units), &wide) == wideForm);
  KOR_FUZZ_CHECK(wideForm ? wide.ToString() == LowerText(ascii) : wide == sentinel);

  KorUuid hex = sentinel;
  const bool hexForm = allAscii && (IsDashedForm(ascii) || IsPlainForm(ascii));
  const HRESULT hr = KorArk::HexToUuid(KorUnicodeString(units), hex);
  KOR_FUZZ_CHECK((hr == S_OK) == hexForm && (hr == S_OK || hr == E_INVALIDARG));
  if (hexForm) {
    const std::string lower = LowerText(ascii);
    KOR_FUZZ_CHECK(hex.ToString() == (lower.size() == 32 ? Dashed(lower) : lower));
  } else {
    KOR_FUZZ_CHECK(hex == sentinel);
  }
}

void CheckHexDecoder(std::string_view text, int outSize) {
  const std::size_t room = outSize > 0 ? static_cast<std::size_t>(outSize) : 0;
  auto out = std::make_unique<unsigned char[]>(room);
  const int count = static_cast<int>(text.size());
  const int n = KorArk::HexToBytes(text.data(), count, out.get(), outSize);
  KOR_FUZZ_CHECK(n >= 0 && static_cast<std::size_t>(n) <= room && n <= count / 2);
  for (int i = 0; i < n; ++i) {
    KOR_FUZZ_CHECK(IsHex(text[2 * i]) && IsHex(text[2 * i + 1]));
    char pair[3] = {text[2 * i], text[2 * i + 1], 0};
    KOR_FUZZ_CHECK(out[i] == static_cast<unsigned char>(std::strtoul(pair, nullptr, 16)));
  }
  // It stopped for one of its reasons: the room, the end, or a character that is not a digit.
  const bool full = static_cast<std::size_t>(n) == room;
  const bool end = 2 * n + 1 >= count;
  KOR_FUZZ_CHECK(full || end || !IsHex(text[2 * n]) || !IsHex(text[2 * n + 1]));
}

void CheckHexRoundTrip(std::string_view bytesText, int outSize) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(bytesText.data());
  const int count = static_cast<int>(bytesText.size());
  const std::size_t room = outSize > 0 ? static_cast<std::size_t>(outSize) : 0;
  auto text = std::make_unique<char[]>(room);
  const int digits = KorArk::BytesToHex(bytes, count, text.get(), outSize);
  const int fit = outSize >= 1 ? std::min(count, (outSize - 1) / 2) : 0;
  KOR_FUZZ_CHECK(digits == 2 * fit);
  if (outSize < 1) return;
  KOR_FUZZ_CHECK(text[digits] == '\0');
  for (int i = 0; i < digits; ++i) KOR_FUZZ_CHECK(IsHex(text[i]) && Lower(text[i]) == text[i]);
  auto back = std::make_unique<unsigned char[]>(static_cast<std::size_t>(fit));
  KOR_FUZZ_CHECK(KorArk::HexToBytes(text.get(), digits, back.get(), fit) == fit);
  KOR_FUZZ_CHECK(std::equal(bytes, bytes + fit, back.get()));
}

int Base64Value(char c) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::size_t at = kAlphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// The byte count of a valid Base64 text, or -1.
int Base64Size(std::string_view s) {
  if (s.size() % 4 != 0) return -1;
  std::size_t padding = 0;
  if (!s.empty() && s.back() == '=') padding = s[s.size() - 2] == '=' ? 2 : 1;
  for (std::size_t i = 0; i < s.size() - padding; ++i) {
    if (Base64Value(s[i]) < 0) return -1;
  }
  return static_cast<int>(s.size() / 4 * 3 - padding);
}

void CheckBase64Decoder(std::string_view text, int outSize) {
  const std::size_t room = outSize > 0 ? static_cast<std::size_t>(outSize) : 0;
  auto out = std::make_unique<unsigned char[]>(room);
  const int n = KorArk::Base64ToBytes(text.data(), static_cast<int>(text.size()), out.get(), outSize);
  const int size = Base64Size(text);
  KOR_FUZZ_CHECK(n == (size >= 0 && static_cast<std::size_t>(size) <= room ? size : -1));
  if (n < 0) return;
  // The decoded bytes decode again to themselves after encoding (trailing bits of the last group may
  // differ from the canonical text, the bytes may not).
  const std::string canonical = KorArk::BytesToBase64(out.get(), n);
  KOR_FUZZ_CHECK(canonical.size() == text.size());
  auto again = std::make_unique<unsigned char[]>(static_cast<std::size_t>(n));
  KOR_FUZZ_CHECK(
      KorArk::Base64ToBytes(canonical.data(), static_cast<int>(canonical.size()), again.get(), n) == n);
  KOR_FUZZ_CHECK(std::equal(out.get(), out.get() + n, again.get()));
}

void CheckBase64RoundTrip(std::string_view bytesText, int outSize) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(bytesText.data());
  const int count = static_cast<int>(bytesText.size());
  const std::string text = KorArk::BytesToBase64(bytes, count);
  KOR_FUZZ_CHECK(text.size() == static_cast<std::size_t>((count + 2) / 3 * 4));
  KOR_FUZZ_CHECK(Base64Size(text) == count);
  auto back = std::make_unique<unsigned char[]>(bytesText.size());
  KOR_FUZZ_CHECK(KorArk::Base64ToBytes(text.data(), static_cast<int>(text.size()), back.get(), count) ==
                 count);
  KOR_FUZZ_CHECK(std::equal(bytes, bytes + count, back.get()));
  if (count > 0) {
    KOR_FUZZ_CHECK(KorArk::Base64ToBytes(text.data(), static_cast<int>(text.size()), back.get(), count - 1) ==
                   -1);
  }

  const std::size_t room = outSize > 0 ? static_cast<std::size_t>(outSize) : 0;
  auto here = std::make_unique<char[]>(room);
  const int written = KorArk::BytesToBase64Here(bytes, count, here.get(), outSize);
  const bool fits = text.size() + 1 <= room;
  KOR_FUZZ_CHECK(written == (fits ? static_cast<int>(text.size()) : -1));
  if (fits) KOR_FUZZ_CHECK(std::string_view(here.get()) == text);
  if (!fits && room > 0) KOR_FUZZ_CHECK(here[0] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int outSize = static_cast<int>(data[0]) - 2;  // -2 .. 253
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::u16string units;
  for (std::size_t i = 1; i + 1 < size; i += 2)
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

  CheckGuid(text);
  CheckUuid(text, units);
  // The same text read one byte per code unit, so that short ASCII texts reach the UTF-16 parsers too.
  CheckUuid(text, std::u16string(text.begin(), text.end()));
  CheckHexDecoder(text, outSize);
  CheckHexRoundTrip(text, outSize);
  CheckBase64Decoder(text, outSize);
  CheckBase64RoundTrip(text, outSize);
  return 0;
}
