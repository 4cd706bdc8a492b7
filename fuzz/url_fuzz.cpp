// Fuzzes the URL parser: the input's bytes, taken in pairs, are the UTF-16 code units of a URL text.
// Checks that parsing, the text form and the search table hold their promises on any text:
// - the fields are pieces of the text and the separators never end up inside them;
// - a set URL that was not rewritten for remote fetch reads back to itself from its text form, and a
//   text in canonical form (with "/" after the site and no empty "?") is printed back unchanged;
// - a rewritten remote-fetch URL keeps the whole text as its identifier;
// - equality, order and hash agree for a URL and its copy.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "OrbUtils/KorOrbUrl.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Contains(const KorUnicodeString& s, char16_t c) {
  return s.Units().find(c) != std::u16string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string units;
  units.reserve(size / 2);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  const KorUnicodeString text{std::u16string(units)};
  const KorOrbUrl url(text);

  // Where the grammar puts the pieces, found independently of the parser.
  const std::size_t protocolEnd = units.find(u"://");
  const std::size_t siteEnd =
      protocolEnd == std::u16string::npos ? protocolEnd : units.find(u'/', protocolEnd + 3);
  const std::size_t question = siteEnd == std::u16string::npos ? siteEnd : units.find(u'?', siteEnd + 1);
  const std::u16string protocol = protocolEnd == std::u16string::npos ? u"" : units.substr(0, protocolEnd);
  const bool rewritten =
      (protocol == u"http" || protocol == u"https") && siteEnd != std::u16string::npos &&
      units.substr(protocolEnd + 3, siteEnd - protocolEnd - 3).find(u"pavo") != std::u16string::npos;

  KorUnicodeString printed;
  const HRESULT hr = url.ConvertToString(printed);
  Check(printed == url.ToUnicodeString());
  Check(url.IsSet() == (protocol.empty() ? 0 : 1));
  if (!url.IsSet()) {
    Check(hr == S_FALSE && printed == KorUnicodeString("fail"));
  } else {
    Check(hr == S_OK);
  }

  if (rewritten) {
    Check(url.GetProtocol() == KorUnicodeString("pavo"));
    Check(url.GetSite().IsEmpty());
    Check(url.GetIdentifier() == text);
  } else {
    Check(url.GetProtocol().Units() == protocol);
    Check(!Contains(url.GetSite(), u'/'));
    Check(!Contains(url.GetIdentifier(), u'?'));
    if (url.IsSet()) {
      const KorOrbUrl again(printed);
      Check(again == url && again.Compare(url) == 0 && again.Hash() == url.Hash());
      Check(again.GetSite() == url.GetSite() && again.GetSearchPart() == url.GetSearchPart());
      Check(again.ToUnicodeString() == printed);
      const bool canonical = siteEnd != std::u16string::npos && question != units.size() - 1;
      if (canonical) Check(printed == text);
    }
  }
  Check(url.GetSite().GetLengthInChar() + url.GetSearchPart().GetLengthInChar() <= text.GetLengthInChar());

  const KorOrbUrl copy(url);
  Check(copy == url && !(copy != url) && copy.Compare(url) == 0 && copy.Hash() == url.Hash());

  KorOrbUnicodeStringHashtable table;
  Check(url.GetSearchPartAsHashtable(table) == S_OK);
  KorListValKorUnicodeString keys;
  table.Keys(keys);
  for (int i = 1; i <= keys.Size(); ++i) {
    KorUnicodeString value;
    Check(table.GetString(keys[i], value) == S_OK);
    Check(!Contains(keys[i], u'&') && !Contains(keys[i], u'='));
    Check(!Contains(value, u'&'));
    Check(url.GetSearchPart().SearchSubString(keys[i]) >= 0);
  }
  return 0;
}
