// orb size: the size in bytes of the streams of URLs.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbStreamConsumer/OrbStreamInfo.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbUrlArgs.h"

namespace orb_size {
namespace {

// Prints the byte count of the stream behind each URL. ShowSizes gives ForEachUrl a callback that
// measures one URL, prints its line and returns an HRESULT; the state it reads is filled by the
// options that AddSize binds.
constexpr const char* kName = "size";

int ShowSizes(orb::lib::UrlCommand& cmd) {
  using namespace orb;
  if (!lib::StartUrls(kName, lib::UrlOperands::kSome, cmd)) return cmd.exit;
  return lib::ForEachUrl(kName, cmd.urls, [&](const lib::UrlArg& arg, std::size_t) {
    const orb::Result<std::uint64_t> size = orb::Size(arg.url);
    // Only a failed measurement leads to the second question, QueryUrl. If that answers S_FALSE,
    // the error becomes "no such file"; otherwise the original code is kept.
    HRESULT hr = size ? S_OK : size.error().code();
    // The sizes say only that one is missing: a stream that is not there is named so.
    if (FAILED(hr) && KorOrbUrlAndStreamManager().QueryUrl(arg.url, nullptr) == S_FALSE) hr = KorHResultFromWin32(2);
    if (FAILED(hr)) return hr;
    // Reading the value is valid only after the check above: hr is a success here only if size
    // holds a value.
    const std::uint64_t bytes = *size;
    if (cmd.Json()) {
      cli::Json line = lib::UrlObject(arg.url);
      line["bytes"] = bytes;
      cli::PrintJson(line);
    } else {
      // The cast makes the argument match %llu on platforms where std::uint64_t is unsigned long.
      std::printf("%llu  %s\n", static_cast<unsigned long long>(bytes), arg.word.c_str());
    }
    return hr;
  });
}

}  // namespace
}  // namespace orb_size

orb::Run orb::AddSize(CLI::App& orb) {
  using namespace orb_size;
  auto state = std::make_shared<lib::UrlCommand>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "show the sizes of streams")
          .Usage("orb size [--json] URL...")
          .About("Prints the size in bytes of the stream of each URL (or path), as the URL's vault site measures it:\n"
                 "\"BYTES  URL\" per line.");
  cmd.add_flag("--json", state->json, "one JSON object per URL and line: url, bytes");
  cmd.add_option("URL", state->words);
  return [state] { return ShowSizes(*state); };
}
