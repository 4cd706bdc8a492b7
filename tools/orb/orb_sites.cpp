// orb sites: the registered vault sites with their index, name, component, version and URL prefixes.
#include <cstdio>
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbPLMAndVaultSiteManager.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "platform/KorArk/KorListValKorUnicodeString.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommands.h"
#include "tools/orb/OrbLibrary.h"

namespace {

constexpr const char* kName = "sites";

void PrintHelp() {
  std::printf(
      "usage: orb sites [--json]\n"
      "\n"
      "Lists the registered vault sites: registry index, site name, component name, component version\n"
      "and the URL prefixes the site takes charge of (a URL goes to the site of its longest prefix).\n"
      "\n"
      "Options:\n"
      "  --json      one JSON object per site and line: index, name, component, version, prefixes\n"
      "  -h, --help  this help\n");
}

struct Site {
  int index = 0;
  KorUnicodeString name, component, version;
  std::vector<std::string> prefixes;
};

}  // namespace

namespace orb {

int RunSites(const std::vector<std::string>& args) {
  cli::ParsedArgs parsed;
  int exit = cli::kExitOk;
  if (!cli::Begin(kName, args, {{"json", false}}, PrintHelp, parsed, exit)) return exit;
  if (!parsed.operands.empty()) return cli::UsageError(kName, "takes no operand");
  lib::Start();
  KorOrbPLMAndVaultSiteManager registry;
  KorListValKorUnicodeString names;
  HRESULT hr = registry.GetRegisteredVaultSites(names);
  if (FAILED(hr)) return lib::OperationFailure(kName, "GetRegisteredVaultSites", "", hr);
  std::vector<Site> sites;
  for (int i = 1; i <= names.Size(); ++i) {
    Site site;
    if (registry.FindIndexOfVaultSiteFromName(names[i], site.index) != S_OK) continue;
    hr = registry.GetVaultSiteInformations(site.index, site.name, site.component, site.version);
    if (FAILED(hr))
      return lib::OperationFailure(kName, "GetVaultSiteInformations", names[i].ConvertToChar(), hr);
    KorListPtrKorOrbUrl prefixes;
    KorOrbUrlAndStreamManager().GetVaultSiteUrlPrefixes(site.index, prefixes, nullptr);
    for (int p = 1; p <= prefixes.Size(); ++p) {
      if (prefixes[p] != nullptr) site.prefixes.push_back(lib::Text(*prefixes[p]));
    }
    prefixes.RemoveAll(KorCollec::FreeMemory);
    sites.push_back(site);
  }
  const bool json = parsed.flags.count("json") != 0;
  if (!json) std::printf("%-5s %-20s %-38s %-8s %s\n", "INDEX", "NAME", "COMPONENT", "VERSION", "PREFIXES");
  for (const Site& site : sites) {
    std::string list, jsonList;
    for (const std::string& prefix : site.prefixes) {
      list += (list.empty() ? "" : " ") + prefix;
      jsonList += (jsonList.empty() ? "" : ",") + cli::JsonQuote(std::string_view(prefix));
    }
    if (json) {
      cli::JsonObject object;
      object.AddNumber("index", static_cast<unsigned long long>(site.index))
          .AddString("name", site.name)
          .AddString("component", site.component)
          .AddString("version", site.version)
          .AddRaw("prefixes", "[" + jsonList + "]");
      std::printf("%s\n", object.Text().c_str());
    } else {
      std::printf("%-5d %-20s %-38s %-8s %s\n", site.index, site.name.ConvertToChar().c_str(),
                  site.component.ConvertToChar().c_str(), site.version.ConvertToChar().c_str(),
                  list.empty() ? "(none)" : list.c_str());
    }
  }
  return cli::kExitOk;
}

}  // namespace orb
