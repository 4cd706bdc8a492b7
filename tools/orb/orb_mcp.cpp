// orb mcp: massive copy of many streams at once (CopyUrlsToUrls, DownloadUrls or DownloadUrlsAsyncV2),
// from a list of pairs or from a source folder mirrored into a target folder (folders, links and special
// files as OrbMcpPlan.h says), with a progress bar on a terminal.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <deque>
#include <thread>
#include <optional>
#include <set>
#include <system_error>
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

namespace orb_mcp {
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
// the others counted, then summed up in one line at the end; --json writes every one. The walk and the
// copies write them from their own threads: each line is written whole.
class Notes {
 public:
  static constexpr std::uint64_t kShown = 5;
  explicit Notes(bool json) : json_(json) {}

  void Failed(const orb::lib::McpNote& note, const std::string& sourceUrl = "", const std::string& targetUrl = "") {
    std::lock_guard<std::mutex> lock(mutex_);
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
    std::lock_guard<std::mutex> lock(mutex_);
    ++skipped;
    if (json_) {
      orb::cli::PrintJson(orb::cli::Json{{"skipped", note.what}, {"reason", note.reason}});
    } else if (++groups_[{note.reason, S_OK, true}] <= kShown) {
      orb::cli::Failure(kName, "skipped " + note.what + ": " + note.reason);
    }
  }
  // The lines that sum up what was not written one by one.
  void Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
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

  std::atomic<std::uint64_t> failed{0}, skipped{0};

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
  std::mutex mutex_;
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

// The massive transfer of the plan's items; each failed item gets its note (the copiers' failures kept
// from position `firstFailure` on are this transfer's). Answers the transfer's code.
HRESULT Transfer(const Options& options, orb::lib::McpPlan& plan, Notes& notes, std::set<std::size_t>& failedItems,
                 std::size_t firstFailure, std::uint64_t& noted) {
  using namespace orb;
  KorArkArray<KorOrbStreamDownloadError> errors;
  const HRESULT hr = RunTransfer(options, plan, errors);
  std::optional<ItemFinder> finder;  // made at the first failure only
  // The copiers record failures as their workers finish them: they are noted in plan order.
  struct Pending {
    std::size_t order;
    lib::McpNote note;
    std::string sourceUrl, targetUrl;
  };
  std::vector<Pending> pending;
  auto noteItem = [&](const std::string& sourceUrl, const std::string& targetUrl, const std::string& reason,
                      HRESULT code) {
    if (!finder) finder.emplace(plan);
    ++noted;
    // Without a target URL, an item of a source that several items share is named by its source only.
    const bool sourceOnly = targetUrl.empty() && finder->Shared(sourceUrl);
    const std::size_t* index = finder->Find(plan, sourceUrl, targetUrl);
    if (index != nullptr && !sourceOnly) failedItems.insert(*index);
    std::string what = sourceUrl;
    if (index != nullptr) what = sourceOnly ? plan.ShownSource(*index) : plan.ShownSource(*index) + " -> " + plan.ShownTarget(*index);
    pending.push_back({index == nullptr ? plan.items.size() : *index,
                       {what,
                        reason.empty()
                            ? lib::Reason(code, index == nullptr ? nullptr : &plan.sources[static_cast<int>(*index)])
                            : reason,
                        code},
                       sourceUrl, targetUrl});
  };
  if (options.async) {
    for (int i = 0; i < errors.Size(); ++i) noteItem(lib::Text(errors[i].url), "", errors[i].errorMessage.ConvertToChar(), S_OK);
  } else {
    const std::vector<KorOrbFileCopyFailure> failures = KorOrbFileCopyProgress::Get().Failures();
    for (std::size_t i = firstFailure; i < failures.size(); ++i) noteItem(failures[i].source, failures[i].target, "", failures[i].code);
  }
  std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.order < b.order; });
  for (const Pending& p : pending) notes.Failed(p.note, p.sourceUrl, p.targetUrl);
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

// -p: the copied files get their sources' times and permission bits.
void KeepItemAttributes(const orb::lib::McpPlan& plan, const std::set<std::size_t>& failedItems, Notes& notes) {
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    const orb::lib::McpItem& item = plan.items[i];
    std::string targetPath;
    if (failedItems.count(i) != 0 || !item.haveInfo) continue;
    if (FAILED(orb::lib::NativePathOf(plan.targets[static_cast<int>(i)], targetPath))) continue;
    const HRESULT hr = KeepAttributes(targetPath, item.info, false);
    if (FAILED(hr)) notes.Failed({plan.ShownTarget(i), "times not kept: " + orb::lib::Reason(hr), hr});
  }
}

// -p: the made folders, deepest first, get their sources' times and permission bits (once every copy
// into them is done).
void KeepFolderAttributes(const std::vector<orb::lib::McpFolder>& folders, Notes& notes) {
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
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
                             {"failed", notes.failed.load()},
                             {"bytes", static_cast<std::uint64_t>(totals.bytes)},
                             {"milliseconds", static_cast<std::uint64_t>(totals.seconds * 1000)},
                             {"result", lib::ResultText(totals.result)},
                             {"folders", totals.folders},
                             {"links", totals.links},
                             {"skipped", notes.skipped.load()},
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

// The worker count of the file sites' copies when ORB_FILE_COPY_THREADS does not set it, from the mean
// size of the first batch's items (the figures are in the README, "orb mcp threads"). Small files cost
// the kernel's work of making and naming each one, which every hardware thread shares out (100,000 x
// 16 B: 39-41 us a file on 15 threads, 45-52 on 8, 51-59 on 4, 66-81 on 1). Large files are bound by
// memory and disk bandwidth: more threads help less and less (32 x 32 MiB: 0.29 s on 2 threads, 0.16 on
// 4, 0.15 on 8, 0.11 on 15), so they get at most 16, where many more parallel streams would only compete.
std::size_t CopyThreadsFor(std::uint64_t meanBytes) {
  constexpr std::uint64_t kLarge = 1 << 20;  // 1 MiB
  constexpr std::size_t kMostForLarge = 16;
  const std::size_t hardware = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 256);
  return meanBytes < kLarge ? hardware : std::min(hardware, kMostForLarge);
}

// Runs a plan as the planner makes it: folders and links are made as they come, and items are copied in
// batches by a thread of its own while the walk goes on (the first batch is small so that copies start
// at once; later ones grow, to keep the pause between two transfers rare). At most one batch waits while
// another is copied: the plan is never held whole.
class Runner final : public orb::lib::McpSink {
 public:
  static constexpr std::size_t kFirstBatch = 256, kLargestBatch = 16384;

  Runner(const Options& options, Notes& notes) : options_(options), notes_(notes) {
    KorOrbFileCopyProgress::Get().Reset();
  }
  ~Runner() override { Finish(); }

  void Tree(const orb::lib::McpTree& tree) override { tree_ = tree; }
  void Folder(orb::lib::McpFolder folder) override;
  void Link(orb::lib::McpLink link) override;
  void Item(orb::lib::McpItem item, KorOrbUrl source, KorOrbUrl target) override;
  void Skipped(orb::lib::McpNote note) override { notes_.Skipped(note); }
  void Failed(orb::lib::McpNote note) override { notes_.Failed(note); }

  // Hands over the last batch and waits for every copy; then -p of the folders. Idempotent.
  void Finish();

  std::uint64_t items = 0, folders = 0, links = 0;
  std::uint64_t knownBytes = 0;     // the sizes of the items the plan knows
  std::uint64_t uncountedBytes = 0; // the sizes of items copied by transfers that counted none
  HRESULT result = S_OK;            // the first failed transfer's code, else S_FALSE when one had it

 private:
  void Hand();
  void CopyBatches();
  void CopyBatch(orb::lib::McpPlan& batch);

  const Options& options_;
  Notes& notes_;
  orb::lib::McpTree tree_;
  std::vector<orb::lib::McpFolder> madeFolders_;  // -p only
  bool firstFolder_ = true;
  const bool drawBar_ = ::isatty(STDERR_FILENO) != 0;  // drawn from the first item on
  std::unique_ptr<orb::lib::ProgressBar> bar_;
  std::unique_ptr<orb::lib::McpPlan> filling_;
  std::size_t batchLimit_ = kFirstBatch;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<orb::lib::McpPlan>> waiting_;
  bool walkDone_ = false, started_ = false, finished_ = false;
  std::thread copier_;
};

void Runner::Folder(orb::lib::McpFolder folder) {
  const bool root = firstFolder_;
  firstFolder_ = false;
  if (!Exists(folder.targetPath)) {
    const HRESULT hr = MakeFolder(folder.targetPath, root);
    if (FAILED(hr)) notes_.Failed({folder.target, orb::lib::Reason(hr), hr});
    folders += SUCCEEDED(hr) && !root ? 1 : 0;
  }
  if (options_.preserve) madeFolders_.push_back(std::move(folder));
}

void Runner::Link(orb::lib::McpLink link) {
  const HRESULT hr = MakeLink(link);
  if (FAILED(hr)) notes_.Failed({link.source + " -> " + link.target, orb::lib::Reason(hr), hr});
  links += SUCCEEDED(hr) ? 1 : 0;
}

void Runner::Item(orb::lib::McpItem item, KorOrbUrl source, KorOrbUrl target) {
  if (!filling_) {
    filling_ = std::make_unique<orb::lib::McpPlan>();
    filling_->tree = tree_;
    filling_->ReserveItems(batchLimit_);
  }
  ++items;
  if (item.haveInfo) knownBytes += static_cast<std::uint64_t>(item.info.size);
  if (!bar_ && drawBar_) bar_ = std::make_unique<orb::lib::ProgressBar>(0, 0);
  if (bar_) bar_->Grow(1, item.haveInfo ? static_cast<std::uint64_t>(item.info.size) : 0);
  filling_->Item(std::move(item), std::move(source), std::move(target));
  if (filling_->items.size() >= batchLimit_) Hand();
}

// Queues the batch being filled (waiting while another one waits); the first one also chooses the
// worker count and starts the copying thread.
void Runner::Hand() {
  if (!filling_) return;
  if (!started_) {
    started_ = true;
    const std::uint64_t mean = filling_->bytes / filling_->items.size();
    if (std::getenv("ORB_FILE_COPY_THREADS") == nullptr) {  // before any other thread may read it
      ::setenv("ORB_FILE_COPY_THREADS", std::to_string(CopyThreadsFor(mean)).c_str(), 0);
    }
    try {
      copier_ = std::thread([this] { CopyBatches(); });
    } catch (const std::system_error&) {
      started_ = false;  // no thread: the batches are copied here
    }
  }
  batchLimit_ = std::min(kLargestBatch, batchLimit_ * 2);
  if (!copier_.joinable()) {
    CopyBatch(*filling_);
    filling_.reset();
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.empty(); });
  waiting_.push_back(std::move(filling_));
  changed_.notify_all();
}

void Runner::CopyBatches() {
  for (;;) {
    std::unique_ptr<orb::lib::McpPlan> batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !waiting_.empty() || walkDone_; });
      if (waiting_.empty()) return;
      batch = std::move(waiting_.front());
      waiting_.pop_front();
      changed_.notify_all();
    }
    CopyBatch(*batch);
  }
}

// One massive transfer of `batch`, its failures noted, -p of its files.
void Runner::CopyBatch(orb::lib::McpPlan& batch) {
  using namespace orb;
  KorOrbFileCopyProgress& progress = KorOrbFileCopyProgress::Get();
  const std::uint64_t doneBefore = progress.ItemsDone(), failedItemsBefore = progress.ItemsFailed();
  std::set<std::size_t> failedItems;
  std::uint64_t noted = 0;
  const HRESULT hr = Transfer(options_, batch, notes_, failedItems, progress.Failures().size(), noted);
  if (hr == S_FALSE) NoteItemsNoSiteTakes(batch, notes_, failedItems);
  if (FAILED(hr) && noted == 0 && failedItems.empty() && progress.ItemsFailed() == failedItemsBefore) {
    notes_.Failed({std::to_string(batch.items.size()) + " items", "the transfer failed: " + lib::Reason(hr), hr});
  }
  if (hr == S_OK && progress.ItemsDone() == doneBefore) uncountedBytes += ItemBytes(batch);
  if (options_.preserve) KeepItemAttributes(batch, failedItems, notes_);
  if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  if (hr == S_FALSE && result == S_OK) result = S_FALSE;
}

void Runner::Finish() {
  if (finished_) return;
  finished_ = true;
  Hand();
  if (bar_) bar_->Counted();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    walkDone_ = true;
  }
  changed_.notify_all();
  if (copier_.joinable()) copier_.join();
  if (bar_) bar_->Stop();
  if (options_.preserve) KeepFolderAttributes(madeFolders_, notes_);
}

// Makes and copies the tree or list of the options as it is planned, then prints the summary.
int Execute(const Options& options, Notes& notes) {
  using namespace orb;
  Runner runner(options, notes);
  std::string error, failedOperand;
  HRESULT code = E_FAIL;
  const Clock::time_point start = Clock::now();
  if (options.hasList ? !lib::PlanList(options.list, options, runner, error)
                      : !lib::PlanFolders(options.operands[0], options.operands[1], options, runner, error, code,
                                          failedOperand)) {
    if (runner.items == 0 && runner.folders == 0 && runner.links == 0) {  // nothing done: a plain failure
      runner.Finish();
      if (options.hasList) return cli::Failure(kName, error);
      return lib::Failure(kName, failedOperand.empty() ? options.operands[0] : failedOperand, error, code);
    }
    notes.Failed({options.hasList ? options.list : options.operands[0], error, options.hasList ? E_FAIL : code});
  }
  runner.Finish();
  Totals totals;
  totals.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  totals.items = runner.items;
  totals.folders = runner.folders;
  totals.links = runner.links;
  totals.result = runner.result;
  KorOrbFileCopyProgress& progress = KorOrbFileCopyProgress::Get();
  const std::uint64_t unlisted = options.async ? 0 : progress.ItemsFailed();
  if (unlisted > progress.Failures().size()) notes.failed += unlisted - progress.Failures().size();  // only the first keep their URLs
  // The bytes the copiers counted. When they counted no item (the library copied them itself, for sites
  // without a copier) and every item was copied, the sizes of the items.
  totals.bytes = static_cast<double>(progress.BytesDone());
  if (progress.ItemsDone() == 0 && totals.result == S_OK) totals.bytes = static_cast<double>(runner.uncountedBytes);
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
  Notes notes(options.json);
  if (!options.dryRun) return Execute(options, notes);
  lib::McpPlan plan;
  std::string error, failedOperand;
  HRESULT code = E_FAIL;
  if (options.hasList ? !lib::PlanList(options.list, options, plan, error)
                      : !lib::PlanFolders(options.operands[0], options.operands[1], options, plan, error, code,
                                          failedOperand)) {
    if (options.hasList) return cli::Failure(kName, error);
    return lib::Failure(kName, failedOperand.empty() ? options.operands[0] : failedOperand, error, code);
  }
  for (const lib::McpNote& note : plan.failed) notes.Failed(note);
  for (const lib::McpNote& note : plan.skipped) notes.Skipped(note);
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
}  // namespace orb_mcp

orb::Run orb::AddMcp(CLI::App& orb) {
  using namespace orb_mcp;
  auto options = std::make_shared<Options>();
  cli::Command& cmd =
      cli::AddCommand(orb, kName, "copy many streams at once (massive copy)")
          .Usage("orb mcp [OPTIONS] SRC_DIR DST_DIR")
          .Usage("orb mcp [OPTIONS] --list FILE")
          .About("Copies many streams in massive transfers, started while a tree is still being walked; each vault\n"
                 "site copies its share in one batch (the local-file sites in parallel, ORB_FILE_COPY_THREADS workers;\n"
                 "by default every hardware thread for files below 1 MiB on average, at most 16 for larger ones).\n"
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
