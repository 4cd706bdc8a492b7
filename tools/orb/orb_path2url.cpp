// orb path2url: the URLs of native paths (KorOrbUrlUtils::CreateUrlFromPath).
#include <cstdio>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbUrlUtils.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommands.h"
#include "tools/orb/OrbConversionCli.h"

namespace {

constexpr const char* kName = "path2url";

void PrintHelp() {
  std::printf(
      "usage: orb path2url [--json] [--protocol P] PATH...\n"
      "\n"
      "Shows the URL of each PATH, one per line. An existing path is first resolved to its real path.\n"
      "Recognised forms: /site/rest, \\\\server\\share\\rest, C:\\rest, ISTO:rest, UNC\\server\\rest and\n"
      "pel://server/rest (always a \"pel\" URL); the long-path prefix \\\\?\\ is removed first.\n"
      "A PATH of no recognised form is reported on standard error and the exit status is 1.\n"
      "\n"
      "Options:\n"
      "  --protocol P  the URLs' protocol (default \"file\")\n"
      "  --json        one JSON object per URL and line, with the members of 'orb url --json'\n"
      "  -h, --help    this help\n"
      "  --            ends the options (for a PATH that begins with '-')\n");
}

}  // namespace

int orb::RunPath2Url(const std::vector<std::string>& args) {
  cli::ParsedArgs parsed;
  int exit = cli::kExitOk;
  if (!cli::Begin(kName, args, {{"json", false}, {"protocol", true}}, PrintHelp, parsed, exit)) return exit;
  if (parsed.operands.empty()) return cli::UsageError(kName, "missing PATH");
  const bool json = parsed.flags.count("json") != 0;
  const auto protocol = parsed.values.find("protocol");
  const KorUnicodeString protocolText(protocol == parsed.values.end() ? "file" : protocol->second);
  if (protocolText.IsEmpty()) return cli::UsageError(kName, "empty protocol");

  bool anyRefused = false;
  for (const std::string& path : parsed.operands) {
    KorOrbUrl url;
    const HRESULT hr = KorOrbUrlUtils::CreateUrlFromPath(KorUnicodeString(path), protocolText, url);
    if (FAILED(hr)) {
      conversion::Refused(kName, "CreateUrlFromPath", path, hr);
      anyRefused = true;
      continue;
    }
    const std::string line = json ? conversion::UrlJson(url) : url.ToUnicodeString().ConvertToChar();
    std::printf("%s\n", line.c_str());
  }
  return conversion::Finish(kName, anyRefused);
}
