// orb rm: releases the streams of URLs (ReleaseURL; the file site deletes the file).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbUrlArgs.h"

namespace orb_rm {
namespace {

// Releases the streams of one or more URLs through their vault sites. AddRm binds the options to a
// shared State and hands back a closure; Rm then passes a per-URL callback to ForEachUrl, which
// receives each URL's HRESULT as the callback's return value.
constexpr const char* kName = "rm";

struct State : orb::lib::UrlCommand {
  bool force = false;
};

int Rm(State& cmd) {
  using namespace orb;
  if (!lib::StartUrls(kName, lib::UrlOperands::kSome, cmd)) return cmd.exit;
  return lib::ForEachUrl(kName, cmd.urls, [&](const lib::UrlArg& arg, std::size_t) {
    const HRESULT hr = KorOrbUrlAndStreamManager().ReleaseURL(arg.url, nullptr);
    // S_FALSE counts as success in an HRESULT, so without this mapping an absent stream would not
    // be reported as a failure. With -f the S_FALSE is passed on unchanged; real failures are
    // returned in both cases.
    if (hr == S_FALSE && !cmd.force) return KorHResultFromWin32(2);  // nothing was there: no such file
    return hr;
  });
}

}  // namespace
}  // namespace orb_rm

orb::Run orb::AddRm(CLI::App& orb) {
  using namespace orb_rm;
  auto state = std::make_shared<State>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "release streams (delete local files)")
          .Usage("orb rm [-f] URL...")
          .About("Releases each URL (or path) with its vault site; the local-file sites delete the file (never a\n"
                 "folder; a symbolic link is removed, not what it points to). A URL whose stream is absent is a\n"
                 "failure (\"no such file or folder\"), unless -f is given.");
  cmd.add_flag("-f,--force", state->force, "ignore URLs whose stream is absent");
  cmd.add_option("URL", state->words);
  return [state] { return Rm(*state); };
}
