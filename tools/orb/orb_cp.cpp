// orb cp: copies the stream of one URL into another, by the best path the source site offers (its
// massive copier when it has one, else a stream copy).
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "platform/KorArk/KorArkArray.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbLibrary.h"

namespace {

constexpr const char* kName = "cp";

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int Cp(const std::vector<std::string>& operands) {
  using namespace orb;
  std::string error;
  if (operands.size() != 2) return cli::UsageError(kName, "needs SRC and DST");
  lib::Start();
  std::string target = operands[1];
  if (!lib::LooksLikeUrl(target) && !lib::LooksLikeUrl(operands[0]) && IsFolder(lib::AbsolutePath(target))) {
    target = lib::AbsolutePath(target) + "/" + BaseName(lib::AbsolutePath(operands[0]));
  }
  KorOrbUrl source, destination;
  if (!lib::ToUrl(operands[0], source, error) || !lib::ToUrl(target, destination, error)) {
    return cli::UsageError(kName, error);
  }
  KorArkArray<KorOrbUrl> sources{source}, targets{destination};
  const bool upload = lib::IsUpload(source, destination);
  const char* operation = upload ? "UploadUrls" : "CopyUrlsToUrls";
  const HRESULT hr = upload ? KorOrbUrlAndStreamManager().UploadUrls(sources, targets, nullptr, nullptr)
                            : KorOrbUrlAndStreamManager().CopyUrlsToUrls(sources, targets, nullptr);
  const std::string what = lib::Text(source) + " -> " + lib::Text(destination);
  if (hr == S_FALSE) {
    return cli::Failure(kName, std::string(operation) + " " + what + ": " + lib::ResultText(hr) +
                                   ": no vault site takes these URLs");
  }
  if (FAILED(hr)) return lib::OperationFailure(kName, operation, what, hr);
  return cli::kExitOk;
}

}  // namespace

orb::Run orb::AddCp(CLI::App& orb) {
  auto operands = std::make_shared<std::vector<std::string>>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "copy one stream into another")
          .Usage("orb cp SRC DST")
          .About("Copies the stream of SRC into DST (made or replaced). SRC and DST are URLs or paths; a path names\n"
                 "a \"file\" URL, and a DST path naming an existing folder receives SRC's file name. Missing folders\n"
                 "of a local target are made. A missing SRC is an error and creates nothing; copying a file onto\n"
                 "itself touches nothing.");
  cmd.add_option("OPERAND", *operands);
  return [operands] { return Cp(*operands); };
}
