// orb local: the path of a local file holding the content of a URL (RetrieveFileAccess).
#include <cstdio>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbUrlUtils.h"
#include "tools/orb/OrbCommands.h"
#include "tools/orb/OrbUrlArgs.h"

namespace {

constexpr const char* kName = "local";

void PrintHelp() {
  std::printf(
      "usage: orb local [--json] URL...\n"
      "\n"
      "Prints, for each URL (or path), the path of a local file holding its content: the file itself for\n"
      "URLs with file access, else a fresh copy in the temporary cache site \"TemporaryCacheFile\"\n"
      "(a private folder under KorTemp, which the caller removes when done).\n"
      "\n"
      "Options:\n"
      "  --json      one JSON object per URL and line: url, path\n"
      "  -h, --help  this help\n");
}

}  // namespace

namespace orb {

int RunLocal(const std::vector<std::string>& args) {
  lib::UrlCommand cmd;
  if (!lib::BeginUrlCommand(kName, args, {{"json", false}}, PrintHelp, lib::UrlOperands::kSome, cmd))
    return cmd.exit;
  return lib::ForEachUrl(kName, "RetrieveFileAccess", cmd.urls, [&](const lib::UrlArg& arg, std::size_t) {
    KorUnicodeString path;
    const HRESULT hr = KorOrbUrlUtils::RetrieveFileAccess(arg.url, path);
    if (FAILED(hr)) return hr;
    if (cmd.Json()) {
      lib::PrintLine(lib::UrlObject(arg.url).AddString("path", path));
    } else {
      std::printf("%s\n", path.ConvertToChar().c_str());
    }
    return hr;
  });
}

}  // namespace orb
