// KorArkFS: file-system helpers over KorArkFilePath: joining a folder and a name, taking a part of a
// path, and reading the entries of one folder with a type and extension filter.
#pragma once

#include <string>
#include <vector>

#include "platform/KorArk/KorArkFilePath.h"
#include "platform/KorArk/KorArkUTF8String.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

namespace KorArkFS {

// `folder` joined with `name` by exactly one "/" (an empty part gives the other one).
KOR_ORB_API KorArkFilePath Combine(const KorArkFilePath& folder, const KorArkUTF8String& name);

// Parts of a path for GetPathPart (written without the leading underscore of the older name, which C++
// reserves).
constexpr int kPathPartName = 1;       // "/a/b.txt" -> "b.txt"
constexpr int kPathPartExtension = 2;  // "/a/b.txt" -> "txt"
constexpr int kPathPartFolder = 3;     // "/a/b.txt" -> "/a"
// The chosen part of `path` (see KorArkFilePath::GetName, GetExtension, GetFolder); any other part
// number gives an empty path.
KOR_ORB_API KorArkFilePath GetPathPart(const KorArkFilePath& path, int part);

// Lists one folder. The mode bits select what is listed: 1 regular files, 2 folders (both when neither
// is given), 4 entries as full paths (folder + "/" + name; without it, the names alone). "." and ".." are
// never listed; entries come in ascending byte order of their names; symbolic links are followed to
// decide the type.
class KOR_ORB_API DirectoryReader {
 public:
  static constexpr int kFiles = 1;
  static constexpr int kFolders = 2;
  static constexpr int kFullPaths = 4;

  DirectoryReader(const KorArkFilePath& folder, int mode);

  // Keeps only entries whose extension is `extension` (without the dot). `caseSensitive` 0 compares
  // ASCII letters without regard to case. A later call replaces the filter; an empty extension removes it.
  void SelectExtension(const KorArkUTF8String& extension, int caseSensitive);

  // Reads the folder. S_OK with the entries in *entries, or the system's failure (KorHResultFromErrno)
  // with *entries emptied. REQUIRES: entries != nullptr.
  HRESULT Read(std::vector<KorArkFilePath>* entries) const;

 private:
  bool Selected(const std::string& name) const;

  KorArkFilePath folder_;
  int mode_;
  std::string extension_;
  bool caseSensitive_ = true;
};

}  // namespace KorArkFS
