// KorOs: the calls of the system-call table (platform/os/KorSysCalls.h) as the library uses them, with
// the loops written once: interrupted calls (EINTR) are retried, short reads and writes are continued,
// descriptors are opened close-on-exec and owned by KorOs::Fd, folders are read by KorOs::Dir.
//
// Every function keeps the system's convention: a failure answers -1 (or false / null) with errno set,
// so callers decide what an errno means and translate it once with KorHResultFromErrno
// (platform/os/KorErrno.h). Thread-safe: no state of their own.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/os/KorSysCalls.h"
#include "platform/sysbase0/KorOrbExport.h"

namespace KorOs {

// open(2) / openat(2) with O_CLOEXEC added, retried on EINTR: the descriptor, or -1.
KOR_ORB_API int Open(const char* path, int flags, mode_t mode = 0);
KOR_ORB_API int OpenAt(int dir, const char* path, int flags, mode_t mode = 0);

// close(2), called once: the descriptor is gone whatever it answers (an interruption counts as closed).
KOR_ORB_API int Close(int fd);

// One read(2), retried on EINTR: the count read (0 at the end of the file, fewer than `count` when fewer
// are there), or -1.
KOR_ORB_API ssize_t Read(int fd, void* buffer, std::size_t count);

// Reads until `count` bytes are in `buffer` or the end of the file: the count read (smaller only at the
// end of the file), or -1 (bytes read before the failure are in `buffer`, their count is lost).
KOR_ORB_API ssize_t ReadFull(int fd, void* buffer, std::size_t count);
KOR_ORB_API ssize_t PReadFull(int fd, void* buffer, std::size_t count, off_t offset);

// Writes all `count` bytes: 0, or -1 with *written (when not null) holding the bytes that were written
// before the failure. A write that moves nothing is answered as EIO.
KOR_ORB_API int WriteAll(int fd, const void* buffer, std::size_t count, std::size_t* written = nullptr);
KOR_ORB_API int PWriteAll(int fd, const void* buffer, std::size_t count, off_t offset, std::size_t* written = nullptr);

// Retried on EINTR.
KOR_ORB_API int FSync(int fd);
KOR_ORB_API int FDataSync(int fd);
// Starts writing the given range of `fd` to disk without waiting for it (SYNC_FILE_RANGE_WRITE), so that
// a later FSync has less left to do. 0, or -1 with errno.
KOR_ORB_API int StartWriteBack(int fd, off_t offset, off_t count);
KOR_ORB_API int FTruncate(int fd, off_t size);
KOR_ORB_API int Flock(int fd, int operation);
KOR_ORB_API int Fcntl(int fd, int command, long argument = 0);
KOR_ORB_API ssize_t CopyFileRange(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t count);

// Fills `count` bytes from the system's random source: 0, or -1.
KOR_ORB_API int GetRandom(void* buffer, std::size_t count);

// realpath(3) into `out`: true, or false with errno (`out` unchanged).
KOR_ORB_API bool RealPath(const char* path, std::string& out);
// The current folder into `out`: true, or false with errno (`out` unchanged).
KOR_ORB_API bool CurrentFolder(std::string& out);
// readlink(2) of any length into `out`: true, or false with errno (`out` unchanged).
KOR_ORB_API bool ReadLink(const char* path, std::string& out);

// Single calls, as the table holds them.
inline int Stat(const char* path, struct stat* info) { return KorSysCalls().stat(path, info); }
inline int LStat(const char* path, struct stat* info) { return KorSysCalls().lstat(path, info); }
inline int FStat(int fd, struct stat* info) { return KorSysCalls().fstat(fd, info); }
inline int FStatAt(int dir, const char* path, struct stat* info, int flags) {
  return KorSysCalls().fstatat(dir, path, info, flags);
}
inline int Rename(const char* from, const char* to) { return KorSysCalls().rename(from, to); }
inline int Unlink(const char* path) { return KorSysCalls().unlink(path); }
inline int UnlinkAt(int dir, const char* path, int flags) {
  return KorSysCalls().unlinkat(dir, path, flags);
}
inline int Mkdir(const char* path, mode_t mode) { return KorSysCalls().mkdir(path, mode); }
inline int Rmdir(const char* path) { return KorSysCalls().rmdir(path); }
inline int Link(const char* existing, const char* created) { return KorSysCalls().link(existing, created); }
inline int LinkAt(int fromDir, const char* existing, int toDir, const char* created, int flags) {
  return KorSysCalls().linkat(fromDir, existing, toDir, created, flags);
}
inline int Symlink(const char* target, const char* created) { return KorSysCalls().symlink(target, created); }
inline int Access(const char* path, int mode) { return KorSysCalls().access(path, mode); }
inline int FChmod(int fd, mode_t mode) { return KorSysCalls().fchmod(fd, mode); }
inline int FChown(int fd, uid_t owner, gid_t group) { return KorSysCalls().fchown(fd, owner, group); }
inline int FUtimens(int fd, const struct timespec* times) { return KorSysCalls().futimens(fd, times); }
inline int FAdvise(int fd, off_t offset, off_t length, int advice) {
  return KorSysCalls().posix_fadvise(fd, offset, length, advice);
}
inline off_t LSeek(int fd, off_t offset, int whence) { return KorSysCalls().lseek(fd, offset, whence); }
inline int StatFs(const char* path, struct statfs* info) { return KorSysCalls().statfs(path, info); }
inline int Kill(pid_t pid, int signal) { return KorSysCalls().kill(pid, signal); }
inline pid_t GetPid() { return KorSysCalls().getpid(); }
inline uid_t GetEUid() { return KorSysCalls().geteuid(); }
inline gid_t GetEGid() { return KorSysCalls().getegid(); }

// Owns one descriptor and closes it on every path out of a scope.
class KOR_ORB_API Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Closes the descriptor held (its result is not looked at) and takes `fd`.
  void Reset(int fd = -1);
  // Gives up ownership: the caller closes the descriptor.
  int Release();
  // Closes now: 0, or -1 with errno (the descriptor is gone either way).
  int Close();

 private:
  int fd_ = -1;
};

// Reads one folder entry by entry ("." and ".." are skipped); closes it on every path.
class KOR_ORB_API Dir {
 public:
  // Opens `path`; IsOpen() tells whether it worked (errno tells why not).
  explicit Dir(const char* path);
  // Reads the folder open as `folder`, which the Dir takes over (closed with it, or at once on failure).
  explicit Dir(Fd folder);
  ~Dir();
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;

  bool IsOpen() const { return dir_ != nullptr; }
  // The next entry: 1 with *entry set, 0 at the end, -1 when the folder cannot be read further (errno).
  // *entry stays valid until the next call. REQUIRES: IsOpen().
  int Next(const struct dirent** entry);

 private:
  DIR* dir_;
};

// mkdir -p: makes `path` and every missing folder above it with `mode` (masked by the umask). 0 also
// when a folder is there already; -1 with errno otherwise (EEXIST when a file stands in the way).
KOR_ORB_API int MakeFolders(const std::string& path, mode_t mode = 0777);

// The folder part of `path`: "/a/b" -> "/a", "/a" -> "/", "a" -> "" (no folder).
KOR_ORB_API std::string ParentOf(const std::string& path);

// The whole content of the file `path` into `out`: true, or false with errno (`out` unchanged).
KOR_ORB_API bool ReadWholeFile(const char* path, std::string& out);

// Appends `size` bytes to the file `path` (made with `mode` when missing) in one write of an O_APPEND
// descriptor, so that lines of several writers never interleave: 0, or -1.
KOR_ORB_API int AppendToFile(const char* path, const void* bytes, std::size_t size, mode_t mode = 0644);

// The names in folder `path`, "." and ".." left out, in ascending byte order: 0, or -1 with errno
// (`names` then emptied).
KOR_ORB_API int ListFolder(const char* path, std::vector<std::string>& names);
// The same for the folder open as descriptor `folder` (read through a descriptor of its own: `folder`
// stays open and its position untouched).
KOR_ORB_API int ListFolderAt(int folder, std::vector<std::string>& names);

}  // namespace KorOs
