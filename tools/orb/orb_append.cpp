// orb append: appends standard input to the stream of a URL (AppendBufferInUrl).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommands.h"
#include "tools/orb/OrbLibrary.h"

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

ssize_t ReadInput(char* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(STDIN_FILENO, buffer + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

namespace orb {

int RunAppend(const std::vector<std::string>& args) {
  cli::ParsedArgs parsed;
  std::string error;
  if (!cli::ParseArgs(args, {}, parsed, error)) return cli::UsageError(kName, error);
  if (parsed.help) {
    PrintHelp();
    return cli::kExitOk;
  }
  if (parsed.operands.size() != 1) return cli::UsageError(kName, "needs one URL");
  KorOrbUrl url;
  if (!lib::ToUrl(parsed.operands[0], url, error)) return cli::UsageError(kName, error);
  lib::Start();
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  bool first = true;
  for (;;) {
    const ssize_t got = ReadInput(buffer.get(), kChunk);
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
