// orb rm: releases the streams of URLs (ReleaseURL; the file site deletes the file).
#include <cstdio>
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "tools/orb/OrbCommands.h"
#include "tools/orb/OrbUrlArgs.h"

namespace {

constexpr const char* kName = "rm";

void PrintHelp() {
  std::printf(
      "usage: orb rm URL...\n"
      "\n"
      "Releases each URL (or path) with its vault site; the local-file sites delete the file (never a\n"
      "folder). A URL whose stream is already absent is reported on standard error and is no failure.\n"
      "\n"
      "Options:\n"
      "  -h, --help  this help\n");
}

}  // namespace

namespace orb {

int RunRm(const std::vector<std::string>& args) {
  lib::UrlCommand cmd;
  if (!lib::BeginUrlCommand(kName, args, {}, PrintHelp, lib::UrlOperands::kSome, cmd)) return cmd.exit;
  return lib::ForEachUrl(kName, "ReleaseURL", cmd.urls, [](const lib::UrlArg& arg, std::size_t) {
    const HRESULT hr = KorOrbUrlAndStreamManager().ReleaseURL(arg.url, nullptr);
    if (hr == S_FALSE) std::fprintf(stderr, "orb rm: %s: nothing to remove\n", lib::Text(arg.url).c_str());
    return hr;
  });
}

}  // namespace orb
