// orb cp: copies the stream of one URL into another, or several into a folder, by the best path the
// source site offers (its massive copier when it has one, else a stream copy); standard streams and
// pipes are read or written directly.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "platform/KorArk/KorArkArray.h"
#include "tools/orb/OrbCli.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbLibrary.h"
#include "tools/orb/OrbStdStreams.h"
#include "tools/orb/OrbUrlArgs.h"

namespace orb_cp {
namespace {

constexpr const char* kName = "cp";
constexpr HRESULT kNoSuchFolder = KorHResultFromWin32(3);  // ERROR_PATH_NOT_FOUND

// The last element of a path or URL text, without trailing '/'.
std::string BaseName(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::size_t slash = text.find_last_of('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return KorOs::Stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Where a target word sends a source: into it when it names a folder (an existing folder path, a word
// ending with '/', or any target of several sources), else to it.
struct Target {
  std::string word;  // as typed
  bool folder = false;
};

// The word of the copy of `source` under the folder `target`.
std::string Child(const std::string& target, const std::string& source) {
  std::string base = target;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return (base == "/" ? "" : base) + "/" + BaseName(source);
}

// The code of opening the stream of `url` for reading (closed again at once).
HRESULT OpenForReading(const KorOrbUrl& url) {
  KorArkSR<KorILockBytes2> stream;
  const HRESULT hr = orb::lib::OpenStream(url, KOR_STGM_READ, stream);
  if (SUCCEEDED(hr)) stream->Close(0);
  return hr;
}

// Copies the stream of `from` into `to` (both named URLs); on failure writes the error line naming the
// argument at fault: the source when its site does not find its stream or it cannot be read (with the
// code of opening it), else the target.
int CopyUrls(const orb::lib::UrlArg& from, const orb::lib::UrlArg& to) {
  using namespace orb;
  KorArkArray<KorOrbUrl> sources{from.url}, targets{to.url};
  KorOrbUrlAndStreamManager streams;
  HRESULT hr = lib::IsUpload(from.url, to.url) ? streams.UploadUrls(sources, targets, nullptr, nullptr)
                                               : streams.CopyUrlsToUrls(sources, targets, nullptr);
  if (hr == S_FALSE) hr = E_FAIL;  // an item no vault site takes was not copied
  if (SUCCEEDED(hr)) return cli::kExitOk;
  if (streams.QueryUrl(from.url, nullptr) != S_OK) return lib::Failure(kName, from.word, hr, &from.url);
  if (const HRESULT read = OpenForReading(from.url); FAILED(read))
    return lib::Failure(kName, from.word, read, &from.url);
  return lib::Failure(kName, to.word, hr, &to.url);
}

// Copies one source to one target word; either may be a standard stream or pipe.
int CopyOne(const orb::lib::UrlArg& from, const std::string& targetWord) {
  using namespace orb;
  lib::UrlArg to{targetWord, KorOrbUrl()};
  std::string error;
  if (lib::IsStdStream(targetWord)) {
    to.local = true;
  } else if (!lib::ToUrl(targetWord, to.url, error)) {
    return cli::Failure(kName, targetWord + ": " + error);
  }
  if (!from.local && !to.local) return CopyUrls(from, to);
  lib::StdStream in, out;
  HRESULT hr = from.local ? in.Open(from.word, false) : S_OK;
  if (FAILED(hr)) return lib::Failure(kName, from.word, hr);
  hr = to.local ? out.Open(to.word, true) : S_OK;
  if (FAILED(hr)) return lib::Failure(kName, to.word, hr);
  const lib::CopyResult result = !from.local ? lib::CopyUrlToFd(from.url, out.Fd())
                                 : !to.local ? lib::CopyFdToUrl(in.Fd(), to.url)
                                             : lib::CopyFdToFd(in.Fd(), out.Fd());
  if (SUCCEEDED(result.hr)) return cli::kExitOk;
  const lib::UrlArg& fault = result.sourceFailed ? from : to;
  return lib::Failure(kName, fault.word, result.hr, fault.local ? nullptr : &fault.url);
}

// The target of the copies: the last operand. A local target that must be a folder and is none fails.
bool ReadTarget(const std::vector<std::string>& operands, Target& target) {
  using namespace orb;
  target.word = operands.back();
  const bool url = lib::LooksLikeUrl(target.word);
  const bool slash = !target.word.empty() && target.word.back() == '/';
  const bool existingFolder = !url && !target.word.empty() && IsFolder(lib::AbsolutePath(target.word));
  target.folder = existingFolder || slash || operands.size() > 2;
  if (url || existingFolder || !target.folder) return true;
  // As cp: the folder must be there.
  struct stat info;
  const bool exists = KorOs::Stat(lib::AbsolutePath(target.word).c_str(), &info) == 0;
  lib::Failure(kName, target.word, exists ? "not a folder" : "no such folder", kNoSuchFolder);
  return false;
}

int Cp(const std::vector<std::string>& operands) {
  using namespace orb;
  if (operands.size() < 2) return cli::UsageError(kName, "needs SRC and DST");
  Target target;
  if (!ReadTarget(operands, target)) return cli::kExitFailure;
  lib::UrlCommand sources;
  sources.words.assign(operands.begin(), operands.end() - 1);
  lib::StartUrls(kName, lib::UrlOperands::kSome, sources, lib::StdStreams::kYes);
  int exit = sources.exit;
  for (const lib::UrlArg& source : sources.urls) {
    if (!source.ok) continue;
    if (target.folder && source.local) {
      exit = cli::Failure(kName, source.word + ": a standard stream or pipe has no name to copy into a folder");
      continue;
    }
    const std::string to = target.folder ? Child(target.word, source.url.GetIdentifier().ConvertToChar())
                                         : target.word;
    if (CopyOne(source, to) != cli::kExitOk) exit = cli::kExitFailure;
  }
  return exit;
}

}  // namespace
}  // namespace orb_cp

orb::Run orb::AddCp(CLI::App& orb) {
  using namespace orb_cp;
  auto operands = std::make_shared<std::vector<std::string>>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "copy one stream into another")
          .Usage("orb cp SRC DST")
          .Usage("orb cp SRC... FOLDER")
          .About("Copies the stream of SRC into DST (made or replaced). SRC and DST are URLs or paths; a path names\n"
                 "a \"file\" URL, and a DST path naming an existing folder receives SRC's file name. Missing folders\n"
                 "of a local target are made. A missing SRC is an error and creates nothing; copying a file onto\n"
                 "itself touches nothing.\n"
                 "\n"
                 "With several sources, or a DST ending with '/', DST is a folder that receives each SRC under its\n"
                 "name; a local folder must exist. '-' is standard input as SRC and standard output as DST; pipes\n"
                 "and devices are read or written in order. One failed copy does not stop the others.");
  cmd.add_option("OPERAND", *operands);
  return [operands] { return Cp(*operands); };
}
