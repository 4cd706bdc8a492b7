/*
 * Lists a folder in one go, looks up the status of each name, and then walks the finished list by
 * index. The file-system work is done in the constructor, so stepping and dereferencing only touch
 * memory. A failed open leaves the entry pointer null, which the end test treats like a used-up
 * list, so only the open result tells an unreadable folder from an empty one.
 */
#include "platform/KorSysTS/QenSysDirectoryIterator.h"

#include <sys/stat.h>

#include <string>

#include "platform/os/KorErrno.h"
#include "platform/os/KorPosix.h"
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
  std::string native;
  // A name whose status can't be read stays in the list as kUnknown without times, so one vanished
  // file doesn't fail the whole listing.
  if (!path.GetRawString().ToNative(native) || KorOs::LStat(native.c_str(), &st) != 0) {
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
  std::string native;
  if (!folder.GetRawString().ToNative(native)) {
    openResult_ = E_INVALIDARG;
    return;
  }
  std::vector<std::string> names;
  if (KorOs::ListFolder(native.c_str(), names) != 0) {
    // Reads errno, so nothing that may change it can be put between the failed listing and this
    // line.
    openResult_ = KorHResultFromLastErrno();
    return;
  }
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
