#include "tools/orb/OrbMcpPlan.h"

#include <fstream>
#include <iostream>
#include <utility>

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorOrbUrlUtils.h"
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

// An empty base gives the relative part alone, and a base ending in '/' gets no second one: "a/"
// and "b" make "a/b".
std::string Join(const std::string& base, const std::string& relative) {
  if (relative.empty()) return base;
  return base.empty() || base.back() == '/' ? base + relative : base + "/" + relative;
}

// The URL of the entry `name` of the folder URL `folder`; `path` is the entry's native path when the
// folder is local. A local folder with an empty site (a folder directly under "/") has its children's
// URLs in the path form: file:///top holds file://top/name.
KorOrbUrl ChildUrl(const KorOrbUrl& folder, std::string_view name, bool local, const std::string& path) {
  if (local && folder.GetSite().IsEmpty()) return FileUrlOfPath(path);
  return KorOrbUrlUtils::ChildUrl(folder, name);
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
  // LStat does not follow links, so a link whose target is missing still counts as an existing
  // target. For a remote URL only S_OK means that it exists.
  if (!targetPath.empty()) return KorOs::LStat(targetPath.c_str(), &info) == 0;
  return KorOrbUrlAndStreamManager().QueryUrl(targetUrl, nullptr) == S_OK;
}

// What the plan does with one entry of the source tree. The URLs of a folder's entries are made from
// the folder's URLs, kept for each depth of the walk.
struct TreePlanner {
  // Handles the entries of one walk and relies on the walk giving a folder before its contents.
  // Index 0 of both URL lists is the root, which PlanFolders puts there before the walk starts.
  const McpOptions& options;
  McpSink& sink;
  McpTree words;
  std::string sourceRoot, targetRoot;  // targetRoot empty for a remote target
  std::vector<KorOrbUrl> sourceFolders, targetFolders;  // [d]: the URLs of the folder at depth d

  void Add(const TreeEntry& entry) {
    const auto shownSource = [&] { return Join(words.fromWord, entry.relative); };
    switch (entry.kind) {
      case TreeEntry::Kind::kUnreadable:
        return sink.Failed({shownSource(), Reason(entry.error), entry.error});
      case TreeEntry::Kind::kSpecial:
        return sink.Skipped({shownSource(), SpecialKind(entry.info.mode)});
      default:
        break;
    }
    const bool local = !targetRoot.empty();
    const std::string targetPath = local ? Join(targetRoot, entry.relative) : std::string();
    // Entries directly in the root have depth 1, so their parent is index 0. For "a/b.txt" at
    // depth 2 the parent is index 1, the URL stored when folder "a" was met.
    const std::size_t parent = static_cast<std::size_t>(entry.depth - 1);
    KorOrbUrl targetUrl = ChildUrl(targetFolders[parent], entry.Name(), local, targetPath);
    if (entry.kind == TreeEntry::Kind::kFolder) {
      // Cuts off what an earlier branch left behind. After "a/x/f", folder "b" at depth 1 has
      // parent 0: the lists shrink to the root alone, dropping "a" and "a/x", and "b" takes index
      // 1.
      sourceFolders.resize(parent + 1);
      targetFolders.resize(parent + 1);
      sourceFolders.push_back(ChildUrl(sourceFolders[parent], entry.Name(), true, Join(sourceRoot, entry.relative)));
      targetFolders.push_back(std::move(targetUrl));
      // Folders are announced for local targets only. This branch comes before the --no-clobber
      // test, so an existing target folder does not hold back the entries inside it.
      if (local) sink.Folder({Join(words.toWord, entry.relative), targetPath, entry.info});
      return;
    }
    if (options.noClobber && TargetExists(targetPath, targetUrl)) {
      return sink.Skipped({shownSource(), "the target exists (--no-clobber)"});
    }
    // A link is passed on as a link, with the text it points to, and is not opened as a stream. It
    // comes after the --no-clobber test, so an existing target also protects against links.
    if (entry.kind == TreeEntry::Kind::kLink) {
      if (!local) {
        return sink.Skipped({shownSource(), "a symbolic link, and the target keeps no links (-L copies what it names)"});
      }
      return sink.Link({shownSource(), Join(words.toWord, entry.relative), targetPath, entry.linkTarget});
    }
    McpItem item;
    // Only the relative path is stored, and it serves both sides; inTree tells McpTree::Source and
    // McpTree::Target to put the typed words in front.
    item.source = entry.relative;
    item.info = entry.info;
    item.haveInfo = true;
    item.inTree = true;
    KorOrbUrl sourceUrl = ChildUrl(sourceFolders[parent], entry.Name(), true, Join(sourceRoot, entry.relative));
    sink.Item(std::move(item), std::move(sourceUrl), std::move(targetUrl));
  }
};

}  // namespace

std::string McpTree::Source(const McpItem& item) const {
  return item.inTree ? Join(fromWord, item.source) : item.source;
}

std::string McpTree::Target(const McpItem& item) const {
  // Uses item.source on purpose: within a tree the relative path is the same on both sides. With
  // toWord "out" and source "a/b" the answer is "out/a/b".
  return item.inTree ? Join(toWord, item.source) : item.target;
}

// The plan of an object-store folder ("s3://b/dir/"): every object below it, to the same place below `to`.
bool PlanStoreFolder(const std::string& from, const std::string& to, McpSink& sink, std::string& error,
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
    // A target that cannot be written as a URL fails alone; the remaining objects are still
    // planned.
    if (!ToUrl(item.target, targetUrl, ignored)) {
      sink.Failed({item.target, ignored, E_INVALIDARG});
      continue;
    }
    item.info.size = static_cast<std::int64_t>(size);
    item.haveInfo = true;
    sink.Item(std::move(item), url, std::move(targetUrl));
  }
  return true;
}

bool PlanFolders(const std::string& from, const std::string& to, const McpOptions& options, McpSink& sink,
                 std::string& error, HRESULT& code, std::string& failedOperand) {
  // Tested on the word as typed and before any other check, so the local-folder rules below do not
  // apply to object-store sources.
  if (from.rfind("s3://", 0) == 0) return PlanStoreFolder(from, to, sink, error, code);
  KorOrbUrl fromUrl, toUrl;
  std::string sourceRoot;
  if (!ToUrl(from, fromUrl, error)) {
    // ToUrl answers only with a text, so the code is chosen by comparing that text: a file named
    // as a folder gets ENOTDIR, other refusals E_INVALIDARG.
    code = error == kNotAFolder ? KorHResultFromErrno(ENOTDIR) : E_INVALIDARG;
    return false;
  }
  if (!ToUrl(to, toUrl, error)) {
    code = error == kNotAFolder ? KorHResultFromErrno(ENOTDIR) : E_INVALIDARG;
    // Set only when the target is at fault; for the other failures failedOperand is left as the
    // caller passed it.
    failedOperand = to;
    return false;
  }
  if (!LocalPath(from, fromUrl, sourceRoot)) {
    error = "not a local folder (the source of a tree copy is a folder of this machine)";
    code = E_INVALIDARG;
    return false;
  }
  struct stat info;
  // Stat follows links, so a link to a folder is accepted as the source root.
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
  TreePlanner planner{options, sink, {from, to}, sourceRoot, std::string(), {}, {}};
  // From here on an empty targetRoot means a remote target; TreePlanner::Add chooses its behaviour
  // by it.
  if (!LocalPath(to, toUrl, planner.targetRoot)) planner.targetRoot.clear();
  struct stat targetInfo;
  // A target that does not exist yet passes this check; only an existing one that is no folder is
  // refused.
  if (!planner.targetRoot.empty() && KorOs::Stat(planner.targetRoot.c_str(), &targetInfo) == 0 &&
      !S_ISDIR(targetInfo.st_mode)) {
    code = KorHResultFromErrno(ENOTDIR);  // as cp -r and rsync: a tree never goes over a file
    error = "not a folder";
    failedOperand = to;
    return false;
  }
  // The root is listed before anything is handed over: a source that cannot be read fails alone.
  KorOs::Dir probe(sourceRoot.c_str());
  if (!probe.IsOpen()) {
    code = KorHResultFromLastErrno();
    error = Reason(code);
    return false;
  }
  sink.Tree(planner.words);
  planner.sourceFolders.push_back(FileUrlOfPath(sourceRoot));
  // A local root is rebuilt from its native path, so that children's URLs start from the library's
  // form however the word was typed.
  planner.targetFolders.push_back(planner.targetRoot.empty() ? toUrl : FileUrlOfPath(planner.targetRoot));
  // The root is not an entry of the walk, so its target folder is announced here, with the source
  // root's attributes.
  if (!planner.targetRoot.empty()) sink.Folder({to, planner.targetRoot, McpInfo(info)});
  // A failure of the walk can come after entries were already handed over, so a false answer does
  // not mean that the sink received nothing.
  code = WalkTree(sourceRoot, options.follow, [&planner](const TreeEntry& entry) { planner.Add(entry); });
  if (FAILED(code)) {
    error = Reason(code);
    return false;
  }
  return true;
}

namespace {

// One line of a list: the pair, or a failed note.
void PlanLine(const std::string& text, int number, const McpOptions& options, McpSink& sink) {
  const std::string where = "line " + std::to_string(number);
  // A tab is preferred, which lets names contain spaces: "a b<TAB>c d" pairs "a b" with "c d".
  // Without a tab the first space divides, so "a b c" pairs "a" with "b c". The line arrives
  // trimmed and not empty, so neither side can be empty.
  std::size_t cut = text.find('\t');
  if (cut == std::string::npos) cut = text.find_first_of(' ');
  if (cut == std::string::npos) return sink.Failed({where, "has no target", E_INVALIDARG});
  McpItem item;
  item.source = Trim(text.substr(0, cut));
  item.target = Trim(text.substr(cut + 1));
  std::string error;
  KorOrbUrl sourceUrl, targetUrl;
  if (!ToUrl(item.source, sourceUrl, error))
    return sink.Failed({where + ": " + item.source, error, E_INVALIDARG});
  if (!ToUrl(item.target, targetUrl, error))
    return sink.Failed({where + ": " + item.target, error, E_INVALIDARG});
  std::string sourcePath;
  // The file is looked at only when an option needs its attributes, which spares a system call per
  // line. Remote sources have no native path and get no attributes here; a failed Stat is not an
  // error at this point.
  if ((options.preserve || options.sizes) && SUCCEEDED(NativePathOf(sourceUrl, sourcePath))) {
    struct stat info;
    item.haveInfo = KorOs::Stat(sourcePath.c_str(), &info) == 0;
    if (item.haveInfo) item.info = McpInfo(info);
  }
  std::string targetPath;
  // An empty path makes TargetExists ask the target's site instead of the file system.
  if (options.noClobber && FAILED(NativePathOf(targetUrl, targetPath))) targetPath.clear();
  if (options.noClobber && TargetExists(targetPath, targetUrl)) {
    return sink.Skipped({item.source, "the target exists (--no-clobber)"});
  }
  sink.Item(std::move(item), std::move(sourceUrl), std::move(targetUrl));
}

}  // namespace

bool PlanList(const std::string& file, const McpOptions& options, McpSink& sink, std::string& error) {
  std::ifstream in;
  if (file != "-") {
    in.open(file);
    if (!in) {
      error = file + ": cannot read the list";
      return false;
    }
  }
  // "-" reads the list from standard input; a file of that name can be given as "./-".
  std::istream& stream = file == "-" ? std::cin : in;
  std::string line;
  // The number rises for blank and comment lines too, so "line N" in a message matches the line in
  // the list.
  for (int number = 1; std::getline(stream, line); ++number) {
    line = Trim(line);
    // A source whose name begins with '#' has to be written as "./#name", or its line is taken as
    // a comment.
    if (line.empty() || line[0] == '#') continue;
    PlanLine(line, number, options, sink);
  }
  // getline ends the loop both at the end of the list and on a read error; bad() tells the two
  // apart. Lines read before the error have already gone to the sink.
  if (stream.bad()) {
    error = file + ": cannot read the list";
    return false;
  }
  return true;
}

}  // namespace orb::lib
