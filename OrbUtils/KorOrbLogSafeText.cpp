#include "OrbUtils/KorOrbLogSafeText.h"

#include <string>

namespace {

bool EndsQuery(char16_t c) {
  return c == u'"' || c == u'\'' || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'<' ||
         c == u'>';
}

}  // namespace

KorUnicodeString KorOrbAddressForLog(const KorUnicodeString& address) {
  const std::u16string& units = address.Units();
  const std::size_t end = units.find_first_of(u"?#");
  std::u16string head = units.substr(0, end);
  const std::size_t scheme = head.find(u"://");
  if (scheme != std::u16string::npos) {
    const std::size_t authority = scheme + 3;
    const std::size_t authorityEnd = head.find(u'/', authority);
    const std::size_t at =
        head.rfind(u'@', authorityEnd == std::u16string::npos ? head.size() : authorityEnd);
    if (at != std::u16string::npos && at >= authority) head.erase(authority, at + 1 - authority);
  }
  return KorUnicodeString(std::move(head));
}

KorUnicodeString KorOrbTextWithoutQueries(const KorUnicodeString& text, int maxChars) {
  const std::u16string& units = text.Units();
  const std::size_t limit = maxChars < 0 ? 0 : static_cast<std::size_t>(maxChars);
  std::u16string out;
  out.reserve(units.size() < limit ? units.size() : limit);
  bool inQuery = false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    if (inQuery && !EndsQuery(c)) continue;
    inQuery = c == u'?';
    if (inQuery) continue;
    if (out.size() == limit) {
      out += u"...";
      break;
    }
    out += c;
  }
  return KorUnicodeString(std::move(out));
}
