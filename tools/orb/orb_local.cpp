// orb local: the path of a local file holding the content of a URL (RetrieveFileAccess).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbUrlArgs.h"

namespace orb_local {
namespace {

constexpr const char* kName = "local";

int Local(orb::lib::UrlCommand& cmd) {
  using namespace orb;
  if (!lib::StartUrls(kName, lib::UrlOperands::kSome, cmd)) return cmd.exit;
  return lib::ForEachUrl(kName, cmd.urls, [&](const lib::UrlArg& arg, std::size_t) {
    // A URL with file access only has its path converted: ask its site first whether the stream is there.
    HRESULT hr = KorOrbUrlAndStreamManager().QueryUrl(arg.url, nullptr);
    if (hr == S_FALSE) return KorHResultFromWin32(2);  // no such file
    if (FAILED(hr)) return hr;
    KorUnicodeString path;
    hr = KorOrbUrlUtils::RetrieveFileAccess(arg.url, path);
    if (FAILED(hr)) return hr;
    if (cmd.Json()) {
      cli::Json line = lib::UrlObject(arg.url);
      line["path"] = path.ConvertToChar();
      cli::PrintJson(line);
    } else {
      std::printf("%s\n", path.ConvertToChar().c_str());
    }
    return hr;
  });
}

}  // namespace
}  // namespace orb_local

orb::Run orb::AddLocal(CLI::App& orb) {
  using namespace orb_local;
  auto state = std::make_shared<lib::UrlCommand>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "the path of a local file holding a stream")
          .Usage("orb local [--json] URL...")
          .About("Prints, for each URL (or path), the path of a local file holding its content: the file itself for\n"
                 "URLs with file access, else a fresh copy in the temporary cache site \"TemporaryCacheFile\"\n"
                 "(a private folder under KorTemp, which the caller removes when done). A URL whose stream is\n"
                 "absent is a failure.");
  cmd.add_flag("--json", state->json, "one JSON object per URL and line: url, path");
  cmd.add_option("URL", state->words);
  return [state] { return Local(*state); };
}
