#include "tools/orb/OrbTree.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/os/KorErrno.h"
#include "platform/os/KorPosix.h"

namespace orb::lib {

namespace {

using FolderId = std::pair<dev_t, ino_t>;

struct Walk {
  bool follow;
  std::vector<TreeEntry>& entries;
  std::set<FolderId> open;  // the folders being walked, to stop at a folder that contains itself
};

TreeEntry::Kind KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return TreeEntry::Kind::kFolder;
  if (S_ISREG(mode)) return TreeEntry::Kind::kFile;
  if (S_ISLNK(mode)) return TreeEntry::Kind::kLink;
  return TreeEntry::Kind::kSpecial;
}

void Unreadable(Walk& walk, const std::string& relative, HRESULT error) {
  TreeEntry entry;
  entry.kind = TreeEntry::Kind::kUnreadable;
  entry.relative = relative;
  entry.error = error;
  walk.entries.push_back(std::move(entry));
}

HRESULT VisitFolder(Walk& walk, const std::string& path, const std::string& relative);

void VisitEntry(Walk& walk, const std::string& path, const std::string& relative) {
  TreeEntry entry;
  entry.relative = relative;
  struct stat info;
  if (KorOs::LStat(path.c_str(), &info) != 0) return Unreadable(walk, relative, KorHResultFromLastErrno());
  entry.kind = KindOf(info.st_mode);
  if (entry.kind == TreeEntry::Kind::kLink && walk.follow) {
    if (KorOs::Stat(path.c_str(), &info) != 0) return Unreadable(walk, relative, KorHResultFromLastErrno());
    entry.kind = KindOf(info.st_mode);
  } else if (entry.kind == TreeEntry::Kind::kLink && !KorOs::ReadLink(path.c_str(), entry.linkTarget)) {
    return Unreadable(walk, relative, KorHResultFromLastErrno());
  }
  entry.info = TreeInfo(info);
  if (entry.kind != TreeEntry::Kind::kFolder) return walk.entries.push_back(std::move(entry));
  const FolderId id{info.st_dev, info.st_ino};
  if (walk.open.count(id) != 0) return Unreadable(walk, relative, KorHResultFromErrno(ELOOP));
  walk.entries.push_back(std::move(entry));
  const HRESULT hr = VisitFolder(walk, path, relative);
  if (FAILED(hr)) Unreadable(walk, relative, hr);
}

HRESULT VisitFolder(Walk& walk, const std::string& path, const std::string& relative) {
  KorOs::Dir dir(path.c_str());
  if (!dir.IsOpen()) return KorHResultFromLastErrno();
  std::vector<std::string> names;
  const struct dirent* entry = nullptr;
  int more;
  while ((more = dir.Next(&entry)) == 1) names.emplace_back(entry->d_name);
  if (more < 0) return KorHResultFromLastErrno();
  std::sort(names.begin(), names.end());
  struct stat info;
  if (KorOs::Stat(path.c_str(), &info) == 0) walk.open.insert({info.st_dev, info.st_ino});
  for (const std::string& name : names) {
    VisitEntry(walk, path + "/" + name, relative.empty() ? name : relative + "/" + name);
  }
  if (KorOs::Stat(path.c_str(), &info) == 0) walk.open.erase({info.st_dev, info.st_ino});
  return S_OK;
}

}  // namespace

HRESULT WalkTree(const std::string& root, bool follow, std::vector<TreeEntry>& entries) {
  Walk walk{follow, entries, {}};
  return VisitFolder(walk, root, "");
}

std::string SpecialKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a regular file";
}

}  // namespace orb::lib
