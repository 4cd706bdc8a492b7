// orb cat: writes the streams of URLs, standard input or pipes to standard output.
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

namespace orb_cat {
namespace {

// Copies each operand in turn to standard output and sorts failures by side. CatOne picks the copy
// for a URL or a local stream; Cat goes on after a source that fails, but stops when the output
// itself fails.
constexpr const char* kName = "cat";

orb::lib::CopyResult CatOne(const orb::lib::UrlArg& arg) {
  if (!arg.local) return orb::lib::CopyUrlToFd(arg.url, STDOUT_FILENO);
  orb::lib::StdStream in;
  const HRESULT hr = in.Open(arg.word, false);
  // Marks a failed open as the source's fault, so Cat reports this operand and takes the next one.
  if (FAILED(hr)) return {hr, true};
  return orb::lib::CopyFdToFd(in.Fd(), STDOUT_FILENO);
}

int Cat(orb::lib::UrlCommand& cmd) {
  using namespace orb;
  if (!lib::StartUrls(kName, lib::UrlOperands::kSome, cmd, lib::StdStreams::kYes)) return cmd.exit;
  for (const lib::UrlArg& arg : cmd.urls) {
    // StartUrls has already written this operand's error line and set the exit code.
    if (!arg.ok) continue;
    const lib::CopyResult result = CatOne(arg);
    if (SUCCEEDED(result.hr)) continue;
    if (!result.sourceFailed) return lib::Failure(kName, "write error", result.hr);  // no use going on
    // A local operand has no URL set, so none is passed on for the error line.
    cmd.exit = lib::Failure(kName, arg.word, result.hr, arg.local ? nullptr : &arg.url);
  }
  return cmd.exit;
}

}  // namespace
}  // namespace orb_cat

orb::Run orb::AddCat(CLI::App& orb) {
  using namespace orb_cat;
  auto state = std::make_shared<lib::UrlCommand>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "write streams to standard output")
          .Usage("orb cat URL...")
          .About("Writes the stream of each URL (or path) to standard output, one after the other. '-' is\n"
                 "standard input; a pipe, such as <(command), or a device is read to its end.");
  cmd.add_option("URL", state->words);
  return [state] { return Cat(*state); };
}
