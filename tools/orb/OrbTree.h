// A folder tree as orb mcp copies it: every entry below a source folder, each with its kind, so that the
// copy drops nothing silently: folders (empty ones included), regular files, symbolic links and special
// files (FIFOs, sockets, devices), and the entries that could not be read.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/sysbase0/KorResult.h"

namespace orb::lib {

// What a walk keeps of an entry's stat: its type and permission bits, size and times (a third of a
// struct stat: a walk holds one for each of up to millions of entries).
struct TreeInfo {
  TreeInfo() = default;
  explicit TreeInfo(const struct stat& info)
      : size(info.st_size), atime(info.st_atim), mtime(info.st_mtim), mode(info.st_mode) {}
  std::int64_t size = 0;
  timespec atime{};
  timespec mtime{};
  mode_t mode = 0;
};

struct TreeEntry {
  enum class Kind { kFolder, kFile, kLink, kSpecial, kUnreadable };
  Kind kind = Kind::kFile;
  std::string relative;    // the path below the source folder, '/' separated
  std::size_t nameAt = 0;  // where the entry's own name starts in `relative`
  int depth = 1;           // 1 for the entries of the source folder, 2 for theirs...
  TreeInfo info;           // lstat of the entry (stat of what it names when links are followed)
  std::string linkTarget;  // kLink: the text of the link
  HRESULT error = S_OK;    // kUnreadable: why

  std::string_view Name() const { return std::string_view(relative).substr(nameAt); }
};

// Calls `visit` for every entry below the folder `root`, as the walk reaches it: parents before their
// children, names in byte order, and a folder's entries right after it (before its next sibling); a
// folder whose entries cannot be listed is followed by a kUnreadable entry of the same path. With
// `follow`, symbolic links are replaced by what they name (a link that names nothing, or a folder that
// contains itself, is kUnreadable); without it they are kLink. The entry passed to `visit` lives for the
// call only. S_OK, or the code of the failure to read `root` itself (then `visit` was never called).
// The walk holds the names of the folders being walked only, never the whole tree.
HRESULT WalkTree(const std::string& root, bool follow, const std::function<void(const TreeEntry&)>& visit);

// "a FIFO", "a socket", "a character device", "a block device": what a special file is.
std::string SpecialKind(mode_t mode);

}  // namespace orb::lib
