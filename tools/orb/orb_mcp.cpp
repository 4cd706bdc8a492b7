// orb mcp: massive copy of many streams at once (CopyUrlsToUrls, DownloadUrls or DownloadUrlsAsyncV2),
// from a list of pairs or from a source folder mirrored into a target folder, with a progress bar on a
// terminal.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorOrbStreamSizes.h"
#include "ProtectedInterfaces/KorOrbStreamDownloadError.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/sysbase0/KorUuid.h"
#include "sites/KorOrbFileCopyProgress.h"
#include "sites/KorOrbS3Site.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbUrlArgs.h"

namespace {

constexpr const char* kName = "mcp";
using Clock = std::chrono::steady_clock;

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

struct Pairs {
  KorArkArray<KorOrbUrl> sources, targets;
  std::uint64_t bytes = 0;  // known total, 0 when unknown
};

bool ReadList(const std::string& file, Pairs& pairs, std::string& error) {
  std::ifstream in;
  if (file != "-") {
    in.open(file);
    if (!in) {
      error = "cannot read the list '" + file + "'";
      return false;
    }
  }
  std::istream& stream = file == "-" ? std::cin : in;
  std::string line;
  for (int number = 1; std::getline(stream, line); ++number) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    std::size_t cut = line.find('\t');
    if (cut == std::string::npos) cut = line.find_first_of(' ');
    if (cut == std::string::npos) {
      error = "line " + std::to_string(number) + " of the list has no target";
      return false;
    }
    KorOrbUrl source, target;
    if (!orb::lib::ToUrl(Trim(line.substr(0, cut)), source, error) ||
        !orb::lib::ToUrl(Trim(line.substr(cut + 1)), target, error)) {
      error = "line " + std::to_string(number) + " of the list: " + error;
      return false;
    }
    pairs.sources.Append(source);
    pairs.targets.Append(target);
  }
  return true;
}

KorOrbUrl Child(const KorOrbUrl& root, const std::string& relative) {
  const std::string base = root.GetIdentifier().ConvertToChar();
  const std::string identifier = base.empty() || base.back() == '/' ? base + relative : base + "/" + relative;
  return KorOrbUrl(root.GetProtocolKeyString(), root.GetSiteKeyString(), KorUnicodeString(identifier));
}

// The pairs of an object-store folder ("s3://b/dir/"): every object below it, mirrored below `to`.
bool ReadStoreFolder(const std::string& from, const std::string& to, Pairs& pairs, std::string& error) {
  KorOrbUrl sourceRoot, targetRoot;
  if (!orb::lib::ToUrl(from, sourceRoot, error) || !orb::lib::ToUrl(to, targetRoot, error)) return false;
  std::vector<std::pair<KorOrbUrl, std::uint64_t>> objects;
  const HRESULT hr = KorOrbS3ListUnder(sourceRoot, objects);
  if (FAILED(hr)) {
    error = "cannot list '" + from + "': " + orb::lib::ResultText(hr);
    return false;
  }
  std::string prefix = sourceRoot.GetIdentifier().ConvertToChar();
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  for (const auto& [url, size] : objects) {
    pairs.sources.Append(url);
    pairs.targets.Append(Child(targetRoot, url.GetIdentifier().ConvertToChar().substr(prefix.size())));
    pairs.bytes += size;
  }
  return true;
}

bool ReadFolders(const std::string& from, const std::string& to, Pairs& pairs, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path source = fs::canonical(orb::lib::AbsolutePath(from), ec);
  if (ec || !fs::is_directory(source, ec)) {
    error = "'" + from + "' is not a folder";
    return false;
  }
  KorOrbUrl sourceRoot, targetRoot;
  if (!orb::lib::ToUrl(source.string(), sourceRoot, error) || !orb::lib::ToUrl(to, targetRoot, error))
    return false;
  std::vector<std::pair<std::string, std::uint64_t>> files;
  const std::size_t prefix = source.string().size() + (source.string() == "/" ? 0 : 1);
  const bool measure = ::isatty(STDERR_FILENO) != 0;
  for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code statError;
    if (!it->is_regular_file(statError)) continue;
    // The path below the source folder; sizes only feed the progress bar.
    files.emplace_back(it->path().string().substr(prefix), measure ? it->file_size(statError) : 0);
  }
  if (ec) {
    error = "cannot read the folder '" + source.string() + "': " + ec.message();
    return false;
  }
  std::sort(files.begin(), files.end());
  for (const auto& [relative, size] : files) {
    pairs.sources.Append(Child(sourceRoot, relative));
    pairs.targets.Append(Child(targetRoot, relative));
    pairs.bytes += size;
  }
  return true;
}

std::string Bytes(double bytes) {
  char text[32];
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

// Draws the progress bar on standard error until stopped.
class ProgressBar {
 public:
  ProgressBar(std::uint64_t items, std::uint64_t bytes) : items_(items), bytes_(bytes), start_(Clock::now()) {
    thread_ = std::thread([this] { Run(); });
  }
  ~ProgressBar() { Stop(); }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_) return;
      stopped_ = true;
    }
    wake_.notify_all();
    thread_.join();
    Draw();
    std::fputc('\n', stderr);
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopped_) {
      lock.unlock();
      Draw();
      lock.lock();
      wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopped_; });
    }
  }
  void Draw() {
    const KorOrbFileCopyProgress& progress = KorOrbFileCopyProgress::Get();
    const std::uint64_t done = std::min(progress.ItemsDone(), items_);
    const double bytes = static_cast<double>(progress.BytesDone());
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const double fraction =
        bytes_ > 0 ? std::min(1.0, bytes / static_cast<double>(bytes_))
                   : (items_ > 0 ? static_cast<double>(done) / static_cast<double>(items_) : 1.0);
    const int width = 28;
    const int filled = static_cast<int>(fraction * width);
    const double rate = seconds > 0 ? bytes / seconds : 0;
    std::string eta = "--:--";
    if (rate > 0 && bytes_ > 0) {
      const int left = static_cast<int>((static_cast<double>(bytes_) - bytes) / rate);
      char text[16];
      std::snprintf(text, sizeof text, "%02d:%02d", left / 60, left % 60);
      eta = text;
    }
    std::fprintf(stderr, "\r[%s%s] %llu/%llu items  %s/%s  %s/s  ETA %s ", std::string(filled, '#').c_str(),
                 std::string(width - filled, '-').c_str(), static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(items_), Bytes(bytes).c_str(),
                 Bytes(static_cast<double>(bytes_)).c_str(), Bytes(rate).c_str(), eta.c_str());
    std::fflush(stderr);
  }

  const std::uint64_t items_, bytes_;
  const Clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  std::thread thread_;
};

struct Failed {
  std::string source, target, reason;
};

struct Options {
  bool download = false, async = false, json = false;
  std::string list;  // the list file; empty without --list
  bool hasList = false;
  std::vector<std::string> operands;
};

int Mcp(const Options& options) {
  using namespace orb;
  std::string error;
  const bool download = options.download, async = options.async, json = options.json;
  const bool list = options.hasList;
  if (download && async) return cli::UsageError(kName, "--download and --async exclude each other");
  if (list && !options.operands.empty()) return cli::UsageError(kName, "--list takes no folder operands");
  if (!list && options.operands.size() != 2)
    return cli::UsageError(kName, "needs SRC_DIR DST_DIR or --list FILE");
  lib::Start();
  Pairs pairs;
  if (!list && options.operands[0].rfind("s3://", 0) == 0) {
    if (!ReadStoreFolder(options.operands[0], options.operands[1], pairs, error)) return cli::Failure(kName, error);
  } else if (list ? !ReadList(options.list, pairs, error)
                  : !ReadFolders(options.operands[0], options.operands[1], pairs, error)) {
    return cli::UsageError(kName, error);
  }
  const std::uint64_t count = static_cast<std::uint64_t>(pairs.sources.Size());
  KorOrbUrlAndStreamManager streams;
  if (list && count > 0) {
    KorOrbStreamSizes sizes;
    streams.GetSizeOfStreams(pairs.sources, sizes, nullptr);
    for (unsigned i = 0; i < sizes.Size(); ++i) {
      std::int64_t bytes = 0;
      KorOrbStreamSize* size = sizes[i];
      if (size == nullptr) continue;
      size->GetSizeByte(bytes, nullptr);
      size->Release();
      pairs.bytes += static_cast<std::uint64_t>(bytes);
    }
  }

  KorOrbFileCopyProgress::Get().Reset();
  const Clock::time_point start = Clock::now();
  std::unique_ptr<ProgressBar> bar;
  if (::isatty(STDERR_FILENO) && count > 0) bar = std::make_unique<ProgressBar>(count, pairs.bytes);
  HRESULT hr = S_OK;
  std::vector<Failed> failed;
  // Local files to another store are an upload: the target site's sender moves them.
  const bool upload =
      !download && !async && pairs.sources.Size() > 0 && lib::IsUpload(pairs.sources[0], pairs.targets[0]);
  std::string operation =
      download ? "DownloadUrls" : (async ? "DownloadUrlsAsyncV2" : (upload ? "UploadUrls" : "CopyUrlsToUrls"));
  if (async) {
    auto future =
        streams.DownloadUrlsAsyncV2(pairs.sources, pairs.targets, KorUuid::Generate(), false, nullptr);
    const auto& result = future.GetResult();
    if (result.IsFailure()) {
      hr = static_cast<HRESULT>(result.GetError());
    } else {
      const auto& errors = result.GetValue();
      for (int i = 0; i < errors.Size(); ++i) {
        failed.push_back({lib::Text(errors[i].url), "", errors[i].errorMessage.ConvertToChar()});
      }
      if (!failed.empty()) hr = E_FAIL;
    }
  } else {
    hr = download ? streams.DownloadUrls(pairs.sources, pairs.targets, nullptr, 1)
         : upload ? streams.UploadUrls(pairs.sources, pairs.targets, nullptr, nullptr)
                  : streams.CopyUrlsToUrls(pairs.sources, pairs.targets, nullptr);
    for (const KorOrbFileCopyFailure& f : KorOrbFileCopyProgress::Get().Failures()) {
      failed.push_back({f.source, f.target, lib::ResultText(f.code)});
    }
  }
  if (bar) bar->Stop();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const std::uint64_t failedCount =
      async ? failed.size()
            : std::max<std::uint64_t>(failed.size(), KorOrbFileCopyProgress::Get().ItemsFailed());

  for (const Failed& f : failed) {
    if (json) {
      cli::PrintJson(cli::Json{{"failed", f.source}, {"target", f.target}, {"reason", f.reason}});
    } else if (f.target.empty()) {
      cli::Failure(kName, "download " + f.source + ": " + f.reason);
    } else {
      cli::Failure(kName, "copy " + f.source + " -> " + f.target + ": " + f.reason);
    }
  }
  if (failedCount > failed.size()) {  // only the first failures are kept with their URLs
    cli::Failure(kName, std::to_string(failedCount - failed.size()) +
                            " more failed items are not listed (KOR_ERROR_LOG names each one)");
  }
  if (FAILED(hr) && failed.empty()) {
    lib::OperationFailure(kName, operation, std::to_string(count) + " items", hr);
  } else if (hr == S_FALSE) {
    lib::OperationFailure(kName, operation, std::to_string(count) + " items", hr);
    cli::Failure(kName, "some items have no vault site in charge and were not copied");
  }
  const bool ok = SUCCEEDED(hr) && hr != S_FALSE && failed.empty();
  const std::uint64_t copiedBytes = KorOrbFileCopyProgress::Get().BytesDone();
  const double bytes = static_cast<double>(copiedBytes > 0 ? copiedBytes : pairs.bytes);
  if (json) {
    cli::PrintJson(cli::Json{{"operation", operation},
                             {"items", count},
                             {"failed", failedCount},
                             {"bytes", static_cast<std::uint64_t>(bytes)},
                             {"milliseconds", static_cast<std::uint64_t>(seconds * 1000)},
                             {"result", lib::ResultText(hr)}});
  } else {
    std::printf("%s: %llu items, %s in %.2f s (%s/s), %llu failed\n", operation.c_str(),
                static_cast<unsigned long long>(count), Bytes(bytes).c_str(), seconds,
                Bytes(seconds > 0 ? bytes / seconds : 0).c_str(),
                static_cast<unsigned long long>(failedCount));
  }
  return ok ? cli::kExitOk : cli::kExitFailure;
}

}  // namespace

orb::Run orb::AddMcp(CLI::App& orb) {
  auto options = std::make_shared<Options>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "copy many streams at once (massive copy)")
          .Usage("orb mcp [--download | --async] [--json] SRC_DIR DST_DIR")
          .Usage("orb mcp [--download | --async] [--json] --list FILE")
          .About("Copies many streams in one massive transfer; each vault site copies its share in one batch (the\n"
                 "local-file sites in parallel, ORB_FILE_COPY_THREADS workers, default the hardware threads, at most 8).\n"
                 "\n"
                 "  SRC_DIR DST_DIR  every file below SRC_DIR is copied to the same place below DST_DIR (missing\n"
                 "                   folders are made); either may be an object-store folder (s3://BUCKET/DIR/);\n"
                 "                   local files into a store go as an upload (UploadUrls)\n"
                 "  --list FILE      the pairs of FILE ('-': standard input), one \"SRC DST\" per line: a tab\n"
                 "                   separates them when the line holds one, else the first spaces; URLs or paths;\n"
                 "                   empty lines and lines starting with '#' are skipped")
          .Notes("A progress bar (items, bytes, rate, time left) is drawn on standard error when it is a terminal;\n"
                 "a summary line is printed at the end. Failed items are listed with their code on standard error.\n"
                 "Exit status 1 when any item failed.");
  cmd.add_flag("--download", options->download, "use DownloadUrls (the source sites' copiers) instead of CopyUrlsToUrls");
  cmd.add_flag("--async", options->async, "use DownloadUrlsAsyncV2 and wait for its future");
  cmd.add_flag("--json", options->json, "the summary and each failed item as one JSON object per line");
  cmd.add_option("--list", options->list, "read the pairs from FILE ('-': standard input)")->type_name("FILE");
  cmd.add_option("OPERAND", options->operands);
  return [options, &cmd] {
    options->hasList = cmd.get_option("--list")->count() > 0;
    return Mcp(*options);
  };
}
