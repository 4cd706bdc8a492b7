#include "platform/sysbase0/KorFileServices.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/KorErrno.h"
#include "platform/os/KorPosix.h"

namespace {

bool IsUsablePath(const KorUnicodeString& path) {
  std::string native;
  return !path.IsEmpty() && path.ToNative(native);
}

// The native bytes of a path that IsUsablePath accepted.
std::string Native(const KorUnicodeString& path) {
  std::string native;
  path.ToNative(native);
  return native;
}

bool IsNameStart(char16_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsNameChar(char16_t c) {
  return IsNameStart(c) || (c >= '0' && c <= '9');
}

bool IsName(const std::u16string& name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  for (char16_t c : name)
    if (!IsNameChar(c)) return false;
  return true;
}

// Appends the value of variable `name` and answers true, or answers false when it is not set.
bool AppendVariable(const std::u16string& name, std::u16string& out) {
  const char* value = std::getenv(KorUtf16ToUtf8(name).c_str());
  if (!value) return false;
  out += KorUtf8ToUtf16(value);
  return true;
}

// The expansions below start at text[i] and answer the index after what they consumed; a text that is
// no reference, or names an unset variable, is copied as written.

// "${NAME}".
std::size_t ExpandBraced(const std::u16string& text, std::size_t i, std::u16string& out) {
  std::size_t close = text.find(u'}', i + 2);
  if (close == std::u16string::npos) {
    out += u'$';
    return i + 1;
  }
  std::u16string name = text.substr(i + 2, close - i - 2);
  if (!IsName(name) || !AppendVariable(name, out)) out.append(text, i, close + 1 - i);
  return close + 1;
}

// "$NAME".
std::size_t ExpandDollar(const std::u16string& text, std::size_t i, std::u16string& out) {
  std::size_t end = i + 1;
  if (end < text.size() && IsNameStart(text[end]))
    while (end < text.size() && IsNameChar(text[end])) ++end;
  std::u16string name = text.substr(i + 1, end - i - 1);
  if (name.empty() || !AppendVariable(name, out)) out.append(text, i, end - i);
  return end;
}

// "%NAME%". When it is no reference only the "%" is consumed, so that its closing "%" may still open one
// ("50% of %HOME%").
std::size_t ExpandPercent(const std::u16string& text, std::size_t i, std::u16string& out) {
  std::size_t close = text.find(u'%', i + 1);
  if (close != std::string::npos) {
    std::u16string name = text.substr(i + 1, close - i - 1);
    // No variable name holds "=" or a NUL (getenv would look up another name).
    bool usable =
        !name.empty() && name.find_first_of(std::u16string_view(u" =\0", 3)) == std::u16string::npos;
    if (usable && AppendVariable(name, out)) return close + 1;
  }
  out += u'%';
  return i + 1;
}

HRESULT RemoveContentAt(int folder);

// Removes the entry `name` of the folder open as `parent`: a folder with its content, anything else (a
// symbolic link too) by unlinking. Folders are entered by descriptor, never through a link: an entry
// swapped for a link meanwhile fails the removal instead of steering it out of the tree.
HRESULT RemoveEntryAt(int parent, const char* name) {
  struct stat st {};
  if (KorOs::FStatAt(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return KorHResultFromLastErrno();
  if (!S_ISDIR(st.st_mode)) return KorOs::UnlinkAt(parent, name, 0) == 0 ? S_OK : KorHResultFromLastErrno();
  KorOs::Fd folder(KorOs::OpenAt(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  if (!folder.IsOpen()) return KorHResultFromLastErrno();
  const HRESULT hr = RemoveContentAt(folder.Get());
  folder.Reset();
  if (FAILED(hr)) return hr;
  return KorOs::UnlinkAt(parent, name, AT_REMOVEDIR) == 0 ? S_OK : KorHResultFromLastErrno();
}

// Removes everything in the folder open as `folder`: S_OK, or the first failure (the other entries are
// still removed).
HRESULT RemoveContentAt(int folder) {
  std::vector<std::string> names;
  if (KorOs::ListFolderAt(folder, names) != 0) return KorHResultFromLastErrno();
  HRESULT result = S_OK;
  for (const std::string& name : names) {
    const HRESULT hr = RemoveEntryAt(folder, name.c_str());
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

}  // namespace

HRESULT KorGetRealPath(const KorUnicodeString* path, KorUnicodeString** realPath, void**) {
  *realPath = nullptr;
  if (!path || !IsUsablePath(*path)) return E_INVALIDARG;
  std::string resolved;
  if (KorOs::RealPath(Native(*path).c_str(), resolved)) {
    *realPath = new KorUnicodeString(resolved);
    return S_OK;
  }
  int err = errno;
  if (err != ENOENT && err != ENOTDIR) return KorHResultFromErrno(err);
  *realPath = new KorUnicodeString(*path);
  return S_FALSE;
}

HRESULT KorExpandString(KorUnicodeString* text) {
  if (!text) return E_INVALIDARG;
  // Works on the code units, so that text outside the references is kept unit for unit.
  const std::u16string& in = text->Units();
  if (in.find_first_of(u"$%") == std::u16string::npos) return S_OK;
  std::u16string out;
  std::size_t i = 0;
  while (i < in.size()) {
    if (in[i] == u'$' && i + 1 < in.size() && in[i + 1] == u'{') {
      i = ExpandBraced(in, i, out);
    } else if (in[i] == u'$') {
      i = ExpandDollar(in, i, out);
    } else if (in[i] == u'%') {
      i = ExpandPercent(in, i, out);
    } else {
      out += in[i++];
    }
  }
  *text = KorUnicodeString(std::move(out));
  return S_OK;
}

HRESULT KorDeleteFile(const KorUnicodeString& path) {
  if (!IsUsablePath(path)) return E_INVALIDARG;
  if (KorOs::Unlink(Native(path).c_str()) != 0) return KorHResultFromLastErrno();
  return S_OK;
}

int KorFileAccess(const KorUnicodeString& path, int mode, int) {
  if (!IsUsablePath(path)) return -1;
  return KorOs::Access(Native(path).c_str(), mode) == 0 ? 0 : -1;
}

HRESULT KorFileStat(const KorUnicodeString& path, KorFileInfo* info) {
  if (!IsUsablePath(path)) return E_INVALIDARG;
  struct stat st {};
  if (KorOs::Stat(Native(path).c_str(), &st) != 0) return KorHResultFromLastErrno();
  info->mode = static_cast<std::uint32_t>(st.st_mode);
  info->size = static_cast<std::uint64_t>(st.st_size);
  info->modified = st.st_mtime;
  info->accessed = st.st_atime;
  info->changed = st.st_ctime;
  return S_OK;
}

HRESULT KorCreateDirectory(const KorUnicodeString& path) {
  if (!IsUsablePath(path)) return E_INVALIDARG;
  if (KorOs::Mkdir(Native(path).c_str(), 0777) != 0) return KorHResultFromLastErrno();
  return S_OK;
}

HRESULT KorRemoveDirectoryR(const KorUnicodeString& path) {
  if (!IsUsablePath(path)) return E_INVALIDARG;
  std::string text = Native(path);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text == "/") return E_INVALIDARG;
  struct stat st {};
  if (KorOs::LStat(text.c_str(), &st) != 0) return KorHResultFromLastErrno();
  if (!S_ISDIR(st.st_mode)) return KorHResultFromErrno(ENOTDIR);
  KorOs::Fd folder(KorOs::Open(text.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
  if (!folder.IsOpen()) return errno == ELOOP ? KorHResultFromErrno(ENOTDIR) : KorHResultFromLastErrno();
  const HRESULT hr = RemoveContentAt(folder.Get());
  folder.Reset();
  if (FAILED(hr)) return hr;
  return KorOs::Rmdir(text.c_str()) == 0 ? S_OK : KorHResultFromLastErrno();
}

KorUnicodeString KorMakePath(const KorUnicodeString& folder, const KorUnicodeString& name) {
  if (folder.IsEmpty()) return name;
  if (name.IsEmpty()) return folder;
  std::string left = folder.ConvertToChar();
  std::string right = name.ConvertToChar();
  while (left.size() > 1 && left.back() == '/') left.pop_back();
  std::size_t skip = right.find_first_not_of('/');
  right = skip == std::string::npos ? std::string() : right.substr(skip);
  if (left != "/") left += '/';
  return KorUnicodeString(left + right);
}

KorUnicodeString KorGetTemporaryDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  return KorUnicodeString(tmp && *tmp ? tmp : "/tmp");
}

unsigned short KorGetOperatingSystem() {
  return 0;
}

std::FILE* KorFOpen(const KorUnicodeString& path, const char* mode) {
  if (!IsUsablePath(path) || !mode) return nullptr;
  std::string m(mode);
  m.erase(std::remove(m.begin(), m.end(), 'b'), m.end());
  const bool plus = m.find('+') != std::string::npos;
  int flags;
  switch (m.empty() ? '?' : m[0]) {
    case 'r':
      flags = plus ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
    default:
      errno = EINVAL;
      return nullptr;
  }
  KorOs::Fd fd(KorOs::Open(Native(path).c_str(), flags, 0666));
  if (!fd.IsOpen()) return nullptr;
  std::FILE* file = ::fdopen(fd.Get(), mode);
  if (file) fd.Release();
  return file;
}

std::size_t KorFWrite(const void* bytes, std::size_t count, std::FILE* file) {
  if (!file || (!bytes && count > 0)) return 0;
  return std::fwrite(bytes, 1, count, file);
}

HRESULT KorFClose(std::FILE* file) {
  if (!file) return E_INVALIDARG;
  return std::fclose(file) == 0 ? S_OK : KorHResultFromLastErrno();
}

void KorSleep(unsigned int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
