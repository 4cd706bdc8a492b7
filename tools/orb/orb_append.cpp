// orb append: appends standard input to the stream of a URL (AppendBufferInUrl).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommands.h"
#include "tools/orb/OrbLibrary.h"
#include "tools/orb/OrbUrlArgs.h"

namespace {

constexpr const char* kName = "append";
constexpr std::size_t kChunk = 4u << 20;

void PrintHelp() {
  std::printf(
      "usage: orb append URL < DATA\n"
      "\n"
      "Appends the bytes of standard input at the end of the stream of URL (or path), in blocks of 4 MiB;\n"
      "a local file is made when missing. Only URLs with file access are accepted (\"file\",\n"
      "\"FileNoCache\", ...). A failed append releases the URL, as the library does.\n"
      "\n"
      "Options:\n"
      "  -h, --help  this help\n");
}

}  // namespace

namespace orb {

int RunAppend(const std::vector<std::string>& args) {
  lib::UrlCommand cmd;
  if (!lib::BeginUrlCommand(kName, args, {}, PrintHelp, lib::UrlOperands::kOne, cmd)) return cmd.exit;
  const KorOrbUrl& url = cmd.urls[0].url;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  bool first = true;
  for (;;) {
    const ssize_t got = cli::ReadInput(buffer.get(), kChunk);
    if (got < 0) return cli::Failure(kName, "read from standard input failed");
    if (got == 0 && !first) break;
    first = false;
    const HRESULT hr =
        KorOrbUrlAndStreamManager().AppendBufferInUrl(url, buffer.get(), static_cast<unsigned int>(got));
    if (FAILED(hr)) return lib::OperationFailure(kName, "AppendBufferInUrl", lib::Text(url), hr);
    if (got == 0) break;
  }
  return cli::kExitOk;
}

}  // namespace orb
