#include "platform/KorSysTS/QenSysDirectoryIterator.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "platform/os/KorErrno.h"
#include "platform/sysbase0/KorFatal.h"

namespace {

QenSysEntryType TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return QenSysEntryType::kRegularFile;
  if (S_ISDIR(mode)) return QenSysEntryType::kDirectory;
  if (S_ISLNK(mode)) return QenSysEntryType::kSymbolicLink;
  return QenSysEntryType::kOther;
}

QenSysDirectoryEntry MakeEntry(const QenSysPath& folder, const std::string& name) {
  QenSysPath path = folder;
  path.Append(KorUnicodeString(name));
  struct stat st {};
  if (::lstat(path.GetRawString().ConvertToChar().c_str(), &st) != 0) {
    return QenSysDirectoryEntry(KorUnicodeString(name), path, QenSysEntryType::kUnknown, false, 0, 0);
  }
  return QenSysDirectoryEntry(KorUnicodeString(name), path, TypeOf(st.st_mode), true, st.st_mtime,
                              st.st_atime);
}

}  // namespace

QenSysDirectoryIterator::QenSysDirectoryIterator(const QenSysPath& folder) {
  if (!folder.IsValid()) {
    openResult_ = E_INVALIDARG;
    return;
  }
  DIR* dir = ::opendir(folder.GetRawString().ConvertToChar().c_str());
  if (!dir) {
    openResult_ = KorHResultFromLastErrno();
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  auto entries = std::make_shared<std::vector<QenSysDirectoryEntry>>();
  entries->reserve(names.size());
  for (const std::string& name : names) entries->push_back(MakeEntry(folder, name));
  entries_ = std::move(entries);
}

const QenSysDirectoryEntry& QenSysDirectoryIterator::operator*() const {
  KOR_ASSERT(!AtEnd(), "QenSysDirectoryIterator dereferenced at the end");
  return (*entries_)[index_];
}

QenSysDirectoryIterator& QenSysDirectoryIterator::operator++() {
  KOR_ASSERT(!AtEnd(), "QenSysDirectoryIterator advanced past the end");
  ++index_;
  return *this;
}
