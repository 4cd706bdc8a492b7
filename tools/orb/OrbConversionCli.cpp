/*
 * Renders a parsed URL as a JSON object and turns a refused conversion into one error line with
 * its exit code. Nothing is kept between calls: the subcommands call UrlJson for each result,
 * Refused for each failure, and Finish once with whether anything was refused.
 */
#include "tools/orb/OrbConversionCli.h"

#include <cstdio>
#include <map>

#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "platform/KorArk/KorListValKorUnicodeString.h"
#include "tools/orb/OrbCli.h"

namespace orb::conversion {

cli::Json UrlJson(const KorOrbUrl& url) {
  KorOrbUnicodeStringHashtable search;
  url.GetSearchPartAsHashtable(search);
  KorListValKorUnicodeString keys;
  search.Keys(keys);
  std::map<KorUnicodeString, KorUnicodeString> sorted;
  // The key list counts from 1, hence the loop bounds. Going through std::map sorts the pairs,
  // because cli::Json keeps members in the order they are added and would otherwise show the
  // hashtable's order.
  for (int i = 1; i <= keys.Size(); ++i) search.GetString(keys[i], sorted[keys[i]]);
  cli::Json table = cli::Json::object();
  for (const auto& [key, value] : sorted) table[key.ConvertToChar()] = value.ConvertToChar();
  return cli::Json{{"set", url.IsSet() != 0},
                   {"protocol", url.GetProtocol().ConvertToChar()},
                   {"site", url.GetSite().ConvertToChar()},
                   {"identifier", url.GetIdentifier().ConvertToChar()},
                   {"search", url.GetSearchPart().ConvertToChar()},
                   {"text", url.ToUnicodeString().ConvertToChar()},
                   {"hash", url.Hash()},
                   {"table", table}};
}

int Refused(const std::string& command, const char* operation, const std::string& subject, HRESULT hr) {
  const char* name = KorResultName(hr);
  // "0x" and eight digits take 10 characters plus the terminator, so 16 is enough.
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned int>(hr));
  return cli::Failure(command, std::string(operation) + " refused '" + subject +
                                   "': " + (name != nullptr ? name : "failure") + " (" + code + ")");
}

int Finish(const std::string&, bool anyRefused) {
  return anyRefused ? cli::kExitFailure : cli::kExitOk;  // a failed write is the tool's (orb_main.cpp)
}

}  // namespace orb::conversion
