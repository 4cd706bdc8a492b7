// orb put: replaces the stream of a URL with standard input.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommands.h"
#include "tools/orb/OrbLibrary.h"
#include "tools/orb/OrbUrlArgs.h"

namespace {

constexpr const char* kName = "put";
constexpr std::size_t kChunk = 1u << 20;

void PrintHelp() {
  std::printf(
      "usage: orb put URL < DATA\n"
      "\n"
      "Replaces the stream of URL (or path) with the bytes of standard input; a local file is made when\n"
      "missing (its folder must exist).\n"
      "\n"
      "Options:\n"
      "  -h, --help  this help\n");
}

}  // namespace

namespace orb {

int RunPut(const std::vector<std::string>& args) {
  lib::UrlCommand cmd;
  if (!lib::BeginUrlCommand(kName, args, {}, PrintHelp, lib::UrlOperands::kOne, cmd)) return cmd.exit;
  const KorOrbUrl& url = cmd.urls[0].url;
  const std::string text = lib::Text(url);
  KorArkSR<KorILockBytes2> stream;
  if (lib::OpenStream(kName, url, KOR_STGM_WRITE | KOR_STGM_TRUNCATE, stream) != cli::kExitOk)
    return cli::kExitFailure;
  HRESULT hr = S_OK;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  std::uint64_t offset = 0;
  for (;;) {
    const ssize_t got = cli::ReadInput(buffer.get(), kChunk);
    if (got < 0) {
      stream->Close(0);
      return cli::Failure(kName, "read from standard input failed");
    }
    if (got == 0) break;
    std::uint32_t written = 0;
    hr = stream->WriteAt(offset, buffer.get(), static_cast<std::uint32_t>(got), &written);
    if (SUCCEEDED(hr) && written != static_cast<std::uint32_t>(got)) hr = E_FAIL;
    if (FAILED(hr)) break;
    offset += written;
  }
  const HRESULT closed = stream->Close(0);
  if (FAILED(hr)) return lib::OperationFailure(kName, "write", text, hr);
  if (FAILED(closed)) return lib::OperationFailure(kName, "close", text, closed);
  return cli::kExitOk;
}

}  // namespace orb
