/*
 * Cuts URLs and free text down to what a log line may show. KorOrbUrlForLog chooses by protocol
 * and hands addresses to KorOrbAddressForLog, which first cuts the query and fragment and then
 * takes out the user information. KorOrbTextWithoutQueries stands apart and scans text of any
 * shape one code unit at a time. Nothing is kept between calls.
 */
#include "OrbUtils/KorOrbLogSafeText.h"

#include <string>
#include <string_view>

namespace {

bool EndsQuery(char16_t c) {
  return c == u'"' || c == u'\'' || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'<' ||
         c == u'>';
}

// Whether `protocol` is `lower` (ASCII lower case) whatever its case.
bool IsProtocol(const KorUnicodeString& protocol, std::u16string_view lower) {
  const std::u16string& units = protocol.Units();
  if (units.size() != lower.size()) return false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t c = units[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

KorUnicodeString KorOrbUrlForLog(const KorOrbUrl& url) {
  const KorUnicodeString& protocol = url.GetProtocol();
  if (IsProtocol(protocol, u"pavo")) {
    // Head and identifier are cleaned separately because each has its own "://". In the joined
    // text only the first would be found, and the user information of the inner address would
    // stay.
    std::u16string head = protocol.Units();
    head += u"://";
    head += url.GetSite().Units();
    head += u"/";
    std::u16string text = KorOrbAddressForLog(KorUnicodeString(std::move(head))).Units();
    text += KorOrbAddressForLog(url.GetIdentifier()).Units();
    return KorUnicodeString(std::move(text));
  }
  if (IsProtocol(protocol, u"http") || IsProtocol(protocol, u"https"))
    return KorOrbAddressForLog(url.ToUnicodeString());
  return url.ToUnicodeString();
}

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
    // The character that ends a query is itself kept: "a?k=v b" gives "a b".
    if (inQuery && !EndsQuery(c)) continue;
    inQuery = c == u'?';
    if (inQuery) continue;
    // Tested only when one more character is due, so a text that fits exactly gets no "...".
    if (out.size() == limit) {
      out += u"...";
      break;
    }
    out += c;
  }
  return KorUnicodeString(std::move(out));
}
