// orb put: replaces the stream of a URL with standard input.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbLibrary.h"
#include "tools/orb/OrbStdStreams.h"
#include "tools/orb/OrbUrlArgs.h"

namespace orb_put {
namespace {

// Copies standard input to a single target and turns the outcome into an exit status. StartUrls
// prepares the operand, and its local mark then picks the way: a standard stream or path is opened
// and written through a descriptor, while other URLs go through CopyFdToUrl. Both ways leave a
// CopyResult, so errors are handled in one place.
constexpr const char* kName = "put";

int Put(orb::lib::UrlCommand& cmd) {
  using namespace orb;
  if (!lib::StartUrls(kName, lib::UrlOperands::kOne, cmd, lib::StdStreams::kYes)) return cmd.exit;
  const lib::UrlArg& target = cmd.urls[0];
  if (!target.ok) return cmd.exit;
  lib::CopyResult result;
  if (target.local) {
    lib::StdStream out;
    const HRESULT hr = out.Open(target.word, true);
    // A failed open is stored with sourceFailed false, so that the report below names the target
    // and not standard input.
    result = FAILED(hr) ? lib::CopyResult{hr, false} : lib::CopyFdToFd(STDIN_FILENO, out.Fd());
  } else {
    result = lib::CopyFdToUrl(STDIN_FILENO, target.url);
  }
  if (SUCCEEDED(result.hr)) return cli::kExitOk;
  // Either end of the copy can fail, and this flag decides which one the message names.
  if (result.sourceFailed) return lib::Failure(kName, "standard input", result.hr);
  // A local target is reported by its word alone, with no URL passed along.
  return lib::Failure(kName, target.word, result.hr, target.local ? nullptr : &target.url);
}

}  // namespace
}  // namespace orb_put

orb::Run orb::AddPut(CLI::App& orb) {
  using namespace orb_put;
  auto state = std::make_shared<lib::UrlCommand>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "replace a stream with standard input")
          .Usage("orb put URL < DATA")
          .About("Replaces the stream of URL (or path) with the bytes of standard input; a local file is made when\n"
                 "missing (its folder must exist). '-' as URL is standard output, and a pipe or device is written\n"
                 "in order.");
  cmd.add_option("URL", state->words);
  return [state] { return Put(*state); };
}
