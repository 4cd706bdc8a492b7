// orb url2path: the native paths of URLs (KorOrbUrlUtils::FromUrlToNativeFilePath).
#include <cstdio>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbUrlUtils.h"
#include "platform/sysbase0/KorFileServices.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommands.h"
#include "tools/orb/OrbConversionCli.h"

namespace {

constexpr const char* kName = "url2path";

void PrintHelp() {
  std::printf(
      "usage: orb url2path [--json] [--os 0|1] URL...\n"
      "\n"
      "Shows the native path of each URL, one per line: /site/identifier?search for --os 0 (the form of\n"
      "this system, the default), site\\identifier%%3fsearch or \\\\server\\identifier%%3fsearch for --os "
      "1.\n"
      "A \"PW\" URL gives the path of its stream's file and an \"AW\" URL the path of a local copy, both\n"
      "through the registered vault sites. A text that is no URL, or a URL that cannot be converted, is\n"
      "reported on standard error and the exit status is 1.\n"
      "\n"
      "Options:\n"
      "  --os 0|1    the form of the paths\n"
      "  --json      one JSON object per URL and line: {\"url\": URL text, \"path\": path}\n"
      "  -h, --help  this help\n"
      "  --          ends the options (for a URL that begins with '-')\n");
}

}  // namespace

int orb::RunUrl2Path(const std::vector<std::string>& args) {
  cli::ParsedArgs parsed;
  int exit = cli::kExitOk;
  if (!cli::Begin(kName, args, {{"json", false}, {"os", true}}, PrintHelp, parsed, exit)) return exit;
  if (parsed.operands.empty()) return cli::UsageError(kName, "missing URL");
  unsigned short os = KorGetOperatingSystem();
  if (const auto given = parsed.values.find("os"); given != parsed.values.end()) {
    if (given->second != "0" && given->second != "1") return cli::UsageError(kName, "--os takes 0 or 1");
    os = given->second == "0" ? 0 : 1;
  }
  const bool json = parsed.flags.count("json") != 0;

  bool anyRefused = false;
  for (const std::string& text : parsed.operands) {
    const KorOrbUrl url{KorUnicodeString(text)};
    if (!url.IsSet()) {
      cli::Failure(kName, "'" + text + "' is not a URL");
      anyRefused = true;
      continue;
    }
    KorUnicodeString path;
    const HRESULT hr = KorOrbUrlUtils::FromUrlToNativeFilePath(url, path, os);
    if (FAILED(hr)) {
      conversion::Refused(kName, "FromUrlToNativeFilePath", text, hr);
      anyRefused = true;
      continue;
    }
    const std::string line =
        json ? cli::JsonObject().AddString("url", url.ToUnicodeString()).AddString("path", path).Text()
             : path.ConvertToChar();
    std::printf("%s\n", line.c_str());
  }
  return conversion::Finish(kName, anyRefused);
}
