// KorArkFilePath: a native file path held as UTF-8 text, with the few file-system questions asked about
// it. The text is kept as given (no normalisation); "/" is the separator. Every question reads the file
// system at the call; nothing is cached.
#pragma once

#include <string>

#include "platform/KorArk/KorArkUTF8String.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KOR_ORB_API KorArkFilePath {
 public:
  KorArkFilePath() = default;
  KorArkFilePath(const KorArkUTF8String& path) : path_(path) {}  // NOLINT: implicit by design
  KorArkFilePath(const char* path) : path_(path) {}              // NOLINT
  KorArkFilePath(const std::string& path) : path_(path) {}       // NOLINT
  explicit KorArkFilePath(const KorUnicodeString& path) : path_(path) {}

  KorArkFilePath& operator=(const KorArkUTF8String& path) {
    path_ = path;
    return *this;
  }

  const KorArkUTF8String& GetPath() const { return path_; }
  const char* c_str() const { return path_.c_str(); }
  KorUnicodeString ToUnicodeString() const { return path_.ToUnicodeString(); }
  bool IsEmpty() const { return path_.IsEmpty(); }

  // The folder part: the text before the last "/" ("/a/b.txt" -> "/a", "/b.txt" -> "/", "b.txt" -> ""),
  // trailing separators ignored.
  KorArkFilePath GetFolder() const;
  // The last component ("/a/b.txt" -> "b.txt"), trailing separators ignored.
  KorArkUTF8String GetName() const;
  // The text after the last "." of the last component, without the dot ("" when there is none).
  KorArkUTF8String GetExtension() const;
  // This path joined with `name` by exactly one "/".
  KorArkFilePath Combine(const KorArkUTF8String& name) const;

  // True when something exists at the path (symbolic links followed).
  bool Exists() const;
  // True when the path exists and the process may write it (access(2) with W_OK).
  bool IsWritable() const;
  // True when the path exists and the process may read it.
  bool IsReadable() const;
  // Deletes the file (not a folder). S_OK, or the system's failure (KorHResultFromErrno); E_INVALIDARG
  // for an empty path.
  HRESULT Delete() const;

  friend bool operator==(const KorArkFilePath& a, const KorArkFilePath& b) { return a.path_ == b.path_; }
  friend bool operator!=(const KorArkFilePath& a, const KorArkFilePath& b) { return a.path_ != b.path_; }

 private:
  KorArkUTF8String path_;
};
