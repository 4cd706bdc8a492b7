// orb rm: releases the streams of URLs (ReleaseURL; the file site deletes the file).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbUrlArgs.h"

namespace {

constexpr const char* kName = "rm";

int Rm(orb::lib::UrlCommand& cmd) {
  using namespace orb;
  if (!lib::StartUrls(kName, lib::UrlOperands::kSome, cmd)) return cmd.exit;
  return lib::ForEachUrl(kName, "ReleaseURL", cmd.urls, [](const lib::UrlArg& arg, std::size_t) {
    const HRESULT hr = KorOrbUrlAndStreamManager().ReleaseURL(arg.url, nullptr);
    if (hr == S_FALSE) std::fprintf(stderr, "orb rm: %s: nothing to remove\n", lib::Text(arg.url).c_str());
    return hr;
  });
}

}  // namespace

orb::Run orb::AddRm(CLI::App& orb) {
  auto state = std::make_shared<lib::UrlCommand>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "release streams (delete local files)")
          .Usage("orb rm URL...")
          .About("Releases each URL (or path) with its vault site; the local-file sites delete the file (never a\n"
                 "folder). A URL whose stream is already absent is reported on standard error and is no failure.");
  cmd.add_option("URL", state->words);
  return [state] { return Rm(*state); };
}
