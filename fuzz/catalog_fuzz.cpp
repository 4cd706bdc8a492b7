// Fuzzes the message catalog text: parsing a catalog file's text and putting parameters into a message.
//
// The input is a catalog text. Checked on every input:
// - every message has a non-empty id without "=", line breaks or surrounding blanks and not starting
//   with "#", and a text without line breaks or surrounding blanks;
// - every line of the form "ID = text" with a non-empty id gives a message of that id, holding the text
//   of the first such line;
// - writing the messages back as "ID = text" lines and parsing that gives the same messages;
// - for each message text, formatting with parameters gives the text formatted without parameters
//   once each inserted parameter is turned back into its "%n" marker.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/sysbase0/KorErrorCatalog.h"

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

bool IsBlank(char c) {
  return kBlanks.find(c) != std::string_view::npos;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

void CheckMessageShape(const std::string& id, const std::string& text) {
  KOR_FUZZ_CHECK(!id.empty() && id.front() != '#' && !IsBlank(id.front()) && !IsBlank(id.back()));
  KOR_FUZZ_CHECK(id.find('=') == std::string::npos && id.find('\n') == std::string::npos);
  KOR_FUZZ_CHECK(text.find('\n') == std::string::npos);
  KOR_FUZZ_CHECK(text.empty() || (!IsBlank(text.front()) && !IsBlank(text.back())));
}

// Each "ID = text" line gives its message; the first line of an id wins.
void CheckLinesGiveMessages(std::string_view input, const KorCatalogMessages& catalog) {
  KorCatalogMessages seen;
  std::size_t start = 0;
  while (start <= input.size()) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    const std::string_view line = Trim(input.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || Trim(line.substr(0, eq)).empty()) continue;
    const std::string id(Trim(line.substr(0, eq)));
    if (seen.count(id) != 0) continue;
    seen.emplace(id, "");
    const auto found = catalog.find(id);
    KOR_FUZZ_CHECK(found != catalog.end() && found->second == Trim(line.substr(eq + 1)));
  }
  KOR_FUZZ_CHECK(seen.size() == catalog.size());
}

// Formatting with parameters "\x01" n gives, once those are turned back into "%n", the formatting
// without parameters.
void CheckFormat(const std::string& text) {
  std::string plain = text;
  for (char& c : plain) {
    if (c == '\x01') c = '?';
  }
  std::vector<KorUnicodeString> parameters;
  for (char n = '1'; n <= '9'; ++n) parameters.push_back(KorUnicodeString(std::string{'\x01', n}));
  const std::u16string with = KorFormatCatalogText(plain, parameters).Units();
  const std::u16string without = KorFormatCatalogText(plain, {}).Units();
  std::u16string restored;
  for (std::size_t i = 0; i < with.size(); ++i) {
    if (with[i] == u'\x01') {
      restored += u'%';
      continue;
    }
    restored += with[i];
  }
  KOR_FUZZ_CHECK(restored == without);
  // Without parameters only "%%" changes: no "%%" left means the text is kept as it is.
  if (plain.find("%%") == std::string::npos) KOR_FUZZ_CHECK(without == KorUnicodeString(plain).Units());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  KorCatalogMessages catalog;
  KorParseCatalogText(input, catalog);
  for (const auto& [id, text] : catalog) CheckMessageShape(id, text);
  CheckLinesGiveMessages(input, catalog);

  std::string written;
  for (const auto& [id, text] : catalog) written += id + " = " + text + "\n";
  KorCatalogMessages again;
  KorParseCatalogText(written, again);
  KOR_FUZZ_CHECK(again == catalog);

  // Parsing adds to what is there and keeps existing texts.
  KorCatalogMessages twice = catalog;
  KorParseCatalogText(input, twice);
  KOR_FUZZ_CHECK(twice == catalog);

  for (const auto& [id, text] : catalog) CheckFormat(text);
  CheckFormat(std::string(input));
  return 0;
}
