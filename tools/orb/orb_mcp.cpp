// orb mcp: massive copy of many streams at once (CopyUrlsToUrls, DownloadUrls or DownloadUrlsAsyncV2),
// from a list of pairs or from a source folder mirrored into a target folder (folders, links and special
// files as OrbMcpPlan.h says), with a progress bar on a terminal.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "OrbStreamConsumer/KorOrbPLMAndVaultSiteManager.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "ProtectedInterfaces/KorOrbStreamDownloadError.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/os/KorErrno.h"
#include "platform/os/KorPosix.h"
#include "platform/sysbase0/KorUuid.h"
#include "sites/KorOrbFileCopyProgress.h"
#include "tools/orb/OrbCommand.h"
#include "tools/orb/OrbMcpPlan.h"
#include "tools/orb/OrbProgressBar.h"
#include "tools/orb/OrbUrlArgs.h"

namespace {

constexpr const char* kName = "mcp";
using Clock = std::chrono::steady_clock;

struct Options : orb::lib::McpOptions {
  bool download = false, async = false, json = false, dryRun = false;
  std::string list;  // the list file, when hasList
  bool hasList = false;
  std::vector<std::string> operands;
};

// The failure and skip lines of a run. Of many with the same reason, the first kShown are written and
// the others counted, then summed up in one line at the end; --json writes every one.
class Notes {
 public:
  static constexpr std::uint64_t kShown = 5;
  explicit Notes(bool json) : json_(json) {}

  void Failed(const orb::lib::McpNote& note, const std::string& sourceUrl = "", const std::string& targetUrl = "") {
    ++failed;
    if (json_) {
      orb::cli::PrintJson(orb::cli::Json{{"failed", sourceUrl.empty() ? note.what : sourceUrl},
                                         {"target", targetUrl},
                                         {"reason", note.code == S_OK ? note.reason : orb::lib::ResultText(note.code)}});
    } else if (++groups_[{note.reason, note.code, false}] <= kShown) {
      if (note.code == S_OK) {  // a text of the vault site, no code known
        orb::cli::Failure(kName, note.what + ": " + note.reason);
      } else {
        orb::lib::Failure(kName, note.what, note.reason, note.code);
      }
    }
  }
  void Skipped(const orb::lib::McpNote& note) {
    ++skipped;
    if (json_) {
      orb::cli::PrintJson(orb::cli::Json{{"skipped", note.what}, {"reason", note.reason}});
    } else if (++groups_[{note.reason, S_OK, true}] <= kShown) {
      orb::cli::Failure(kName, "skipped " + note.what + ": " + note.reason);
    }
  }
  // The lines that sum up what was not written one by one.
  void Finish() {
    for (const auto& [key, count] : groups_) {
      if (count <= kShown) continue;
      const std::string more = std::to_string(count - kShown) + " more items ";
      if (key.skip) {
        orb::cli::Failure(kName, more + "skipped: " + key.reason);
      } else {
        orb::cli::Failure(kName, more + "failed: " + key.reason + " " + orb::lib::CodeText(key.code));
      }
    }
  }

  std::uint64_t failed = 0, skipped = 0;

 private:
  struct Key {
    std::string reason;
    HRESULT code;
    bool skip;
    bool operator<(const Key& other) const {
      return std::tie(skip, reason, code) < std::tie(other.skip, other.reason, other.code);
    }
  };
  bool json_;
  std::map<Key, std::uint64_t> groups_;
};

// Makes a folder (its parents too when `parents`); an existing folder is fine.
HRESULT MakeFolder(const std::string& path, bool parents) {
  if (parents) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      KorOs::Mkdir(path.substr(0, slash).c_str(), 0777);
    }
  }
  if (KorOs::Mkdir(path.c_str(), 0777) == 0) return S_OK;
  const int error = errno;
  struct stat info;
  if (error == EEXIST && KorOs::Stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return S_OK;
  return KorHResultFromErrno(error);
}

// Makes the link `link.targetPath` saying `link.linkTarget`, replacing what was there in one rename.
HRESULT MakeLink(const orb::lib::McpLink& link) {
  const std::string temporary = link.targetPath + ".orb-link-" + std::to_string(KorOs::GetPid());
  KorOs::Unlink(temporary.c_str());
  if (KorOs::Symlink(link.linkTarget.c_str(), temporary.c_str()) != 0) return KorHResultFromLastErrno();
  if (KorOs::Rename(temporary.c_str(), link.targetPath.c_str()) == 0) return S_OK;
  const HRESULT hr = KorHResultFromLastErrno();
  KorOs::Unlink(temporary.c_str());
  return hr;
}

// Gives the file or folder at `path` the times and permission bits of `info`.
HRESULT KeepAttributes(const std::string& path, const orb::lib::McpInfo& info, bool folder) {
  KorOs::Fd fd(KorOs::Open(path.c_str(), O_RDONLY | (folder ? O_DIRECTORY : 0)));
  if (!fd.IsOpen()) return KorHResultFromLastErrno();
  const struct timespec times[2] = {info.atime, info.mtime};
  if (KorOs::FChmod(fd.Get(), info.mode & 07777) != 0) return KorHResultFromLastErrno();
  if (KorOs::FUtimens(fd.Get(), times) != 0) return KorHResultFromLastErrno();
  return S_OK;
}

bool Exists(const std::string& path) {
  struct stat info;
  return KorOs::LStat(path.c_str(), &info) == 0;
}

// "1 item", "2 items".
std::string Count(std::uint64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Prints what the plan would make and copy; answers the number of folders it would make below the target.
std::uint64_t PrintDryRun(const orb::lib::McpPlan& plan) {
  std::uint64_t folders = 0;
  for (std::size_t i = 0; i < plan.folders.size(); ++i) {
    if (Exists(plan.folders[i].targetPath)) continue;
    std::printf("mkdir %s\n", plan.folders[i].target.c_str());
    folders += i > 0 ? 1 : 0;
  }
  for (const orb::lib::McpLink& link : plan.links) {
    std::printf("link %s -> %s\n", link.target.c_str(), link.linkTarget.c_str());
  }
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    std::printf("copy %s -> %s\n", plan.ShownSource(i).c_str(), plan.ShownTarget(i).c_str());
  }
  return folders;
}

// Finds the items of failures that name them by URL texts: each item once, in plan order.
class ItemFinder {
 public:
  explicit ItemFinder(const orb::lib::McpPlan& plan) {
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
      bySource_.emplace(orb::lib::Text(plan.sources[static_cast<int>(i)]), i);
    }
  }
  // True when several items have the source `sourceUrl`.
  bool Shared(const std::string& sourceUrl) const { return bySource_.count(sourceUrl) > 1; }
  // The first item not found yet of source `sourceUrl` (and target `targetUrl` when not empty).
  const std::size_t* Find(const orb::lib::McpPlan& plan, const std::string& sourceUrl, const std::string& targetUrl) {
    auto [first, last] = bySource_.equal_range(sourceUrl);
    for (auto it = first; it != last; ++it) {
      if (!targetUrl.empty() && orb::lib::Text(plan.targets[static_cast<int>(it->second)]) != targetUrl)
        continue;
      found_ = it->second;
      bySource_.erase(it);
      return &found_;
    }
    return nullptr;
  }

 private:
  std::unordered_multimap<std::string, std::size_t> bySource_;
  std::size_t found_ = 0;
};

// Runs the massive transfer of the plan's items. Answers its code; `errors` gets the failures of an
// asynchronous transfer (the others are in KorOrbFileCopyProgress).
HRESULT RunTransfer(const Options& options, const orb::lib::McpPlan& plan,
                    KorArkArray<KorOrbStreamDownloadError>& errors) {
  const KorArkArray<KorOrbUrl>& sources = plan.sources;
  const KorArkArray<KorOrbUrl>& targets = plan.targets;
  KorOrbUrlAndStreamManager streams;
  if (options.async) {
    auto future = streams.DownloadUrlsAsyncV2(sources, targets, KorUuid::Generate(), false, nullptr);
    const auto& result = future.GetResult();
    if (result.IsFailure()) return static_cast<HRESULT>(result.GetError());
    errors = result.GetValue();
    return errors.Size() > 0 ? E_FAIL : S_OK;
  }
  // Local files to another store are an upload: the target site's sender moves them.
  bool upload = !options.download && sources.Size() > 0;
  for (int i = 0; upload && i < sources.Size(); ++i) upload = orb::lib::IsUpload(sources[i], targets[i]);
  return options.download ? streams.DownloadUrls(sources, targets, nullptr, 1)
         : upload         ? streams.UploadUrls(sources, targets, nullptr, nullptr)
                          : streams.CopyUrlsToUrls(sources, targets, nullptr);
}

// The massive transfer of the plan's items; each failed item gets its note. Answers the transfer's code.
HRESULT Transfer(const Options& options, orb::lib::McpPlan& plan, Notes& notes, std::set<std::size_t>& failedItems) {
  using namespace orb;
  KorArkArray<KorOrbStreamDownloadError> errors;
  const HRESULT hr = RunTransfer(options, plan, errors);
  std::optional<ItemFinder> finder;  // made at the first failure only
  auto noteItem = [&](const std::string& sourceUrl, const std::string& targetUrl, const std::string& reason,
                      HRESULT code) {
    if (!finder) finder.emplace(plan);
    // Without a target URL, an item of a source that several items share is named by its source only.
    const bool sourceOnly = targetUrl.empty() && finder->Shared(sourceUrl);
    const std::size_t* index = finder->Find(plan, sourceUrl, targetUrl);
    if (index != nullptr && !sourceOnly) failedItems.insert(*index);
    std::string what = sourceUrl;
    if (index != nullptr) what = sourceOnly ? plan.ShownSource(*index) : plan.ShownSource(*index) + " -> " + plan.ShownTarget(*index);
    notes.Failed(
        {what,
         reason.empty()
             ? lib::Reason(code, index == nullptr ? nullptr : &plan.sources[static_cast<int>(*index)])
             : reason,
         code},
        sourceUrl, targetUrl);
  };
  if (options.async) {
    for (int i = 0; i < errors.Size(); ++i) noteItem(lib::Text(errors[i].url), "", errors[i].errorMessage.ConvertToChar(), S_OK);
    return hr;
  }
  for (const KorOrbFileCopyFailure& f : KorOrbFileCopyProgress::Get().Failures()) noteItem(f.source, f.target, "", f.code);
  return hr;
}

// Items that no vault site takes are left out of a transfer (S_FALSE): each gets its note.
void NoteItemsNoSiteTakes(const orb::lib::McpPlan& plan, Notes& notes, std::set<std::size_t>& failedItems) {
  KorOrbPLMAndVaultSiteManager registry;
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    const int n = static_cast<int>(i);
    for (const KorOrbUrl* url : {&plan.sources[n], &plan.targets[n]}) {
      int index = -1;
      if (SUCCEEDED(registry.FindIndexOfVaultSiteInChargeofUrl(*url, index)) && index > 0) continue;
      failedItems.insert(i);
      notes.Failed(
          {plan.ShownSource(i) + " -> " + plan.ShownTarget(i), "no vault site takes this URL", S_FALSE},
          orb::lib::Text(plan.sources[n]), orb::lib::Text(plan.targets[n]));
      break;
    }
  }
}

// -p: the copied files, then the folders deepest first, get their sources' times and permission bits.
void KeepPlanAttributes(const orb::lib::McpPlan& plan, const std::set<std::size_t>& failedItems, Notes& notes) {
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    const orb::lib::McpItem& item = plan.items[i];
    std::string targetPath;
    if (failedItems.count(i) != 0 || !item.haveInfo) continue;
    if (FAILED(orb::lib::NativePathOf(plan.targets[static_cast<int>(i)], targetPath))) continue;
    const HRESULT hr = KeepAttributes(targetPath, item.info, false);
    if (FAILED(hr)) notes.Failed({plan.ShownTarget(i), "times not kept: " + orb::lib::Reason(hr), hr});
  }
  for (auto folder = plan.folders.rbegin(); folder != plan.folders.rend(); ++folder) {
    const HRESULT hr = KeepAttributes(folder->targetPath, folder->info, true);
    if (FAILED(hr)) notes.Failed({folder->target, "times not kept: " + orb::lib::Reason(hr), hr});
  }
}

// The sizes of the plan's items: those it knows, the others read now from their local sources (a list
// read without a progress bar or -p has not read them).
std::uint64_t ItemBytes(const orb::lib::McpPlan& plan) {
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    const orb::lib::McpItem& item = plan.items[i];
    std::string path;
    struct stat info;
    if (item.haveInfo) {
      bytes += static_cast<std::uint64_t>(item.info.size);
    } else if (SUCCEEDED(orb::lib::NativePathOf(plan.sources[static_cast<int>(i)], path)) &&
               KorOs::Stat(path.c_str(), &info) == 0) {
      bytes += static_cast<std::uint64_t>(info.st_size);
    }
  }
  return bytes;
}

struct Totals {
  std::uint64_t items = 0, folders = 0, links = 0;
  double bytes = 0, seconds = 0;
  HRESULT result = S_OK;
};

void PrintSummary(const Options& options, const Totals& totals, const Notes& notes) {
  using namespace orb;
  const std::string operation = options.download ? "DownloadUrls" : (options.async ? "DownloadUrlsAsyncV2" : "CopyUrlsToUrls");
  if (options.json) {
    cli::PrintJson(cli::Json{{"operation", operation},
                             {"items", totals.items},
                             {"failed", notes.failed},
                             {"bytes", static_cast<std::uint64_t>(totals.bytes)},
                             {"milliseconds", static_cast<std::uint64_t>(totals.seconds * 1000)},
                             {"result", lib::ResultText(totals.result)},
                             {"folders", totals.folders},
                             {"links", totals.links},
                             {"skipped", notes.skipped},
                             {"dryRun", options.dryRun}});
    return;
  }
  std::string line = "orb mcp: " + std::string(options.dryRun ? "dry run, nothing changed: " : "") +
                     Count(totals.items, "item") + ", " + lib::Bytes(totals.bytes);
  if (!options.dryRun) {
    char timing[64];
    std::snprintf(timing, sizeof timing, " in %.2f s (%s/s)", totals.seconds,
                  lib::Bytes(totals.seconds > 0 ? totals.bytes / totals.seconds : 0).c_str());
    line += timing;
  }
  line += ", " + Count(totals.folders, "folder") + ", " + Count(totals.links, "link") + ", " +
          std::to_string(notes.skipped) + " skipped, " + std::to_string(notes.failed) + " failed";
  if (options.download || options.async) line += " (" + operation + ")";
  std::printf("%s\n", line.c_str());
}

int Execute(const Options& options, orb::lib::McpPlan& plan, Notes& notes) {
  using namespace orb;
  Totals totals;
  totals.items = plan.items.size();
  totals.bytes = static_cast<double>(plan.bytes);
  for (std::size_t i = 0; i < plan.folders.size(); ++i) {  // the target folder itself first
    if (Exists(plan.folders[i].targetPath)) continue;
    const HRESULT hr = MakeFolder(plan.folders[i].targetPath, i == 0);
    if (FAILED(hr)) notes.Failed({plan.folders[i].target, lib::Reason(hr), hr});
    totals.folders += SUCCEEDED(hr) && i > 0 ? 1 : 0;
  }
  for (const lib::McpLink& link : plan.links) {
    const HRESULT hr = MakeLink(link);
    if (FAILED(hr)) notes.Failed({link.source + " -> " + link.target, lib::Reason(hr), hr});
    totals.links += SUCCEEDED(hr) ? 1 : 0;
  }
  KorOrbFileCopyProgress::Get().Reset();
  const Clock::time_point start = Clock::now();
  std::unique_ptr<lib::ProgressBar> bar;
  if (::isatty(STDERR_FILENO) && !plan.items.empty()) bar = std::make_unique<lib::ProgressBar>(plan.items.size(), plan.bytes);
  std::set<std::size_t> failedItems;
  const std::uint64_t failedBefore = notes.failed;
  totals.result = plan.items.empty() ? S_OK : Transfer(options, plan, notes, failedItems);
  if (bar) bar->Stop();
  totals.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (totals.result == S_FALSE) NoteItemsNoSiteTakes(plan, notes, failedItems);
  const std::uint64_t unlisted = options.async ? 0 : KorOrbFileCopyProgress::Get().ItemsFailed();
  if (FAILED(totals.result) && notes.failed == failedBefore && unlisted == 0) {
    notes.Failed({std::to_string(plan.items.size()) + " items", "the transfer failed: " + lib::Reason(totals.result), totals.result});
  }
  if (unlisted > KorOrbFileCopyProgress::Get().Failures().size()) {  // only the first failures keep their URLs
    notes.failed += unlisted - KorOrbFileCopyProgress::Get().Failures().size();
  }
  if (options.preserve) KeepPlanAttributes(plan, failedItems, notes);
  // The bytes the copiers counted. When they counted no item (the library copied them itself, for sites
  // without a copier) and every item was copied, the sizes the plan knows.
  totals.bytes = static_cast<double>(KorOrbFileCopyProgress::Get().BytesDone());
  if (KorOrbFileCopyProgress::Get().ItemsDone() == 0 && totals.result == S_OK)
    totals.bytes = static_cast<double>(ItemBytes(plan));
  notes.Finish();
  PrintSummary(options, totals, notes);
  return notes.failed == 0 && SUCCEEDED(totals.result) && totals.result != S_FALSE ? cli::kExitOk : cli::kExitFailure;
}

int Mcp(const Options& options) {
  using namespace orb;
  if (options.download && options.async) return cli::UsageError(kName, "--download and --async exclude each other");
  if (options.hasList && !options.operands.empty()) return cli::UsageError(kName, "--list takes no folder operands");
  if (!options.hasList && options.operands.size() != 2) return cli::UsageError(kName, "needs SRC_DIR DST_DIR or --list FILE");
  lib::Start();
  lib::McpPlan plan;
  std::string error, failedOperand;
  HRESULT code = E_FAIL;
  if (options.hasList ? !lib::PlanList(options.list, options, plan, error)
                      : !lib::PlanFolders(options.operands[0], options.operands[1], options, plan, error, code,
                                          failedOperand)) {
    if (options.hasList) return cli::Failure(kName, error);
    return lib::Failure(kName, failedOperand.empty() ? options.operands[0] : failedOperand, error, code);
  }
  Notes notes(options.json);
  for (const lib::McpNote& note : plan.failed) notes.Failed(note);
  for (const lib::McpNote& note : plan.skipped) notes.Skipped(note);
  if (!options.dryRun) return Execute(options, plan, notes);
  Totals totals;
  totals.folders = PrintDryRun(plan);
  totals.items = plan.items.size();
  totals.bytes = static_cast<double>(plan.bytes);
  totals.links = plan.links.size();
  notes.Finish();
  PrintSummary(options, totals, notes);
  return notes.failed == 0 ? cli::kExitOk : cli::kExitFailure;
}

}  // namespace

orb::Run orb::AddMcp(CLI::App& orb) {
  auto options = std::make_shared<Options>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "copy many streams at once (massive copy)")
          .Usage("orb mcp [OPTIONS] SRC_DIR DST_DIR")
          .Usage("orb mcp [OPTIONS] --list FILE")
          .About("Copies many streams in one massive transfer; each vault site copies its share in one batch (the\n"
                 "local-file sites in parallel, ORB_FILE_COPY_THREADS workers, default the hardware threads, at most 8).\n"
                 "\n"
                 "  SRC_DIR DST_DIR  the tree below the local folder SRC_DIR is made again below DST_DIR (made when\n"
                 "                   missing): every folder, empty ones too, every file, and every symbolic link\n"
                 "                   as a link (with -L, what it names); special files (FIFOs, sockets, devices)\n"
                 "                   are skipped with a notice and counted. A DST_DIR of another site than the\n"
                 "                   local files receives the files only (local files into a store go as an upload,\n"
                 "                   UploadUrls). SRC_DIR may be an object-store folder (s3://BUCKET/DIR/): every\n"
                 "                   object below it is copied.\n"
                 "  --list FILE      the pairs of FILE ('-': standard input), one \"SRC DST\" per line: a tab\n"
                 "                   separates them when the line holds one, else the first spaces; URLs or paths;\n"
                 "                   empty lines and lines starting with '#' are skipped")
          .Notes("A progress bar (items, bytes, rate, time left), as wide as the terminal, is drawn on standard\n"
                 "error when it is a terminal; a summary line is printed at the end. Failed and skipped items are\n"
                 "listed on standard error, at most 5 with the same reason, then their count. Exit status 1 when\n"
                 "any item failed.");
  cmd.add_flag("-L,--follow", options->follow, "copy what symbolic links name instead of the links");
  cmd.add_flag("-p,--preserve", options->preserve,
               "give copied files and made folders the times and permission bits of their sources");
  cmd.add_flag("-n,--no-clobber", options->noClobber, "leave existing targets alone (counted as skipped)");
  cmd.add_flag("--dry-run", options->dryRun, "print what would be made and copied, change nothing");
  cmd.add_flag("--download", options->download, "use DownloadUrls (the source sites' copiers) instead of CopyUrlsToUrls");
  cmd.add_flag("--async", options->async, "use DownloadUrlsAsyncV2 and wait for its future");
  cmd.add_flag("--json", options->json, "the summary, each failed and each skipped item as one JSON object per line");
  cmd.add_option("--list", options->list, "read the pairs from FILE ('-': standard input)")->type_name("FILE");
  cmd.add_option("OPERAND", options->operands);
  return [options, &cmd] {
    options->hasList = cmd.get_option("--list")->count() > 0;
    options->sizes = ::isatty(STDERR_FILENO) != 0 || options->dryRun;  // a bar's total, or the dry run's
    return Mcp(*options);
  };
}
