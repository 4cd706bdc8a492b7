#include "platform/os/KorAtomicFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/KorPosix.h"

namespace {

constexpr char kMarker[] = ".kortmp-";
constexpr std::size_t kMarkerLength = sizeof kMarker - 1;
constexpr std::size_t kMaxKeptName = 200;  // room for the marker, pid and number within NAME_MAX
constexpr int kNameAttempts = 100;

std::atomic<std::uint64_t> g_counter{0};

// The process id, asked once per process (a forked child asks again).
std::atomic<long> g_pid{0};
void ForgetPid() {
  g_pid.store(0, std::memory_order_relaxed);
}
long ProcessId() {
  long pid = g_pid.load(std::memory_order_relaxed);
  if (pid == 0) {
    static const int registered = pthread_atfork(nullptr, nullptr, ForgetPid);
    (void)registered;
    pid = static_cast<long>(KorOs::GetPid());
    g_pid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool AllDigits(const std::string& text, std::size_t from, std::size_t to, bool hex) {
  if (from >= to) return false;
  for (std::size_t i = from; i < to; ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    if (!digit && !(hex && c >= 'a' && c <= 'f')) return false;
  }
  return true;
}

// Removes `path`, keeping the errno of the failure being reported.
void RemoveQuietly(const std::string& path) {
  const int saved = errno;
  KorOs::Unlink(path.c_str());
  errno = saved;
}

// Flushes the folder of `path`, so that a name made in it survives a power failure.
HRESULT SyncFolderOf(const std::string& path) {
  const std::string folder = KorOs::ParentOf(path);
  KorOs::Fd dir(KorOs::Open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
  if (!dir.IsOpen() || KorOs::FSync(dir.Get()) != 0) return KorHResultFromLastErrno();
  return dir.Close() == 0 ? S_OK : KorHResultFromLastErrno();
}

// The file to replace for `target`: on S_OK `resolved` names it (symbolic links followed) and `existing`
// tells whether it is there, with its status in `info`.
HRESULT ResolveTarget(const std::string& target, std::string& resolved, bool& existing, struct stat& info) {
  existing = false;
  resolved = target;
  if (KorOs::LStat(target.c_str(), &info) != 0) {
    return errno == ENOENT ? S_OK : KorHResultFromLastErrno();
  }
  if (S_ISLNK(info.st_mode)) {
    if (KorOs::Stat(target.c_str(), &info) != 0) return KorHResultFromLastErrno();  // names nothing
    if (!KorOs::RealPath(target.c_str(), resolved)) return KorHResultFromLastErrno();
  }
  if (S_ISDIR(info.st_mode)) return KorHResultFromErrno(EISDIR);
  if (!S_ISREG(info.st_mode)) return KOR_E_NOT_REGULAR_FILE;
  if (KorOs::Access(resolved.c_str(), W_OK) != 0) return KorHResultFromLastErrno();
  existing = true;
  return S_OK;
}

// True when a file without a name can be given one later (through /proc/self/fd): asked once.
bool UnnamedFilesCanBeLinked() {
  static const bool linkable = KorOs::Access("/proc/self/fd", X_OK) == 0;
  return linkable;
}

// Links the unnamed file `fd` at `path`: 0, or -1 with errno. The descriptor itself is linked where the
// kernel allows it (a privileged caller; since Linux 6.10 also the process that opened the file): a path
// walk through /proc less. Elsewhere the kernel answers ENOENT and the file is linked through
// /proc/self/fd.
int LinkDescriptor(int fd, const char* path) {
  if (KorOs::LinkAt(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return KorOs::LinkAt(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}

// Opens a fresh temporary file beside `target` with permission bits `mode`, making the target's missing
// folders once when `madeFolders` is false: the descriptor with `name` set, or -1 with errno.
int OpenNamedTemporary(const std::string& target, mode_t mode, bool& madeFolders, std::string& name) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string temporary = KorAtomicFileTemporaryPath(target);
    const int fd = KorOs::Open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0 && errno == ENOENT && !madeFolders) {
      madeFolders = true;
      const std::string parent = KorOs::ParentOf(target);
      if (!parent.empty() && KorOs::MakeFolders(parent) != 0) return -1;
      continue;
    }
    if (fd >= 0) name = std::move(temporary);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

// Copies the whole content of `from` (read from its start) to `to`: 0, or -1 with errno.
int CopyWhole(int from, int to) {
  std::vector<char> buffer(std::size_t{1} << 16);
  for (off_t offset = 0;;) {
    const ssize_t got = KorOs::PReadFull(from, buffer.data(), buffer.size(), offset);
    if (got <= 0) return static_cast<int>(got);
    if (KorOs::WriteAll(to, buffer.data(), static_cast<std::size_t>(got)) != 0) return -1;
    offset += got;
  }
}

}  // namespace

std::string KorAtomicFileTemporaryPath(const std::string& target) {
  const std::size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string name = BaseName(target);
  if (name.size() > kMaxKeptName) name.resize(kMaxKeptName);
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "%s%ld-%llx", kMarker, ProcessId(),
                static_cast<unsigned long long>(g_counter.fetch_add(1, std::memory_order_relaxed)));
  return folder + "." + name + suffix;
}

bool KorIsAtomicFileLeftover(const std::string& name, long* pid) {
  if (name.size() < 2 || name[0] != '.') return false;
  const std::size_t marker = name.rfind(kMarker);
  if (marker == std::string::npos || marker == 0) return false;
  const std::size_t digits = marker + kMarkerLength;
  const std::size_t dash = name.find('-', digits);
  if (dash == std::string::npos || !AllDigits(name, digits, dash, false) ||
      !AllDigits(name, dash + 1, name.size(), true) || dash - digits > 9) {
    return false;
  }
  if (pid) *pid = std::stol(name.substr(digits, dash - digits));
  return true;
}

HRESULT KorAtomicFile::Begin(const std::string& target, const Options& options) {
  if (target.empty() || target.find('\0') != std::string::npos || target.back() == '/') return E_INVALIDARG;
  options_ = options;
  bool madeFolders = !options.createFolders;
  const bool unnamedFirst = options.targetLikelyNew && UnnamedFilesCanBeLinked();
  if (unnamedFirst) {
    const HRESULT hr = BeginUnnamed(target, options, madeFolders);
    if (hr != S_FALSE) return hr;  // else no such files here: the target is looked at as always
  }
  struct stat info {};
  bool existing = false;
  std::string resolved;
  HRESULT hr = ResolveTarget(target, resolved, existing, info);
  if (FAILED(hr)) return hr;
  if (existing && IsCopyOf(info)) return S_FALSE;
  if (!existing && !unnamedFirst && UnnamedFilesCanBeLinked()) {
    hr = BeginUnnamed(resolved, options, madeFolders);
    if (hr != S_FALSE) return hr;
  }
  const mode_t createMode = existing && options.keepTargetMode ? 0600 : (options.mode & 07777);
  std::string temporary;
  const int fd = OpenNamedTemporary(resolved, createMode, madeFolders, temporary);
  if (fd < 0) return KorHResultFromLastErrno();
  fd_ = fd;
  target_ = std::move(resolved);
  temporary_ = std::move(temporary);
  replaces_ = existing;
  replaced_ = info;
  hr = existing && options.keepTargetMode ? Adopt(info) : S_OK;
  if (FAILED(hr)) Abort();
  return hr;
}

bool KorAtomicFile::IsCopyOf(const struct stat& info) const {
  return options_.copyOf && options_.copyOf->device == info.st_dev && options_.copyOf->inode == info.st_ino;
}

// Begins a new target `target` in a file without a name. S_FALSE when the file system makes none (then
// a named temporary file is used); the failure otherwise.
HRESULT KorAtomicFile::BeginUnnamed(const std::string& target, const Options& options, bool& madeFolders) {
  const std::string parent = KorOs::ParentOf(target);
  const char* folder = parent.empty() ? "." : parent.c_str();
  for (;;) {
    const int fd = KorOs::Open(folder, O_RDWR | O_TMPFILE, options.mode & 07777);
    if (fd >= 0) {
      fd_ = fd;
      target_ = target;
      temporary_.clear();
      options_ = options;
      replaces_ = false;
      unnamed_ = true;
      return S_OK;
    }
    if (errno == ENOENT && !madeFolders) {
      madeFolders = true;
      if (!parent.empty() && KorOs::MakeFolders(parent) != 0) return KorHResultFromLastErrno();
      continue;
    }
    // No such files on this file system or kernel: a named temporary file does the same.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return S_FALSE;
    return KorHResultFromLastErrno();
  }
}

// Gives the temporary file the owner, group and permission bits of the target it replaces.
HRESULT KorAtomicFile::Adopt(const struct stat& existing) {
  mode_t mode = existing.st_mode & 01777;  // set-user and set-group bits are never carried over
  if (existing.st_uid != KorOs::GetEUid() || existing.st_gid != KorOs::GetEGid()) {
    if (KorOs::FChown(fd_, existing.st_uid, existing.st_gid) != 0 &&
        KorOs::FChown(fd_, static_cast<uid_t>(-1), existing.st_gid) != 0) {
      mode &= ~static_cast<mode_t>(070);  // another group would get the old group's access
    }
  }
  return KorOs::FChmod(fd_, mode) == 0 ? S_OK : KorHResultFromLastErrno();
}

HRESULT KorAtomicFile::Commit() {
  if (fd_ < 0) return E_UNEXPECTED;
  if (FlushesAtCommit() && KorOs::FSync(fd_) != 0) {
    const HRESULT hr = KorHResultFromLastErrno();
    Abort();
    return hr;
  }
  const HRESULT hr = unnamed_ ? CommitUnnamed() : CloseAndRename();
  if (hr != S_OK || !options_.syncFolder) return hr;
  return SyncFolderOf(target_);
}

// Closes the temporary file and renames it over the target; on failure the temporary file is removed.
HRESULT KorAtomicFile::CloseAndRename() {
  const int closed = KorOs::Close(fd_);
  fd_ = -1;
  if (closed != 0 || KorOs::Rename(temporary_.c_str(), target_.c_str()) != 0) {
    const HRESULT hr = KorHResultFromLastErrno();
    RemoveQuietly(temporary_);
    temporary_.clear();
    return hr;
  }
  temporary_.clear();
  return S_OK;
}

// Gives the unnamed file the target's name, then closes it. A file found at the target is replaced
// through a temporary name, by the rules of a file found by Begin.
HRESULT KorAtomicFile::CommitUnnamed() {
  if (LinkDescriptor(fd_, target_.c_str()) == 0) {
    const int closed = KorOs::Close(fd_);
    fd_ = -1;
    unnamed_ = false;
    if (closed == 0) return S_OK;
    const HRESULT hr = KorHResultFromLastErrno();
    RemoveQuietly(target_);  // there was no file before: none is left whose content may be short
    return hr;
  }
  HRESULT hr = errno == EEXIST ? TakeOverFoundTarget() : KorHResultFromLastErrno();
  if (hr == S_OK) hr = NameUnnamed();
  if (hr != S_OK) {
    Abort();
    return hr;
  }
  return CloseAndRename();
}

// A file is at the target that Begin did not see: checks it by the rules of Begin and takes on its
// place (links followed), owner and permission bits, and its durability. S_FALSE when it is the file
// copied from; the failure when it is refused.
HRESULT KorAtomicFile::TakeOverFoundTarget() {
  struct stat info {};
  bool existing = false;
  std::string resolved;
  HRESULT hr = ResolveTarget(target_, resolved, existing, info);
  if (FAILED(hr) || !existing) return hr;  // gone again: the rename makes it
  if (IsCopyOf(info)) return S_FALSE;
  target_ = std::move(resolved);
  replaces_ = true;
  replaced_ = info;
  if (options_.keepTargetMode && FAILED(hr = Adopt(info))) return hr;
  if (options_.durability == Durability::kWhenReplacing && KorOs::FSync(fd_) != 0)
    return KorHResultFromLastErrno();
  return S_OK;
}

// Links the unnamed file at a fresh temporary name beside the target.
HRESULT KorAtomicFile::NameUnnamed() {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string temporary = KorAtomicFileTemporaryPath(target_);
    if (LinkDescriptor(fd_, temporary.c_str()) == 0) {
      temporary_ = std::move(temporary);
      unnamed_ = false;
      return S_OK;
    }
    if (errno == EXDEV) return MoveIntoNamedFile();  // the target is a link into another file system
    if (errno != EEXIST) return KorHResultFromLastErrno();
  }
  return KorHResultFromErrno(EEXIST);
}

// Copies the unnamed file's content into a fresh named temporary file beside the target, which then is
// this object's file, with the permission bits and durability the replacement asks.
HRESULT KorAtomicFile::MoveIntoNamedFile() {
  const bool adopt = replaces_ && options_.keepTargetMode;
  bool madeFolders = true;
  std::string temporary;
  KorOs::Fd named(
      OpenNamedTemporary(target_, adopt ? 0600 : (options_.mode & 07777), madeFolders, temporary));
  if (!named.IsOpen()) return KorHResultFromLastErrno();
  if (CopyWhole(fd_, named.Get()) != 0) {
    const HRESULT hr = KorHResultFromLastErrno();
    RemoveQuietly(temporary);
    return hr;
  }
  KorOs::Close(fd_);
  fd_ = named.Release();
  temporary_ = std::move(temporary);
  unnamed_ = false;
  HRESULT hr = adopt ? Adopt(replaced_) : S_OK;
  if (SUCCEEDED(hr) && FlushesAtCommit() && KorOs::FSync(fd_) != 0) hr = KorHResultFromLastErrno();
  return hr;
}

void KorAtomicFile::Abort() {
  unnamed_ = false;
  if (fd_ >= 0) {
    const int saved = errno;
    KorOs::Close(fd_);
    errno = saved;
    fd_ = -1;
  }
  if (!temporary_.empty()) RemoveQuietly(temporary_);
  temporary_.clear();
}

HRESULT KorRemoveAtomicFileLeftovers(const std::string& folder, std::time_t minimumAgeSeconds, int* removed) {
  if (removed) *removed = 0;
  std::vector<std::string> names;
  if (KorOs::ListFolder(folder.c_str(), names) != 0) return KorHResultFromLastErrno();
  const std::time_t now = std::time(nullptr);
  for (const std::string& name : names) {
    long pid = 0;
    if (!KorIsAtomicFileLeftover(name, &pid) || pid == ProcessId()) continue;
    if (pid > 0 && (KorOs::Kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;  // alive
    const std::string path = folder + "/" + name;
    struct stat info;
    if (KorOs::LStat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (now - info.st_mtime < minimumAgeSeconds) continue;
    if (KorOs::Unlink(path.c_str()) == 0 && removed) ++*removed;
  }
  return S_OK;
}

HRESULT KorWriteFileAtomically(const std::string& path, const void* bytes, std::size_t size,
                               const KorAtomicFile::Options& options) {
  KorAtomicFile file;
  HRESULT hr = file.Begin(path, options);
  if (FAILED(hr)) return hr;
  if (KorOs::WriteAll(file.Fd(), bytes, size) != 0) return KorHResultFromLastErrno();
  return file.Commit();
}
