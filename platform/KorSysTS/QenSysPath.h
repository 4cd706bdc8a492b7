// QenSysPath: a native path value and the file-system questions asked about it. The path holds the text
// it was given; GetAsString answers the normalised text (repeated "/" reduced to one, a trailing "/"
// dropped except for the root "/", "." components removed). Every question reads the file system at the
// call (the `refresh` arguments are accepted for callers that pass them and change nothing); symbolic
// links are followed.
//
// A path is valid when its text is not empty and holds no NUL character; every question about an
// invalid path answers false and every operation on it E_INVALIDARG.
#pragma once

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class QenSysDirectoryIterator;

class KOR_ORB_API QenSysPath {
 public:
  QenSysPath() = default;
  explicit QenSysPath(const KorUnicodeString& path) : path_(path) {}

  // Replaces the text. S_OK when the new text is a valid path, else E_INVALIDARG (the text is stored
  // all the same, so that IsValid answers false).
  HRESULT Set(const KorUnicodeString& path);
  // On success *out receives the normalised text and S_OK is returned; for an invalid path *out is
  // emptied and E_INVALIDARG is returned.
  HRESULT GetAsString(KorUnicodeString& out) const;
  // The normalised text ("" for an invalid path).
  KorUnicodeString GetAsString() const;
  // The text exactly as given.
  const KorUnicodeString& GetRawString() const { return path_; }

  bool IsValid() const;
  // True when the path does not start with "/".
  bool IsRelative() const;

  bool Exists(int refresh = 1) const;
  bool IsDirectory(int refresh = 1) const;
  bool IsRegularFile(int refresh = 1) const;
  // access(2) with R_OK / W_OK: false when the path does not exist.
  bool CanRead(int refresh = 1) const;
  bool CanWrite(int refresh = 1) const;

  static bool Exists(const KorUnicodeString& path) { return QenSysPath(path).Exists(1); }
  static bool IsDirectory(const KorUnicodeString& path) { return QenSysPath(path).IsDirectory(1); }
  static bool IsRegularFile(const KorUnicodeString& path) { return QenSysPath(path).IsRegularFile(1); }

  // The folder that holds this path, from the normalised text: "/a/b" -> "/a", "/a" -> "/", "/" -> "/",
  // "a" -> ".", "a/b" -> "a". The parent of an invalid path is an invalid (empty) path.
  QenSysPath GetParent() const;
  // The last component of the normalised text ("/a/b.log" -> "b.log"; "/" -> "").
  KorUnicodeString GetName() const;
  // The text after the last "." of the last component, without the dot ("" when there is none or the
  // name starts with its only ".").
  KorUnicodeString GetExtension() const;
  // Appends `name` with exactly one "/" between. E_INVALIDARG when either part is empty; the path is
  // then unchanged.
  HRESULT Append(const KorUnicodeString& name);

  // Creates the folder (one level, mode 0777 & umask). S_OK when created; S_FALSE when a folder is
  // already there; otherwise the system's failure through KorHResultFromErrno (a missing parent gives
  // 0x80070002, a file in the way 0x80070050).
  HRESULT MakeDir() const;
  // Creates the folder and every missing folder above it. S_OK when at least one folder was created,
  // S_FALSE when the whole chain was already there, otherwise the first failure (folders made before it
  // stay).
  HRESULT MakeDirRecursive() const;

  // The entries of the folder (see QenSysDirectoryIterator); Begin of a path that is not a readable
  // folder equals End.
  QenSysDirectoryIterator Begin() const;
  QenSysDirectoryIterator End() const;

  friend bool operator==(const QenSysPath& a, const QenSysPath& b) { return a.path_ == b.path_; }

 private:
  KorUnicodeString path_;
};

// Begin/End answer directory iterators: callers of QenSysPath get the iterator with it.
#include "platform/KorSysTS/QenSysDirectoryIterator.h"
