// orb md5: the MD5 digests of the streams of URLs, in the output format of md5sum.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorMD5.h"
#include "sites/KorOrbFileMassiveCopier.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbStdStreams.h"
#include "tools/orb/OrbUrlArgs.h"

namespace orb_md5 {
namespace {

constexpr const char* kName = "md5";

// Writes the line of md5sum for `name`: "DIGEST  NAME", or "\DIGEST  ESCAPED" when the name holds a
// backslash, a line feed or a carriage return (each escaped with a backslash). A name without them, the
// usual case, is written as it is, with no string built.
void PrintMd5sumLine(const std::string& hex, const std::string& name) {
  if (name.find_first_of("\\\n\r") == std::string::npos) {
    std::printf("%s  %s\n", hex.c_str(), name.c_str());
    return;
  }
  std::string escaped;
  escaped.reserve(name.size() + 8);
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
    }
  }
  std::printf("\\%s  %s\n", hex.c_str(), escaped.c_str());
}

struct Digest {
  HRESULT hr = E_PENDING;
  std::string hex;
};

// The digest of a standard stream or pipe operand, read on the caller's thread.
void DigestStdStream(const orb::lib::UrlArg& arg, Digest& digest) {
  orb::lib::StdStream in;
  digest.hr = in.Open(arg.word, false);
  if (SUCCEEDED(digest.hr)) digest.hr = orb::lib::Md5OfFd(in.Fd(), digest.hex);
}

// The digest of a URL as its vault site computes it, asked of the registry with the URL itself:
// orb::Md5Hex first builds the URL's text form for its error, of which this command shows only the code.
// A site that gives no digest answers E_NOTIMPL, as orb::Md5Hex does.
void DigestUrl(const orb::lib::UrlArg& arg, Digest& digest) {
  KorMD5 md5;
  digest.hr = KorOrbUrlAndStreamManager().GetStreamMD5(arg.url, md5);
  if (FAILED(digest.hr)) return;
  if (md5.IsEqual(KorMD5::DEFAULT_KorMD5)) {
    digest.hr = E_NOTIMPL;
    return;
  }
  char hex[2 * KorMD5::MD5_SIZE + 1];
  digest.hr = SUCCEEDED(md5.ConvertToHexaString(hex, sizeof hex)) ? S_OK : E_UNEXPECTED;
  if (SUCCEEDED(digest.hr)) digest.hex.assign(hex, 2 * KorMD5::MD5_SIZE);
}

int Md5(orb::lib::UrlCommand& cmd) {
  using namespace orb;
  if (!lib::StartUrls(kName, lib::UrlOperands::kSome, cmd, lib::StdStreams::kYes)) return cmd.exit;
  std::vector<Digest> digests(cmd.urls.size());
  for (std::size_t i = 0; i < cmd.urls.size(); ++i) {
    if (cmd.urls[i].ok && cmd.urls[i].local) DigestStdStream(cmd.urls[i], digests[i]);
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < cmd.urls.size(); i = next++) {
      if (cmd.urls[i].ok && !cmd.urls[i].local) DigestUrl(cmd.urls[i], digests[i]);
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t threads = std::min(kor_vault_sites::DefaultCopyThreads(), cmd.urls.size());
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();

  return lib::ForEachUrl(kName, cmd.urls, [&](const lib::UrlArg& arg, std::size_t i) {
    if (FAILED(digests[i].hr)) return digests[i].hr;
    if (cmd.Json()) {
      cli::Json line = arg.local ? cli::Json{{"url", arg.word}} : lib::UrlObject(arg.url);
      line["md5"] = digests[i].hex;
      cli::PrintJson(line);
    } else {
      PrintMd5sumLine(digests[i].hex, arg.word);
    }
    return digests[i].hr;
  });
}

}  // namespace
}  // namespace orb_md5

orb::Run orb::AddMd5(CLI::App& orb) {
  using namespace orb_md5;
  auto state = std::make_shared<lib::UrlCommand>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "show the MD5 digests of streams (md5sum format)")
          .Usage("orb md5 [--json] URL...")
          .About("Prints the MD5 digest of the stream of each URL (or path) as its vault site computes it, in the\n"
                 "format of md5sum: \"DIGEST  NAME\", NAME as given. As md5sum does, a NAME holding a backslash, a\n"
                 "line feed or a carriage return is written with these escaped (\\\\, \\n, \\r) after a leading \"\\\".\n"
                 "Streams are digested in parallel (the number of hardware threads, at most 8; ORB_FILE_COPY_THREADS\n"
                 "overrides); lines keep the order of the arguments. '-' is standard input (its line names it '-'),\n"
                 "and a pipe, such as <(command), is read to its end.");
  cmd.add_flag("--json", state->json, "one JSON object per URL and line: url, md5");
  cmd.add_option("URL", state->words);
  return [state] { return Md5(*state); };
}
