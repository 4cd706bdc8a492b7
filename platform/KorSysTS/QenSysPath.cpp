/*
 * Answers path questions in two ways: by taking the text apart, and by asking the system. The text
 * side splits into components and joins them again, which drops empty and "." parts but keeps
 * "..", since nothing here resolves it. The system side converts the raw text to native bytes at
 * each call and keeps no result. Folder creation goes through one helper whose S_OK or S_FALSE
 * tells a new folder from an existing one, and the recursive form builds its answer from those
 * codes.
 */
#include "platform/KorSysTS/QenSysPath.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/os/KorErrno.h"
#include "platform/os/KorPosix.h"

namespace {

// The bytes of a path for working on its parts: the native bytes (which KorUnicodeString reads back
// unchanged), or the UTF-8 text when no native name stands for it.
std::string Bytes(const KorUnicodeString& text) {
  std::string bytes;
  return text.ToNative(bytes) ? bytes : text.ConvertToChar();
}

bool IsValidText(const KorUnicodeString& text) {
  return !text.IsEmpty() && text.SearchChar(u'\0') < 0;
}

// The components of `text` without empty and "." ones.
std::vector<std::string> Components(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The bound is inclusive because a trailing "/" leaves start equal to the size, where substr
  // still gives an empty part. "/a//./b/" yields "a" and "b".
  while (start <= text.size()) {
    std::size_t slash = text.find('/', start);
    if (slash == std::string::npos) slash = text.size();
    std::string part = text.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = slash + 1;
  }
  return parts;
}

// Joins the first `count` parts, so callers can ask for a prefix of the path. The root already
// ends in "/", hence no separator before part 0. With nothing to join, a relative path becomes "."
// and never an empty, invalid text.
std::string Join(bool absolute, const std::vector<std::string>& parts, std::size_t count) {
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  if (out.empty()) out.push_back('.');
  return out;
}

std::string Normalised(const std::string& text) {
  std::vector<std::string> parts = Components(text);
  return Join(!text.empty() && text[0] == '/', parts, parts.size());
}

bool StatOf(const QenSysPath& path, struct stat* st) {
  std::string native;
  // Invalid text, text without a native form and a failing stat all end as false, so a caller
  // can't tell a missing path from one it may not reach.
  if (!path.IsValid() || !path.GetRawString().ToNative(native)) return false;
  return KorOs::Stat(native.c_str(), st) == 0;
}

bool AccessOf(const QenSysPath& path, int mode) {
  std::string native;
  if (!path.IsValid() || !path.GetRawString().ToNative(native)) return false;
  return KorOs::Access(native.c_str(), mode) == 0;
}

// mkdir of one folder: S_OK when made, S_FALSE when a folder is there, else the failure.
HRESULT MakeOne(const std::string& path) {
  if (KorOs::Mkdir(path.c_str(), 0777) == 0) return S_OK;
  // Saved at once, because the Stat below may overwrite errno and the original failure is what
  // gets reported.
  int err = errno;
  struct stat st {};
  // Asking after mkdir has failed, not before calling it, also covers a folder that someone else
  // creates at the same moment.
  if (err == EEXIST && KorOs::Stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return S_FALSE;
  return KorHResultFromErrno(err);
}

}  // namespace

HRESULT QenSysPath::Set(const KorUnicodeString& path) {
  path_ = path;
  return IsValid() ? S_OK : E_INVALIDARG;
}

HRESULT QenSysPath::GetAsString(KorUnicodeString& out) const {
  if (!IsValid()) {
    out.Clear();
    return E_INVALIDARG;
  }
  out = KorUnicodeString(Normalised(Bytes(path_)));
  return S_OK;
}

KorUnicodeString QenSysPath::GetAsString() const {
  KorUnicodeString out;
  GetAsString(out);
  return out;
}

bool QenSysPath::IsValid() const {
  return IsValidText(path_);
}

bool QenSysPath::IsRelative() const {
  // The empty test comes first so that path_[0] is read only when there is a character; an empty
  // path counts as relative.
  return path_.IsEmpty() || path_[0] != u'/';
}

bool QenSysPath::Exists(int) const {
  struct stat st {};
  return StatOf(*this, &st);
}

bool QenSysPath::IsDirectory(int) const {
  struct stat st {};
  return StatOf(*this, &st) && S_ISDIR(st.st_mode);
}

bool QenSysPath::IsRegularFile(int) const {
  struct stat st {};
  return StatOf(*this, &st) && S_ISREG(st.st_mode);
}

bool QenSysPath::CanRead(int) const {
  return AccessOf(*this, R_OK);
}

bool QenSysPath::CanWrite(int) const {
  return AccessOf(*this, W_OK);
}

QenSysPath QenSysPath::GetParent() const {
  if (!IsValid()) return QenSysPath();
  std::string text = Normalised(Bytes(path_));
  std::vector<std::string> parts = Components(text);
  // Normalised text has at least one character, "/" or ".", so text[0] exists.
  bool absolute = text[0] == '/';
  if (parts.empty()) return QenSysPath(KorUnicodeString(absolute ? "/" : ".."));
  // Dropping a final ".." would lead down instead of up, so one more is added: the parent of
  // "../.." is "../../..".
  if (parts.back() == "..") return QenSysPath(KorUnicodeString(text + "/.."));
  return QenSysPath(KorUnicodeString(Join(absolute, parts, parts.size() - 1)));
}

KorUnicodeString QenSysPath::GetName() const {
  if (!IsValid()) return KorUnicodeString();
  std::vector<std::string> parts = Components(Bytes(path_));
  return parts.empty() ? KorUnicodeString() : KorUnicodeString(parts.back());
}

KorUnicodeString QenSysPath::GetExtension() const {
  KorUnicodeString name = GetName();
  int dot = name.SearchCharBackward(u'.');
  // Covers both no dot (negative) and a leading dot (0): ".profile" has no extension, while
  // "b.log" has its dot at 1 and gives "log".
  if (dot <= 0) return KorUnicodeString();
  return name.SubString(dot + 1);
}

HRESULT QenSysPath::Append(const KorUnicodeString& name) {
  if (path_.IsEmpty() || name.IsEmpty()) return E_INVALIDARG;
  // Slashes are trimmed on both sides of the joint before one is put back: "/a//" and "//b" give
  // "/a/b". The root keeps its single "/", which then serves as the separator. A name made only of
  // slashes leaves an empty leaf, so "/a" becomes "/a/".
  std::string folder = Bytes(path_);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string leaf = Bytes(name);
  std::size_t skip = leaf.find_first_not_of('/');
  leaf = skip == std::string::npos ? std::string() : leaf.substr(skip);
  if (folder != "/") folder += '/';
  path_ = KorUnicodeString(folder + leaf);
  return S_OK;
}

HRESULT QenSysPath::MakeDir() const {
  std::string native;
  if (!IsValid() || !path_.ToNative(native)) return E_INVALIDARG;
  return MakeOne(native);
}

HRESULT QenSysPath::MakeDirRecursive() const {
  std::string native;
  if (!IsValid() || !path_.ToNative(native)) return E_INVALIDARG;
  std::string text = Normalised(native);
  std::vector<std::string> parts = Components(text);
  bool absolute = text[0] == '/';
  // Stays S_FALSE until some level is really created. A path without components, such as "/" or
  // ".", skips the loop and answers S_FALSE.
  HRESULT answer = S_FALSE;
  for (std::size_t n = 1; n <= parts.size(); ++n) {
    // Works from the top down, since mkdir needs the parent to exist: "a/b/c" tries "a", then
    // "a/b", then "a/b/c".
    HRESULT hr = MakeOne(Join(absolute, parts, n));
    if (FAILED(hr)) return hr;
    if (hr == S_OK) answer = S_OK;
  }
  return answer;
}

QenSysDirectoryIterator QenSysPath::Begin() const {
  return QenSysDirectoryIterator(*this);
}

QenSysDirectoryIterator QenSysPath::End() const {
  return QenSysDirectoryIterator();
}
