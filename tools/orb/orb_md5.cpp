// orb md5: the MD5 digests of the streams of URLs, in the output format of md5sum.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorMD5.h"
#include "sites/KorOrbFileMassiveCopier.h"
#include "tools/orb/OrbCommands.h"
#include "tools/orb/OrbUrlArgs.h"

namespace {

constexpr const char* kName = "md5";

void PrintHelp() {
  std::printf(
      "usage: orb md5 [--json] URL...\n"
      "\n"
      "Prints the MD5 digest of the stream of each URL (or path) as its vault site computes it, in the\n"
      "format of md5sum: \"DIGEST  NAME\", NAME as given. As md5sum does, a NAME holding a backslash, a\n"
      "line feed or a carriage return is written with these escaped (\\\\, \\n, \\r) after a leading "
      "\"\\\".\n"
      "Streams are digested in parallel (the number of hardware threads, at most 8; ORB_FILE_COPY_THREADS\n"
      "overrides); lines keep the order of the arguments.\n"
      "\n"
      "Options:\n"
      "  --json      one JSON object per URL and line: url, md5\n"
      "  -h, --help  this help\n");
}

// The line of md5sum for `name`: "DIGEST  NAME", or "\DIGEST  ESCAPED" when the name holds a
// backslash, a line feed or a carriage return (each escaped with a backslash).
std::string Md5sumLine(const char* hex, const std::string& name) {
  std::string escaped;
  bool escapes = false;
  for (char c : name) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped += c;
        continue;
    }
    escapes = true;
  }
  return (escapes ? "\\" : "") + std::string(hex) + "  " + escaped;
}

struct Digest {
  HRESULT hr = E_PENDING;
  KorMD5 md5;
};

}  // namespace

namespace orb {

int RunMd5(const std::vector<std::string>& args) {
  lib::UrlCommand cmd;
  if (!lib::BeginUrlCommand(kName, args, {{"json", false}}, PrintHelp, lib::UrlOperands::kSome, cmd))
    return cmd.exit;
  std::vector<Digest> digests(cmd.urls.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < cmd.urls.size(); i = next++) {
      digests[i].hr = KorOrbUrlAndStreamManager().GetStreamMD5(cmd.urls[i].url, digests[i].md5);
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t threads = std::min(kor_vault_sites::DefaultCopyThreads(), cmd.urls.size());
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();

  return lib::ForEachUrl(kName, "GetStreamMD5", cmd.urls, [&](const lib::UrlArg& arg, std::size_t i) {
    if (FAILED(digests[i].hr)) return digests[i].hr;
    char hex[33];
    digests[i].md5.ConvertToHexaString(hex, 33);
    if (cmd.Json()) {
      lib::PrintLine(lib::UrlObject(arg.url).AddString("md5", std::string_view(hex)));
    } else {
      std::printf("%s\n", Md5sumLine(hex, arg.word).c_str());
    }
    return digests[i].hr;
  });
}

}  // namespace orb
