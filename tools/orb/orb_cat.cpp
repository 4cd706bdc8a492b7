// orb cat: writes the stream of a URL to standard output.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbLibrary.h"
#include "tools/orb/OrbUrlArgs.h"

namespace {

constexpr const char* kName = "cat";
constexpr std::uint32_t kChunk = 1u << 20;

bool WriteAll(const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes, count);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

int Cat(const KorOrbUrl& url) {
  const std::string text = orb::lib::Text(url);
  KorArkSR<KorILockBytes2> stream;
  if (orb::lib::OpenStream(kName, url, KOR_STGM_READ, stream) != orb::cli::kExitOk)
    return orb::cli::kExitFailure;
  HRESULT hr = S_OK;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  std::uint64_t offset = 0;
  for (;;) {
    std::uint32_t got = 0;
    hr = stream->ReadAt(offset, buffer.get(), kChunk, &got);
    if (FAILED(hr)) break;
    if (got == 0) break;
    if (!WriteAll(buffer.get(), got)) {
      stream->Close(0);
      return orb::cli::Failure(kName, "write to standard output failed");
    }
    offset += got;
  }
  stream->Close(0);
  if (FAILED(hr)) return orb::lib::OperationFailure(kName, "read", text, hr);
  return orb::cli::kExitOk;
}

}  // namespace

orb::Run orb::AddCat(CLI::App& orb) {
  auto state = std::make_shared<lib::UrlCommand>();
  cli::Command& cmd = cli::AddCommand(orb, kName, "write streams to standard output")
                          .Usage("orb cat URL...")
                          .About("Writes the stream of each URL (or path) to standard output, one after the other.");
  cmd.add_option("URL", state->words);
  return [state] {
    if (!lib::StartUrls(kName, lib::UrlOperands::kSome, *state)) return state->exit;
    for (const lib::UrlArg& arg : state->urls) {
      if (Cat(arg.url) != cli::kExitOk) state->exit = cli::kExitFailure;
    }
    return state->exit;
  };
}
