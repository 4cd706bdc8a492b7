/*
 * Holds two tables of function pointers: a constant one with the system's functions and a writable
 * copy through which calls are made. Small adapters stand in where a system function does not fit
 * the signature or error convention of its entry. The entry names come from the same macro list as
 * the enum, so an enum value indexes its own name.
 */
#include "platform/os/KorSysCalls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// The C library declares open with variable arguments, which does not match the fixed pointer type
// of the entry. The mode matters only when the flags can create a file.
int OpenEntry(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
int OpenAtEntry(int dir, const char* path, int flags, mode_t mode) {
  return ::openat(dir, path, flags, mode);
}
int FcntlEntry(int fd, int command, long argument) {
  return ::fcntl(fd, command, argument);
}
int FAdviseEntry(int fd, off_t offset, off_t length, int advice) {
  // posix_fadvise returns the error number and leaves errno alone, so the number is moved into
  // errno for callers that test for -1.
  const int err = ::posix_fadvise(fd, offset, length, advice);
  if (err == 0) return 0;
  errno = err;
  return -1;
}
ssize_t GetRandomEntry(void* buffer, std::size_t count, unsigned flags) {
  return ::getrandom(buffer, count, flags);
}

constexpr KorSysCallTable kDefaults = {
    .open = OpenEntry,
    .openat = OpenAtEntry,
    .close = ::close,
    .read = ::read,
    .write = ::write,
    .pread = ::pread,
    .pwrite = ::pwrite,
    .lseek = ::lseek,
    .fsync = ::fsync,
    .fdatasync = ::fdatasync,
    .sync_file_range = ::sync_file_range,
    .ftruncate = ::ftruncate,
    .fstat = ::fstat,
    .stat = ::stat,
    .lstat = ::lstat,
    .fstatat = ::fstatat,
    .rename = ::rename,
    .renameat = ::renameat,
    .unlink = ::unlink,
    .unlinkat = ::unlinkat,
    .mkdir = ::mkdir,
    .rmdir = ::rmdir,
    .opendir = ::opendir,
    .fdopendir = ::fdopendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
    .flock = ::flock,
    .fcntl = FcntlEntry,
    .copy_file_range = ::copy_file_range,
    .link = ::link,
    .linkat = ::linkat,
    .symlink = ::symlink,
    .readlink = ::readlink,
    .realpath = ::realpath,
    .statfs = ::statfs,
    .fstatfs = ::fstatfs,
    .posix_fadvise = FAdviseEntry,
    .fchmod = ::fchmod,
    .fchown = ::fchown,
    .futimens = ::futimens,
    .access = ::access,
    .getcwd = ::getcwd,
    .getrandom = GetRandomEntry,
    .kill = ::kill,
    .dlopen = ::dlopen,
    .dlsym = ::dlsym,
    .dlerror = ::dlerror,
    .getpid = ::getpid,
    .geteuid = ::geteuid,
    .getegid = ::getegid,
};

// Initialised from a constant, so it is filled before any dynamic initialiser runs and can be used
// from those too.
KorSysCallTable g_table = kDefaults;

constexpr const char* kNames[] = {
#define KOR_SYS_CALL_NAME(name, id, result, parameters, fails) #name,
    KOR_SYS_CALLS(KOR_SYS_CALL_NAME)
#undef KOR_SYS_CALL_NAME
};
static_assert(sizeof kNames / sizeof kNames[0] == static_cast<std::size_t>(KorSysCall::kCount));
static_assert(sizeof(KorSysCallTable) == sizeof(void (*)()) * static_cast<std::size_t>(KorSysCall::kCount),
              "one initialiser per entry, in the order of KOR_SYS_CALLS");

}  // namespace

// Hands out the live table without a lock. The KorPosix helpers fetch it again for each call, so a
// replaced entry takes effect at their next call, in every thread.
KorSysCallTable& KorSysCalls() {
  return g_table;
}

const KorSysCallTable& KorSysCallDefaults() {
  return kDefaults;
}

const char* KorSysCallName(KorSysCall call) {
  // The unsigned conversion turns a negative value into a very large index, so one comparison
  // rejects values on both sides of the range.
  const auto index = static_cast<std::size_t>(call);
  return index < static_cast<std::size_t>(KorSysCall::kCount) ? kNames[index] : "?";
}
