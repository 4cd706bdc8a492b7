// orb append: appends standard input to the stream of a URL (AppendBufferInUrl).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "platform/os/KorErrno.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbLibrary.h"
#include "tools/orb/OrbUrlArgs.h"

namespace orb_append {
namespace {

// Copies standard input to the end of one stream, block by block, through a 4 MiB buffer.
// StartUrls turns the operand into a URL first; then one loop reads a block and appends it until
// the input ends or a step fails, and the first failure ends the command.
constexpr const char* kName = "append";
constexpr std::size_t kChunk = 4u << 20;

int Append(orb::lib::UrlCommand& cmd) {
  using namespace orb;
  if (!lib::StartUrls(kName, lib::UrlOperands::kOne, cmd)) return cmd.exit;
  if (!cmd.urls[0].ok) return cmd.exit;
  const KorOrbUrl& url = cmd.urls[0].url;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  // Lets an empty input still make one append, of 0 bytes, so that the URL is tried and its errors
  // are reported. After data has been read, a read of 0 bytes is just the end of the input and
  // stops the loop without another append.
  bool first = true;
  for (;;) {
    const ssize_t got = cli::ReadInput(buffer.get(), kChunk);
    if (got < 0) return lib::Failure(kName, "standard input", KorHResultFromLastErrno());
    if (got == 0 && !first) break;
    first = false;
    const HRESULT hr =
        KorOrbUrlAndStreamManager().AppendBufferInUrl(url, buffer.get(), static_cast<unsigned int>(got));
    if (FAILED(hr)) return lib::Failure(kName, cmd.urls[0].word, hr, &url);
    if (got == 0) break;
  }
  return cli::kExitOk;
}

}  // namespace
}  // namespace orb_append

orb::Run orb::AddAppend(CLI::App& orb) {
  using namespace orb_append;
  auto state = std::make_shared<lib::UrlCommand>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "append standard input to a stream")
          .Usage("orb append URL < DATA")
          .About("Appends the bytes of standard input at the end of the stream of URL (or path), in blocks of 4 MiB;\n"
                 "a local file is made when missing. Only URLs with file access are accepted (\"file\",\n"
                 "\"FileNoCache\", ...). A failed append releases the URL, as the library does.");
  cmd.add_option("URL", state->words);
  return [state] { return Append(*state); };
}
