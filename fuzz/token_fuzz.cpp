// Fuzzes the tokenizer (KorToken) and the search-part table of a URL built on it.
//
// The input gives a text (code units from byte pairs) and, per call, a set of separators. Checked:
// - each token is the longest run of non-separators after the separators at the position; the
//   position then moves past that run and one separator; an empty token comes exactly when the text is
//   exhausted, and then every later call answers "" again;
// - with one set of separators throughout, the tokens are the non-empty pieces of the text split at
//   those separators, in order;
// - the search-part table of "p://site/id?<text>" holds, for each "&"-separated pair, its key with the
//   text after the first "=" of the first pair of that key, and nothing else.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "OrbUtils/KorOrbUrl.h"
#include "fuzz/FuzzCheck.h"
#include "platform/KorSysTS/KorToken.h"

namespace {

std::u16string Units(FuzzedDataProvider& in, std::size_t count) {
  std::u16string units;
  for (std::size_t i = 0; i < count && in.remaining_bytes() > 0; ++i) {
    // Mostly a few ASCII characters, so that separators occur often.
    const std::uint8_t b = in.ConsumeIntegral<std::uint8_t>();
    units.push_back(b < 0xF0 ? static_cast<char16_t>(u"a&=b/ ?"[b % 7]) : in.ConsumeIntegral<char16_t>());
  }
  return units;
}

bool IsIn(char16_t c, const std::u16string& set) {
  return set.find(c) != std::u16string::npos;
}

std::vector<std::u16string> Pieces(const std::u16string& text, const std::u16string& separators) {
  std::vector<std::u16string> pieces(1);
  for (char16_t c : text) {
    if (IsIn(c, separators)) {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

void CheckVaryingSeparators(FuzzedDataProvider& in, const std::u16string& text) {
  KorToken token{KorUnicodeString(text)};
  std::u16string rest = text;
  bool exhausted = false;
  for (int call = 0; call < 24 && in.remaining_bytes() > 0; ++call) {
    const std::u16string separators = Units(in, in.ConsumeIntegralInRange(0, 3));
    KOR_FUZZ_CHECK(token.GetRemainder().Units() == rest && token.IsExhausted() == rest.empty());
    const std::u16string got = token.GetNextToken(KorUnicodeString(separators)).Units();
    std::size_t start = 0;
    while (start < rest.size() && IsIn(rest[start], separators)) ++start;
    std::size_t end = start;
    while (end < rest.size() && !IsIn(rest[end], separators)) ++end;
    KOR_FUZZ_CHECK(got == rest.substr(start, end - start));
    rest = rest.substr(end < rest.size() ? end + 1 : end);
    KOR_FUZZ_CHECK(token.GetRemainder().Units() == rest);
    if (exhausted) KOR_FUZZ_CHECK(got.empty());
    if (got.empty()) {
      KOR_FUZZ_CHECK(token.IsExhausted());
      exhausted = true;
    }
  }
}

void CheckFixedSeparators(const std::u16string& text, const std::u16string& separators) {
  std::vector<std::u16string> expected;
  for (std::u16string& piece : Pieces(text, separators)) {
    if (!piece.empty()) expected.push_back(piece);
  }
  KorToken token{KorUnicodeString(text)};
  std::vector<std::u16string> got;
  for (;;) {
    std::u16string next = token.GetNextToken(KorUnicodeString(separators)).Units();
    if (next.empty()) break;
    got.push_back(next);
    KOR_FUZZ_CHECK(got.size() <= text.size());
  }
  if (separators.empty()) expected = text.empty() ? std::vector<std::u16string>{} : std::vector{text};
  KOR_FUZZ_CHECK(got == expected && token.IsExhausted());
}

void CheckSearchTable(const std::u16string& search) {
  const KorOrbUrl url(KorUnicodeString(u"p://site/id?" + search));
  if (url.GetSearchPart().Units() != search) return;  // the URL reads the text otherwise
  std::map<std::u16string, std::u16string> expected;
  const std::vector<std::u16string> pairs = Pieces(search, u"&");
  for (const std::u16string& pair : pairs) {
    if (pair.empty()) continue;
    const std::size_t eq = pair.find(u'=');
    const std::u16string key = pair.substr(0, eq);
    expected.emplace(key, eq == std::u16string::npos ? u"" : pair.substr(eq + 1));
  }
  KorOrbUnicodeStringHashtable table;
  KOR_FUZZ_CHECK(url.GetSearchPartAsHashtable(table) == S_OK);
  for (const auto& [key, value] : expected) {
    KorUnicodeString got;
    KOR_FUZZ_CHECK(table.GetString(KorUnicodeString(key), got) == S_OK && got.Units() == value);
  }
  KorListValKorUnicodeString keys;
  table.Keys(keys);
  KOR_FUZZ_CHECK(keys.Size() == static_cast<int>(expected.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::u16string text = Units(in, in.ConsumeIntegralInRange(0, 64));
  const std::u16string separators = Units(in, in.ConsumeIntegralInRange(0, 3));
  CheckFixedSeparators(text, separators);
  CheckSearchTable(text);
  CheckVaryingSeparators(in, text);
  return 0;
}
