// KorSysCalls: the one table of the system calls that the library and its vault sites make. Nothing
// else in platform/, the library or sites/ calls the system directly: every call goes through an entry
// of this table, mostly by way of the retrying helpers of platform/os/KorPosix.h.
//
// Each entry starts as the system's own function and keeps its calling convention: a failure answers
// -1 (or null for the pointer results) with errno set; the loader's entries (`dlopen`, `dlsym`) answer
// null and leave their reason to the `dlerror` entry. Two entries are normalised: `open` and `openat`
// take the mode as a plain argument, `fcntl` takes one long argument, and `posix_fadvise` answers -1 with
// errno like the others instead of returning the error number.
//
// Tests replace entries to make calls fail or misbehave on purpose (tests/support/KorSysFaults.h counts
// every call and fails the Nth one with a chosen errno). REQUIRES: entries are replaced only while no
// other thread is inside a library operation; the table is restored before the test ends.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>

#include "platform/sysbase0/KorOrbExport.h"

// X(name, Id, result type, (parameters), can fail): one line per entry, in table order. Entries that
// cannot fail (process identity) are counted but never failed by the fault injector.
#define KOR_SYS_CALLS(X)                                                                              \
  X(open, kOpen, int, (const char* path, int flags, mode_t mode), 1)                                 \
  X(openat, kOpenAt, int, (int dir, const char* path, int flags, mode_t mode), 1)                    \
  X(close, kClose, int, (int fd), 1)                                                                 \
  X(read, kRead, ssize_t, (int fd, void* buffer, std::size_t count), 1)                              \
  X(write, kWrite, ssize_t, (int fd, const void* buffer, std::size_t count), 1)                      \
  X(pread, kPRead, ssize_t, (int fd, void* buffer, std::size_t count, off_t offset), 1)              \
  X(pwrite, kPWrite, ssize_t, (int fd, const void* buffer, std::size_t count, off_t offset), 1)      \
  X(lseek, kLSeek, off_t, (int fd, off_t offset, int whence), 1)                                     \
  X(fsync, kFSync, int, (int fd), 1)                                                                 \
  X(fdatasync, kFDataSync, int, (int fd), 1)                                                         \
  X(sync_file_range, kSyncFileRange, int, (int fd, off_t offset, off_t count, unsigned flags), 1)    \
  X(ftruncate, kFTruncate, int, (int fd, off_t size), 1)                                             \
  X(fstat, kFStat, int, (int fd, struct stat* info), 1)                                              \
  X(stat, kStat, int, (const char* path, struct stat* info), 1)                                      \
  X(lstat, kLStat, int, (const char* path, struct stat* info), 1)                                    \
  X(fstatat, kFStatAt, int, (int dir, const char* path, struct stat* info, int flags), 1)            \
  X(rename, kRename, int, (const char* from, const char* to), 1)                                     \
  X(renameat, kRenameAt, int, (int fromDir, const char* from, int toDir, const char* to), 1)         \
  X(unlink, kUnlink, int, (const char* path), 1)                                                     \
  X(unlinkat, kUnlinkAt, int, (int dir, const char* path, int flags), 1)                             \
  X(mkdir, kMkdir, int, (const char* path, mode_t mode), 1)                                          \
  X(rmdir, kRmdir, int, (const char* path), 1)                                                       \
  X(opendir, kOpenDir, DIR*, (const char* path), 1)                                                  \
  X(fdopendir, kFdOpenDir, DIR*, (int fd), 1)                                                        \
  X(readdir, kReadDir, struct dirent*, (DIR * dir), 1)                                               \
  X(closedir, kCloseDir, int, (DIR * dir), 1)                                                        \
  X(flock, kFlock, int, (int fd, int operation), 1)                                                  \
  X(fcntl, kFcntl, int, (int fd, int command, long argument), 1)                                     \
  X(copy_file_range, kCopyFileRange, ssize_t,                                                        \
    (int in, off_t* inOffset, int out, off_t* outOffset, std::size_t count, unsigned flags), 1)      \
  X(link, kLink, int, (const char* existing, const char* created), 1)                                \
  X(linkat, kLinkAt, int, (int fromDir, const char* from, int toDir, const char* to, int flags), 1)    \
  X(symlink, kSymlink, int, (const char* target, const char* created), 1)                            \
  X(readlink, kReadLink, ssize_t, (const char* path, char* buffer, std::size_t size), 1)             \
  X(realpath, kRealPath, char*, (const char* path, char* resolved), 1)                               \
  X(statfs, kStatFs, int, (const char* path, struct statfs* info), 1)                                \
  X(fstatfs, kFStatFs, int, (int fd, struct statfs* info), 1)                                        \
  X(posix_fadvise, kFAdvise, int, (int fd, off_t offset, off_t length, int advice), 1)               \
  X(fchmod, kFChmod, int, (int fd, mode_t mode), 1)                                                  \
  X(fchown, kFChown, int, (int fd, uid_t owner, gid_t group), 1)                                     \
  X(futimens, kFUtimens, int, (int fd, const struct timespec* times), 1)                             \
  X(access, kAccess, int, (const char* path, int mode), 1)                                           \
  X(getcwd, kGetCwd, char*, (char* buffer, std::size_t size), 1)                                    \
  X(getrandom, kGetRandom, ssize_t, (void* buffer, std::size_t count, unsigned flags), 1)            \
  X(kill, kKill, int, (pid_t pid, int signal), 1)                                                    \
  X(dlopen, kDlOpen, void*, (const char* file, int flags), 1)                                        \
  X(dlsym, kDlSym, void*, (void* module, const char* symbol), 1)                                     \
  X(dlerror, kDlError, char*, (), 0)                                                                 \
  X(getpid, kGetPid, pid_t, (), 0)                                                                   \
  X(geteuid, kGetEUid, uid_t, (), 0)                                                                 \
  X(getegid, kGetEGid, gid_t, (), 0)

// The entries by name, for fault injection and traces.
enum class KorSysCall : int {
#define KOR_SYS_CALL_ID(name, id, result, parameters, fails) id,
  KOR_SYS_CALLS(KOR_SYS_CALL_ID)
#undef KOR_SYS_CALL_ID
      kCount
};

struct KOR_ORB_API KorSysCallTable {
#define KOR_SYS_CALL_ENTRY(name, id, result, parameters, fails) result(*name) parameters;
  KOR_SYS_CALLS(KOR_SYS_CALL_ENTRY)
#undef KOR_SYS_CALL_ENTRY
};

// The table in use by the whole process (the library and every vault site).
KOR_ORB_API KorSysCallTable& KorSysCalls();

// The system's own functions: what KorSysCalls() holds until a test replaces entries.
KOR_ORB_API const KorSysCallTable& KorSysCallDefaults();

// The entry's name as written in KOR_SYS_CALLS ("open", "copy_file_range"); "?" for kCount.
KOR_ORB_API const char* KorSysCallName(KorSysCall call);
