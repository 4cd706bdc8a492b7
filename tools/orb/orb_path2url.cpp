// orb path2url: the URLs of native paths (KorOrbUrlUtils::CreateUrlFromPath).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbUrlUtils.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbConversionCli.h"

namespace orb_path2url {
namespace {

// Converts each path on its own and prints its URL at once, so the output keeps the order of the
// arguments. Path2Url asks KorOrbUrlUtils first and builds a URL itself only when that fails and
// IsUnderRoot accepts the path. A path that still fails is reported and remembered in a flag,
// which goes to Finish for the exit status.
constexpr const char* kName = "path2url";

// "/name": a path directly under "/".
bool IsUnderRoot(const std::string& path) {
  // The size test rules out "/" alone, and the search starts at index 1 to pass over the leading
  // slash: "/data" is accepted, "/data/x" and "/data\x" are not.
  return path.size() > 1 && path[0] == '/' && path.find_first_of("/\\", 1) == std::string::npos;
}

struct Options {
  std::vector<std::string> words;
  bool json = false;
  std::string protocol = "file";
};

int Path2Url(const Options& options) {
  using namespace orb;
  if (options.words.empty()) return cli::UsageError(kName, "missing PATH");
  const KorUnicodeString protocol(options.protocol);
  // The default is "file", so this is reached only by an explicitly empty --protocol; it stops the
  // command before any path is converted.
  if (protocol.IsEmpty()) return cli::UsageError(kName, "empty protocol");
  bool anyRefused = false;
  for (const std::string& path : options.words) {
    KorOrbUrl url;
    HRESULT hr = KorOrbUrlUtils::CreateUrlFromPath(KorUnicodeString(path), protocol, url);
    if (FAILED(hr) && IsUnderRoot(path)) {  // no first folder for a site: the empty-site form
      // With the default protocol, "/data" becomes protocol "file", an empty site and the
      // identifier "data", as substr(1) drops the slash.
      url = KorOrbUrl(KorArkKeyString(options.protocol.c_str()), KorArkKeyString(""), KorUnicodeString(path.substr(1)));
      // Clears the failure of CreateUrlFromPath; without this the check below would refuse the URL
      // just built.
      hr = S_OK;
    }
    if (FAILED(hr)) {
      conversion::Refused(kName, "CreateUrlFromPath", path, hr);
      // One refused path does not end the run: the paths after it are still converted and printed.
      anyRefused = true;
      continue;
    }
    if (options.json) {
      cli::PrintJson(conversion::UrlJson(url));
    } else {
      std::printf("%s\n", url.ToUnicodeString().ConvertToChar().c_str());
    }
  }
  return conversion::Finish(kName, anyRefused);
}

}  // namespace
}  // namespace orb_path2url

orb::Run orb::AddPath2Url(CLI::App& orb) {
  using namespace orb_path2url;
  auto options = std::make_shared<Options>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "show the URLs of native paths")
          .Usage("orb path2url [--json] [--protocol P] PATH...")
          .About("Shows the URL of each PATH, one per line. An existing path is first resolved to its real path.\n"
                 "Recognised forms: /site/rest, \\\\server\\share\\rest, C:\\rest, ISTO:rest, UNC\\server\\rest and\n"
                 "pel://server/rest (always a \"pel\" URL); the long-path prefix \\\\?\\ is removed first.\n"
                 "A path directly under \"/\", /NAME, has no site: its URL is file:///NAME. A PATH of no recognised\n"
                 "form is reported on standard error and the exit status is 1.");
  cmd.add_option("--protocol", options->protocol, "the URLs' protocol (default \"file\")")->type_name("P");
  cmd.add_flag("--json", options->json, "one JSON object per URL and line, with the members of 'orb url --json'");
  cmd.add_option("PATH", options->words);
  return [options] { return Path2Url(*options); };
}
