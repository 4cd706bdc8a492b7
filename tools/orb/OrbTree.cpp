/*
 * Walks a folder tree depth first and reports what it finds through a callback. VisitFolder lists
 * and sorts one folder and prepares a record for each name; VisitEntry fills in the record,
 * reports it and calls VisitFolder again for a folder. Both share one Walk, whose set of open
 * folders stops endless descent. A failure below the root becomes a kUnreadable visit and the walk
 * goes on; only a failure to list the root is returned.
 */
#include "tools/orb/OrbTree.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "platform/os/KorErrno.h"
#include "platform/os/KorPosix.h"

namespace orb::lib {

namespace {

using FolderId = std::pair<dev_t, ino_t>;

struct Walk {
  bool follow;
  const std::function<void(const TreeEntry&)>& visit;
  // Holds just the chain from the root to the current folder, so two sibling links to one folder
  // are both walked.
  std::set<FolderId> open;  // the folders being walked, to stop at a folder that contains itself
};

TreeEntry::Kind KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return TreeEntry::Kind::kFolder;
  if (S_ISREG(mode)) return TreeEntry::Kind::kFile;
  if (S_ISLNK(mode)) return TreeEntry::Kind::kLink;
  return TreeEntry::Kind::kSpecial;
}

// Visits `entry` again as kUnreadable with `error`.
void Unreadable(Walk& walk, TreeEntry& entry, HRESULT error) {
  // `info` is left alone: empty when the stat failed, the folder's own when only its listing did.
  entry.kind = TreeEntry::Kind::kUnreadable;
  entry.error = error;
  entry.linkTarget.clear();
  walk.visit(entry);
}

HRESULT VisitFolder(Walk& walk, const std::string& path, const std::string& relative, int depth);

void VisitEntry(Walk& walk, const std::string& path, TreeEntry& entry) {
  struct stat info;
  if (KorOs::LStat(path.c_str(), &info) != 0) return Unreadable(walk, entry, KorHResultFromLastErrno());
  entry.kind = KindOf(info.st_mode);
  if (entry.kind == TreeEntry::Kind::kLink && walk.follow) {
    if (KorOs::Stat(path.c_str(), &info) != 0) return Unreadable(walk, entry, KorHResultFromLastErrno());
    entry.kind = KindOf(info.st_mode);
  } else if (entry.kind == TreeEntry::Kind::kLink && !KorOs::ReadLink(path.c_str(), entry.linkTarget)) {
    return Unreadable(walk, entry, KorHResultFromLastErrno());
  }
  entry.info = TreeInfo(info);
  if (entry.kind != TreeEntry::Kind::kFolder) return walk.visit(entry);
  const FolderId id{info.st_dev, info.st_ino};
  // Device and inode identify a folder whatever path led to it. With links followed, a link "a/up"
  // to the root finds the root's id in the set and is reported with ELOOP instead of being
  // entered.
  if (walk.open.count(id) != 0) return Unreadable(walk, entry, KorHResultFromErrno(ELOOP));
  walk.visit(entry);
  const HRESULT hr = VisitFolder(walk, path, entry.relative, entry.depth);
  if (FAILED(hr)) Unreadable(walk, entry, hr);
}

HRESULT VisitFolder(Walk& walk, const std::string& path, const std::string& relative, int depth) {
  KorOs::Dir dir(path.c_str());
  if (!dir.IsOpen()) return KorHResultFromLastErrno();
  std::vector<std::string> names;
  const struct dirent* listed = nullptr;
  int more;
  while ((more = dir.Next(&listed)) == 1) names.emplace_back(listed->d_name);
  // All names are read before the first visit, so a listing that breaks off midway yields one
  // error and no partial set of children.
  if (more < 0) return KorHResultFromLastErrno();
  std::sort(names.begin(), names.end());
  struct stat info;
  if (KorOs::Stat(path.c_str(), &info) == 0) walk.open.insert({info.st_dev, info.st_ino});
  TreeEntry entry;  // one record for the folder's entries: their texts keep their room
  entry.depth = depth + 1;
  // For the folder "a/b" this is 4, where "c" starts in "a/b/c"; below the root there is no slash
  // to skip.
  entry.nameAt = relative.empty() ? 0 : relative.size() + 1;
  std::string childPath = path + "/";
  const std::size_t pathNameAt = childPath.size();
  for (std::string& name : names) {
    entry.relative.assign(relative);
    if (!relative.empty()) entry.relative += '/';
    entry.relative += name;
    // The record is reused, so each field a previous sibling may have set is put back first.
    entry.kind = TreeEntry::Kind::kFile;
    entry.info = TreeInfo();
    entry.linkTarget.clear();
    entry.error = S_OK;
    childPath.resize(pathNameAt);
    childPath += name;
    std::string().swap(name);  // the names visited are not held while the walk goes deeper
    VisitEntry(walk, childPath, entry);
  }
  if (KorOs::Stat(path.c_str(), &info) == 0) walk.open.erase({info.st_dev, info.st_ino});
  return S_OK;
}

}  // namespace

HRESULT WalkTree(const std::string& root, bool follow, const std::function<void(const TreeEntry&)>& visit) {
  Walk walk{follow, visit, {}};
  return VisitFolder(walk, root, "", 0);
}

std::string SpecialKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  // Also the answer for a mode without type bits, such as the zero of a default TreeInfo.
  return "not a regular file";
}

}  // namespace orb::lib
