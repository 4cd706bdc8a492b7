/*
 * Parses catalog text into an id-to-text map and expands the markers in a message.
 * KorReadCatalogFile reads the whole file, then KorParseCatalogText feeds it line by line to
 * ParseCatalogLine. Formatting is a separate step that works on one text already looked up.
 */
#include "platform/sysbase0/KorErrorCatalog.h"

#include <string>

#include "platform/os/KorPosix.h"

namespace {

std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  std::size_t first = s.find_first_not_of(blanks);
  // substr would throw on npos, so all-blank input returns here.
  if (first == std::string_view::npos) return {};
  std::size_t last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

void ParseCatalogLine(std::string_view line, KorCatalogMessages& catalog) {
  std::string_view view = Trim(line);
  if (view.empty() || view.front() == '#') return;
  // Only the first '=' splits: "A = x=y" gives id "A" and text "x=y".
  std::size_t eq = view.find('=');
  if (eq == std::string_view::npos) return;
  std::string_view id = Trim(view.substr(0, eq));
  if (id.empty()) return;
  catalog.emplace(std::string(id), std::string(Trim(view.substr(eq + 1))));
}

}  // namespace

void KorParseCatalogText(std::string_view text, KorCatalogMessages& catalog) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    ParseCatalogLine(text.substr(0, end), catalog);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

bool KorReadCatalogFile(const std::string& path, KorCatalogMessages& catalog) {
  std::string text;
  if (!KorOs::ReadWholeFile(path.c_str(), text)) return false;
  KorParseCatalogText(text, catalog);
  return true;
}

KorUnicodeString KorFormatCatalogText(std::string_view text,
                                      const std::vector<KorUnicodeString>& parameters) {
  KorUnicodeString out;
  std::size_t copied = 0;
  // Stopping one short keeps text[i + 1] in range; a lone "%" at the end is copied by the last
  // append.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    char next = text[i + 1];
    bool percent = next == '%';
    bool parameter = next >= '1' && next <= '9' && static_cast<std::size_t>(next - '1') < parameters.size();
    if (!percent && !parameter) continue;
    out += KorUnicodeString(text.substr(copied, i - copied));
    out += percent ? KorUnicodeString("%") : parameters[static_cast<std::size_t>(next - '1')];
    copied = i + 2;
    // Skips the marker's second character, so "%%1" gives "%1" and not a parameter. Inserted
    // parameters are not scanned for markers.
    ++i;
  }
  out += KorUnicodeString(text.substr(copied));
  return out;
}
