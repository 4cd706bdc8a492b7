// orb put: replaces the stream of a URL with standard input.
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

constexpr const char* kName = "put";
constexpr std::size_t kChunk = 1u << 20;

int Put(orb::lib::UrlCommand& cmd) {
  using namespace orb;
  if (!lib::StartUrls(kName, lib::UrlOperands::kOne, cmd)) return cmd.exit;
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

}  // namespace

orb::Run orb::AddPut(CLI::App& orb) {
  auto state = std::make_shared<lib::UrlCommand>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "replace a stream with standard input")
          .Usage("orb put URL < DATA")
          .About("Replaces the stream of URL (or path) with the bytes of standard input; a local file is made when\n"
                 "missing (its folder must exist).");
  cmd.add_option("URL", state->words);
  return [state] { return Put(*state); };
}
