#include "tools/orb/OrbConversionCli.h"

#include <cstdio>
#include <map>

#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "platform/KorArk/KorListValKorUnicodeString.h"
#include "tools/orb/OrbCli.h"

namespace orb::conversion {

std::string UrlJson(const KorOrbUrl& url) {
  KorOrbUnicodeStringHashtable search;
  url.GetSearchPartAsHashtable(search);
  KorListValKorUnicodeString keys;
  search.Keys(keys);
  std::map<KorUnicodeString, KorUnicodeString> sorted;
  for (int i = 1; i <= keys.Size(); ++i) search.GetString(keys[i], sorted[keys[i]]);
  cli::JsonObject table;
  for (const auto& [key, value] : sorted) table.AddString(key.ConvertToChar(), value);

  cli::JsonObject object;
  object.AddBool("set", url.IsSet() != 0)
      .AddString("protocol", url.GetProtocol())
      .AddString("site", url.GetSite())
      .AddString("identifier", url.GetIdentifier())
      .AddString("search", url.GetSearchPart())
      .AddString("text", url.ToUnicodeString())
      .AddNumber("hash", url.Hash())
      .AddRaw("table", table.Text());
  return object.Text();
}

int Refused(const std::string& command, const char* operation, const std::string& subject, HRESULT hr) {
  const char* name = KorResultName(hr);
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned int>(hr));
  return cli::Failure(command, std::string(operation) + " refused '" + subject +
                                   "': " + (name != nullptr ? name : "failure") + " (" + code + ")");
}

int Finish(const std::string& command, bool anyRefused) {
  if (std::fflush(stdout) != 0) return cli::Failure(command, "cannot write the output");
  return anyRefused ? cli::kExitFailure : cli::kExitOk;
}

}  // namespace orb::conversion
