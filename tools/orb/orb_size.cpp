// orb size: the size in bytes of the streams of URLs.
#include <cstdio>
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorOrbStreamSizes.h"
#include "tools/orb/OrbCommands.h"
#include "tools/orb/OrbUrlArgs.h"

namespace {

constexpr const char* kName = "size";

void PrintHelp() {
  std::printf(
      "usage: orb size [--json] URL...\n"
      "\n"
      "Prints the size in bytes of the stream of each URL (or path), as the URL's vault site measures it:\n"
      "\"BYTES  URL\" per line.\n"
      "\n"
      "Options:\n"
      "  --json      one JSON object per URL and line: url, bytes\n"
      "  -h, --help  this help\n");
}

}  // namespace

namespace orb {

int RunSize(const std::vector<std::string>& args) {
  lib::UrlCommand cmd;
  if (!lib::BeginUrlCommand(kName, args, {{"json", false}}, PrintHelp, lib::UrlOperands::kSome, cmd))
    return cmd.exit;
  return lib::ForEachUrl(kName, "GetSizeOfStreams", cmd.urls, [&](const lib::UrlArg& arg, std::size_t) {
    KorArkArray<KorOrbUrl> one{arg.url};
    KorOrbStreamSizes sizes;
    std::int64_t bytes = 0;
    HRESULT hr = KorOrbUrlAndStreamManager().GetSizeOfStreams(one, sizes, nullptr);
    if (SUCCEEDED(hr) && sizes.GetStreamSizeByte(arg.url, bytes, nullptr) != S_OK) hr = E_FAIL;
    if (FAILED(hr)) return hr;
    if (cmd.Json()) {
      lib::PrintLine(lib::UrlObject(arg.url).AddNumber("bytes", static_cast<unsigned long long>(bytes)));
    } else {
      std::printf("%lld  %s\n", static_cast<long long>(bytes), arg.word.c_str());
    }
    return hr;
  });
}

}  // namespace orb
