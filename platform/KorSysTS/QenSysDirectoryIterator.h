// QenSysDirectoryIterator: walks the entries of one folder. "." and ".." are skipped. The entries are
// read when the iterator is made and come in ascending byte order of their names, so that a walk is the
// same on every file system. Each entry carries its name, its full path, its type and its times (taken
// with lstat: a symbolic link is reported as a link, not as what it points to).
//
//   for (QenSysDirectoryIterator it(folder); it != QenSysDirectoryIterator(); ++it) { it->GetName() ... }
//
// Copies share the listing; an iterator equals the end iterator when it is past the last entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/KorSysTS/QenSysPath.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

enum class QenSysEntryType { kUnknown, kRegularFile, kDirectory, kSymbolicLink, kOther };

class KOR_ORB_API QenSysDirectoryEntry {
 public:
  QenSysDirectoryEntry() = default;
  QenSysDirectoryEntry(KorUnicodeString name, QenSysPath path, QenSysEntryType type, bool hasTimes,
                       std::time_t modified, std::time_t accessed)
      : name_(std::move(name)),
        path_(std::move(path)),
        type_(type),
        hasTimes_(hasTimes),
        modified_(modified),
        accessed_(accessed) {}

  const KorUnicodeString& GetName() const { return name_; }
  // The folder joined with the name.
  const QenSysPath& GetPath() const { return path_; }
  QenSysEntryType GetType() const { return type_; }
  bool IsDirectory() const { return type_ == QenSysEntryType::kDirectory; }
  bool IsRegularFile() const { return type_ == QenSysEntryType::kRegularFile; }
  // False when the entry vanished between the listing and its status.
  bool HasTimes() const { return hasTimes_; }
  std::time_t GetLastModificationTime() const { return modified_; }
  std::time_t GetLastAccessTime() const { return accessed_; }

 private:
  KorUnicodeString name_;
  QenSysPath path_;
  QenSysEntryType type_ = QenSysEntryType::kUnknown;
  bool hasTimes_ = false;
  std::time_t modified_ = 0;
  std::time_t accessed_ = 0;
};

class KOR_ORB_API QenSysDirectoryIterator {
 public:
  // The end iterator.
  QenSysDirectoryIterator() = default;
  // Lists `folder`. When it cannot be read the iterator equals the end and GetOpenResult answers the
  // system's failure (KorHResultFromErrno); an invalid path gives E_INVALIDARG.
  explicit QenSysDirectoryIterator(const QenSysPath& folder);

  HRESULT GetOpenResult() const { return openResult_; }

  const QenSysDirectoryEntry& operator*() const;  // REQUIRES: not the end
  const QenSysDirectoryEntry* operator->() const { return &**this; }
  QenSysDirectoryIterator& operator++();  // REQUIRES: not the end

  friend bool operator==(const QenSysDirectoryIterator& a, const QenSysDirectoryIterator& b) {
    return a.AtEnd() == b.AtEnd() && (a.AtEnd() || (a.entries_ == b.entries_ && a.index_ == b.index_));
  }
  friend bool operator!=(const QenSysDirectoryIterator& a, const QenSysDirectoryIterator& b) {
    return !(a == b);
  }

 private:
  bool AtEnd() const { return !entries_ || index_ >= entries_->size(); }

  std::shared_ptr<const std::vector<QenSysDirectoryEntry>> entries_;
  std::size_t index_ = 0;
  HRESULT openResult_ = S_OK;
};
