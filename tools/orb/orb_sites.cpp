// orb sites: the registered vault sites with their index, name, component, version and URL prefixes.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbPLMAndVaultSiteManager.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "platform/KorArk/KorListValKorUnicodeString.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbJson.h"
#include "tools/orb/OrbLibrary.h"

namespace orb_sites {
namespace {

// Lists the vault sites known to the registry, as an aligned table or as one JSON object per line.
// Sites works in two passes: it first gathers the data of each site into Site records, then prints
// them. AddSites only binds the --json flag to a shared bool that the returned closure reads after
// parsing.
constexpr const char* kName = "sites";

struct Site {
  int index = 0;
  KorUnicodeString name, component, version;
  std::vector<std::string> prefixes;
  std::string endpoint;  // of a site that stores elsewhere (property "S3.Endpoint"), or empty
};

int Sites(bool json) {
  using namespace orb;
  lib::Start();
  KorOrbPLMAndVaultSiteManager registry;
  KorListValKorUnicodeString names;
  HRESULT hr = registry.GetRegisteredVaultSites(names);
  if (FAILED(hr)) return lib::Failure(kName, "the registry", hr);
  // Sites are collected before anything is printed, so a failure in the loop below returns without
  // leaving half a table or some of the JSON lines on standard output.
  std::vector<Site> sites;
  // The library's lists count from 1, so the loop runs up to and including Size(); the prefix loop
  // below does the same.
  for (int i = 1; i <= names.Size(); ++i) {
    Site site;
    // A name for which the registry gives no index is skipped, not treated as an error. The index
    // found here is the key for the three lookups that follow.
    if (registry.FindIndexOfVaultSiteFromName(names[i], site.index) != S_OK) continue;
    hr = registry.GetVaultSiteInformations(site.index, site.name, site.component, site.version);
    if (FAILED(hr))
      return lib::Failure(kName, names[i].ConvertToChar(), hr);
    // This list holds pointers to URL objects. Their texts are copied into site.prefixes before
    // RemoveAll is called with FreeMemory, so the Site record does not depend on those objects;
    // keep that order.
    KorListPtrKorOrbUrl prefixes;
    KorOrbUrlAndStreamManager().GetVaultSiteUrlPrefixes(site.index, prefixes, nullptr);
    for (int p = 1; p <= prefixes.Size(); ++p) {
      if (prefixes[p] != nullptr) site.prefixes.push_back(lib::Text(*prefixes[p]));
    }
    prefixes.RemoveAll(KorCollec::FreeMemory);
    KorUnicodeString endpoint;
    // Any result but S_OK leaves site.endpoint empty, which the printing pass takes to mean that
    // there is no endpoint to show.
    if (registry.GetVaultSiteProperty(site.index, KorUnicodeString("S3.Endpoint"), endpoint) == S_OK)
      site.endpoint = endpoint.ConvertToChar();
    sites.push_back(site);
  }
  // The widths here must match those of the row format below, or the columns no longer line up.
  // JSON output gets no header, so that each of its lines is an object.
  if (!json) std::printf("%-5s %-20s %-38s %-8s %s\n", "INDEX", "NAME", "COMPONENT", "VERSION", "PREFIXES");
  for (const Site& site : sites) {
    std::string list;
    // The separator goes in front of each prefix but the first: two prefixes A and B give "A B".
    for (const std::string& prefix : site.prefixes) list += (list.empty() ? "" : " ") + prefix;
    if (json) {
      cli::Json object{{"index", site.index},
                       {"name", site.name.ConvertToChar()},
                       {"component", site.component.ConvertToChar()},
                       {"version", site.version.ConvertToChar()},
                       {"prefixes", site.prefixes}};
      // The endpoint member is left out when empty, so readers of the JSON must treat it as
      // optional.
      if (!site.endpoint.empty()) object["endpoint"] = site.endpoint;
      cli::PrintJson(object);
    } else {
      if (!site.endpoint.empty()) list += " (endpoint " + site.endpoint + ")";
      std::printf("%-5d %-20s %-38s %-8s %s\n", site.index, site.name.ConvertToChar().c_str(),
                  site.component.ConvertToChar().c_str(), site.version.ConvertToChar().c_str(),
                  list.empty() ? "(none)" : list.c_str());
    }
  }
  return cli::kExitOk;
}

}  // namespace
}  // namespace orb_sites

orb::Run orb::AddSites(CLI::App& orb) {
  using namespace orb_sites;
  // The bool lives on the heap because the parser writes to it and the closure reads it after this
  // function has returned.
  auto json = std::make_shared<bool>(false);
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "list the registered vault sites")
          .Usage("orb sites [--json]")
          .About("Lists the registered vault sites: registry index, site name, component name, component version\n"
                 "and the URL prefixes the site takes charge of (a URL goes to the site of its longest prefix); a site\n"
                 "that stores elsewhere (S3) also shows its endpoint.");
  cmd.add_flag("--json", *json, "one JSON object per site and line: index, name, component, version, prefixes (and endpoint)");
  return [json] { return Sites(*json); };
}
