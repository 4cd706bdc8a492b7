// Fuzzes the text form of settings repository files (what a user or administrator may have edited or
// damaged by hand).
//
// The input is a file's text. Checked on every input:
// - every attribute read has a name the format can hold, a value only with a type the format can hold,
//   and a value or a lock;
// - the damaged-line count is consistent with the first damaged line, which lies within the text;
// - writing the attributes back and parsing that gives the same attributes and no damaged line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/sysbase0/KorSettingFile.h"

namespace {

int LineCount(std::string_view text) {
  int lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return text.empty() || text.back() == '\n' ? lines : lines + 1;
}

void CheckSame(const KorSettingTable& a, const KorSettingTable& b) {
  KOR_FUZZ_CHECK(a.size() == b.size());
  for (const auto& [name, x] : a) {
    auto it = b.find(name);
    KOR_FUZZ_CHECK(it != b.end());
    KOR_FUZZ_CHECK(it->second.type == x.type && it->second.value == x.value && it->second.locked == x.locked);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  KorSettingTable table;
  const KorSettingParseResult parsed = KorParseSettings(text, &table);
  KOR_FUZZ_CHECK(parsed.damagedLines >= 0);
  KOR_FUZZ_CHECK((parsed.damagedLines == 0) == (parsed.firstDamagedLine == 0));
  KOR_FUZZ_CHECK(parsed.firstDamagedLine <= LineCount(text));
  for (const auto& [name, a] : table) {
    KOR_FUZZ_CHECK(KorIsSettingName(name));
    KOR_FUZZ_CHECK(a.value.has_value() || a.locked);
    KOR_FUZZ_CHECK(a.value.has_value() == !a.type.empty());
    KOR_FUZZ_CHECK(!a.value || KorIsSettingName(a.type));
  }
  KorSettingTable back;
  const KorSettingParseResult again = KorParseSettings(KorFormatSettings("fuzz", table), &back);
  KOR_FUZZ_CHECK(again.damagedLines == 0);
  CheckSame(table, back);
  return 0;
}
