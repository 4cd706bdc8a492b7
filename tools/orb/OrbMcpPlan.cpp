#include "tools/orb/OrbMcpPlan.h"

#include <fstream>
#include <iostream>
#include <utility>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "platform/os/KorErrno.h"
#include "platform/os/KorPosix.h"
#include "sites/KorOrbS3Site.h"
#include "tools/orb/OrbLibrary.h"
#include "tools/orb/OrbTree.h"

namespace orb::lib {

namespace {

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::string Join(const std::string& base, const std::string& relative) {
  if (relative.empty()) return base;
  return base.empty() || base.back() == '/' ? base + relative : base + "/" + relative;
}

KorOrbUrl ChildUrl(const KorOrbUrl& root, const std::string& relative) {
  const std::string base = root.GetIdentifier().ConvertToChar();
  return KorOrbUrl(root.GetProtocolKeyString(), root.GetSiteKeyString(),
                   KorUnicodeString(base.empty() ? relative : Join(base, relative)));
}

// The native path of a local target word (a path or a local-file URL); false for any other URL.
bool LocalPath(const std::string& word, const KorOrbUrl& url, std::string& path) {
  if (!LooksLikeUrl(word)) {
    path = AbsolutePath(word);
    return true;
  }
  return SUCCEEDED(NativePathOf(url, path));
}

bool TargetExists(const std::string& targetPath, const KorOrbUrl& targetUrl) {
  struct stat info;
  if (!targetPath.empty()) return KorOs::LStat(targetPath.c_str(), &info) == 0;
  return KorOrbUrlAndStreamManager().QueryUrl(targetUrl, nullptr) == S_OK;
}

// What the plan does with one entry of the source tree.
struct TreePlanner {
  const McpOptions& options;
  McpPlan& plan;
  std::string fromWord, toWord, sourceRoot, targetRoot;  // targetRoot empty for a remote target
  KorOrbUrl targetRootUrl;

  void Add(const TreeEntry& entry) {
    const std::string shownSource = Join(fromWord, entry.relative);
    const std::string shownTarget = Join(toWord, entry.relative);
    const std::string targetPath = targetRoot.empty() ? std::string() : Join(targetRoot, entry.relative);
    KorOrbUrl targetUrl =
        targetRoot.empty() ? ChildUrl(targetRootUrl, entry.relative) : FileUrlOfPath(targetPath);
    switch (entry.kind) {
      case TreeEntry::Kind::kUnreadable:
        return plan.failed.push_back({shownSource, Reason(entry.error), entry.error});
      case TreeEntry::Kind::kSpecial:
        return plan.skipped.push_back({shownSource, SpecialKind(entry.info.mode)});
      case TreeEntry::Kind::kFolder:
        if (!targetRoot.empty()) plan.folders.push_back({shownTarget, targetPath, entry.info});
        return;
      default:
        break;
    }
    if (options.noClobber && TargetExists(targetPath, targetUrl)) {
      return plan.skipped.push_back({shownSource, "the target exists (--no-clobber)"});
    }
    if (entry.kind == TreeEntry::Kind::kLink) {
      if (targetRoot.empty()) {
        return plan.skipped.push_back({shownSource, "a symbolic link, and the target keeps no links (-L copies what it names)"});
      }
      return plan.links.push_back({shownSource, shownTarget, targetPath, entry.linkTarget});
    }
    plan.bytes += static_cast<std::uint64_t>(entry.info.size);
    plan.AddItem({shownSource, shownTarget, targetPath, entry.info, true},
                 FileUrlOfPath(Join(sourceRoot, entry.relative)), std::move(targetUrl));
  }
};

}  // namespace

// The plan of an object-store folder ("s3://b/dir/"): every object below it, to the same place below `to`.
bool PlanStoreFolder(const std::string& from, const std::string& to, McpPlan& plan, std::string& error,
                     HRESULT& code) {
  KorOrbUrl fromUrl;
  if (!ToUrl(from, fromUrl, error)) {
    code = E_INVALIDARG;
    return false;
  }
  std::vector<std::pair<KorOrbUrl, std::uint64_t>> objects;
  code = KorOrbS3ListUnder(fromUrl, objects);
  if (FAILED(code)) {
    error = Reason(code, &fromUrl);
    return false;
  }
  std::string prefix = fromUrl.GetIdentifier().ConvertToChar();
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  const std::string base = !to.empty() && to.back() == '/' ? to : to + "/";
  for (const auto& [url, size] : objects) {
    McpItem item;
    item.source = Text(url);
    item.target = base + url.GetIdentifier().ConvertToChar().substr(prefix.size());
    std::string ignored;
    KorOrbUrl targetUrl;
    if (!ToUrl(item.target, targetUrl, ignored)) {
      plan.failed.push_back({item.target, ignored, E_INVALIDARG});
      continue;
    }
    LocalPath(item.target, targetUrl, item.targetPath);
    plan.bytes += size;
    plan.AddItem(std::move(item), url, std::move(targetUrl));
  }
  return true;
}

bool PlanFolders(const std::string& from, const std::string& to, const McpOptions& options, McpPlan& plan,
                 std::string& error, HRESULT& code) {
  if (from.rfind("s3://", 0) == 0) return PlanStoreFolder(from, to, plan, error, code);
  KorOrbUrl fromUrl, toUrl;
  std::string sourceRoot;
  if (!ToUrl(from, fromUrl, error)) {
    code = error == kNotAFolder ? KorHResultFromErrno(ENOTDIR) : E_INVALIDARG;
    return false;
  }
  if (!ToUrl(to, toUrl, error)) {
    code = error == kNotAFolder ? KorHResultFromErrno(ENOTDIR) : E_INVALIDARG;
    plan.failedOperand = to;
    return false;
  }
  if (!LocalPath(from, fromUrl, sourceRoot)) {
    error = "not a local folder (the source of a tree copy is a folder of this machine)";
    code = E_INVALIDARG;
    return false;
  }
  struct stat info;
  if (KorOs::Stat(sourceRoot.c_str(), &info) != 0) {
    code = KorHResultFromLastErrno();
    error = Reason(code);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    code = KorHResultFromErrno(ENOTDIR);
    error = "not a folder";
    return false;
  }
  TreePlanner planner{options, plan, from, to, sourceRoot, std::string(), toUrl};
  if (!LocalPath(to, toUrl, planner.targetRoot)) planner.targetRoot.clear();
  struct stat targetInfo;
  if (!planner.targetRoot.empty() && KorOs::Stat(planner.targetRoot.c_str(), &targetInfo) == 0 &&
      !S_ISDIR(targetInfo.st_mode)) {
    code = KorHResultFromErrno(ENOTDIR);  // as cp -r and rsync: a tree never goes over a file
    error = "not a folder";
    plan.failedOperand = to;
    return false;
  }
  if (!planner.targetRoot.empty()) plan.folders.push_back({to, planner.targetRoot, McpInfo(info)});
  std::vector<TreeEntry> entries;
  code = WalkTree(sourceRoot, options.follow, entries);
  if (FAILED(code)) {
    error = Reason(code);
    return false;
  }
  plan.ReserveItems(entries.size());  // at most one item an entry, no array growth
  for (const TreeEntry& entry : entries) planner.Add(entry);
  return true;
}

namespace {

// One line of a list: the pair, or a failed note.
void PlanLine(const std::string& text, int number, const McpOptions& options, McpPlan& plan) {
  const std::string where = "line " + std::to_string(number);
  std::size_t cut = text.find('\t');
  if (cut == std::string::npos) cut = text.find_first_of(' ');
  if (cut == std::string::npos) return plan.failed.push_back({where, "has no target", E_INVALIDARG});
  McpItem item;
  item.source = Trim(text.substr(0, cut));
  item.target = Trim(text.substr(cut + 1));
  std::string error;
  KorOrbUrl sourceUrl, targetUrl;
  if (!ToUrl(item.source, sourceUrl, error))
    return plan.failed.push_back({where + ": " + item.source, error, E_INVALIDARG});
  if (!ToUrl(item.target, targetUrl, error))
    return plan.failed.push_back({where + ": " + item.target, error, E_INVALIDARG});
  std::string sourcePath;
  if (SUCCEEDED(NativePathOf(sourceUrl, sourcePath))) {
    struct stat info;
    item.haveInfo = KorOs::Stat(sourcePath.c_str(), &info) == 0;
    if (item.haveInfo) item.info = McpInfo(info);
  }
  if (FAILED(NativePathOf(targetUrl, item.targetPath))) item.targetPath.clear();
  if (options.noClobber && TargetExists(item.targetPath, targetUrl)) {
    return plan.skipped.push_back({item.source, "the target exists (--no-clobber)"});
  }
  if (item.haveInfo) plan.bytes += static_cast<std::uint64_t>(item.info.size);
  plan.AddItem(std::move(item), std::move(sourceUrl), std::move(targetUrl));
}

}  // namespace

bool PlanList(const std::string& file, const McpOptions& options, McpPlan& plan, std::string& error) {
  std::ifstream in;
  if (file != "-") {
    in.open(file);
    if (!in) {
      error = file + ": cannot read the list";
      return false;
    }
  }
  std::istream& stream = file == "-" ? std::cin : in;
  std::string line;
  for (int number = 1; std::getline(stream, line); ++number) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    PlanLine(line, number, options, plan);
  }
  if (stream.bad()) {
    error = file + ": cannot read the list";
    return false;
  }
  return true;
}

}  // namespace orb::lib
