/*
 * Wraps the entries of the system-call table in loops that deal with interruptions, partial
 * transfers and buffers that are too small. Fd and Dir own the open handles and keep errno intact
 * while they clean up, so a function can return early on failure and its caller still sees the
 * original reason. The file and folder helpers at the end are built from these pieces.
 */
#include "platform/os/KorPosix.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace KorOs {

namespace {

// Calls `call` until it answers something else than an interruption.
template <class Call>
auto Retrying(Call call) {
  // errno is looked at only after a negative result, since a successful call may leave an old
  // EINTR in it.
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace

int Open(const char* path, int flags, mode_t mode) {
  return Retrying([&] { return KorSysCalls().open(path, flags | O_CLOEXEC, mode); });
}

int OpenAt(int dir, const char* path, int flags, mode_t mode) {
  return Retrying([&] { return KorSysCalls().openat(dir, path, flags | O_CLOEXEC, mode); });
}

int Close(int fd) {
  // Not retried: Linux frees the descriptor even when close is interrupted, and a second close
  // could hit a descriptor that another thread has just been given under the same number.
  if (KorSysCalls().close(fd) == 0 || errno == EINTR) return 0;
  return -1;
}

ssize_t Read(int fd, void* buffer, std::size_t count) {
  return Retrying([&] { return KorSysCalls().read(fd, buffer, count); });
}

ssize_t ReadFull(int fd, void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    // Each pass asks only for what is still missing. For a count of 10, reads of 4 and then 0
    // bytes return 4, which tells the caller that the file ended early.
    const ssize_t n = KorSysCalls().read(fd, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

ssize_t PReadFull(int fd, void* buffer, std::size_t count, off_t offset) {
  std::size_t done = 0;
  while (done < count) {
    // The offset advances with the bytes already read, and the descriptor's own file position is
    // neither used nor moved.
    const ssize_t n = KorSysCalls().pread(fd, static_cast<char*>(buffer) + done, count - done,
                                          offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

namespace {

// Shared loop of WriteAll and PWriteAll; `step` writes from the given position.
template <class Step>
int WriteLoop(std::size_t count, std::size_t* written, Step step) {
  std::size_t done = 0;
  int result = 0;
  while (done < count) {
    const ssize_t n = step(done);
    if (n < 0 && errno == EINTR) continue;
    // A step that writes nothing ends the loop as EIO, as it could otherwise spin forever. If 60
    // of 100 bytes go out and the next step fails with ENOSPC, the result is -1 and *written is
    // 60.
    if (n <= 0) {
      if (n == 0) errno = EIO;
      result = -1;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (written) *written = done;
  return result;
}

}  // namespace

int WriteAll(int fd, const void* buffer, std::size_t count, std::size_t* written) {
  return WriteLoop(count, written, [&](std::size_t done) {
    return KorSysCalls().write(fd, static_cast<const char*>(buffer) + done, count - done);
  });
}

int PWriteAll(int fd, const void* buffer, std::size_t count, off_t offset, std::size_t* written) {
  return WriteLoop(count, written, [&](std::size_t done) {
    return KorSysCalls().pwrite(fd, static_cast<const char*>(buffer) + done, count - done,
                                offset + static_cast<off_t>(done));
  });
}

int FSync(int fd) {
  return Retrying([&] { return KorSysCalls().fsync(fd); });
}

int FDataSync(int fd) {
  return Retrying([&] { return KorSysCalls().fdatasync(fd); });
}

int StartWriteBack(int fd, off_t offset, off_t count) {
  return Retrying([&] { return KorSysCalls().sync_file_range(fd, offset, count, SYNC_FILE_RANGE_WRITE); });
}

int FTruncate(int fd, off_t size) {
  return Retrying([&] { return KorSysCalls().ftruncate(fd, size); });
}

int Flock(int fd, int operation) {
  // A blocking lock request goes back to waiting after a signal, so a signal handler that returns
  // does not end the wait.
  return Retrying([&] { return KorSysCalls().flock(fd, operation); });
}

int Fcntl(int fd, int command, long argument) {
  return Retrying([&] { return KorSysCalls().fcntl(fd, command, argument); });
}

ssize_t CopyFileRange(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t count) {
  // Only interruptions are handled here: the count returned may be smaller than asked, and the
  // caller has to continue the copy.
  return Retrying([&] { return KorSysCalls().copy_file_range(in, inOffset, out, outOffset, count, 0); });
}

int GetRandom(void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = KorSysCalls().getrandom(static_cast<char*>(buffer) + done, count - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

bool RealPath(const char* path, std::string& out) {
  // Given a null buffer, realpath allocates the result with malloc, so it must be released with
  // free.
  char* resolved = KorSysCalls().realpath(path, nullptr);
  if (!resolved) return false;
  out = resolved;
  std::free(resolved);
  return true;
}

bool CurrentFolder(std::string& out) {
  std::string buffer(256, '\0');
  for (;;) {
    if (KorSysCalls().getcwd(buffer.data(), buffer.size())) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      out = std::move(buffer);
      return true;
    }
    // Only ERANGE means that the buffer was too small; it then grows from 256 to 512 bytes and so
    // on. Any other error is final.
    if (errno != ERANGE) return false;
    buffer.resize(buffer.size() * 2);
  }
}

bool ReadLink(const char* path, std::string& out) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = KorSysCalls().readlink(path, buffer.data(), buffer.size());
    if (n < 0) return false;
    // readlink cuts a long target without reporting it, so a completely filled buffer is
    // ambiguous. A target of exactly 256 bytes is therefore read again with 512.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      out = std::move(buffer);
      return true;
    }
    buffer.resize(buffer.size() * 2);  // possibly cut: read again with more room
  }
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

void Fd::Reset(int fd) {
  if (fd_ >= 0) {
    // Reset also runs from the destructor on failure paths, where a close that changed errno would
    // hide the error being reported.
    const int saved = errno;
    KorOs::Close(fd_);
    errno = saved;
  }
  fd_ = fd;
}

int Fd::Release() {
  return std::exchange(fd_, -1);
}

int Fd::Close() {
  // The member is set to -1 before the close, so the destructor cannot close the same number
  // again.
  return fd_ < 0 ? 0 : KorOs::Close(std::exchange(fd_, -1));
}

Dir::Dir(const char* path) : dir_(KorSysCalls().opendir(path)) {}

// fdopendir takes over the descriptor only when it succeeds, and only then is it released from the
// Fd. Otherwise the Fd parameter still owns it and closes it, with errno preserved.
Dir::Dir(Fd folder) : dir_(folder.IsOpen() ? KorSysCalls().fdopendir(folder.Get()) : nullptr) {
  if (dir_) folder.Release();
}

Dir::~Dir() {
  if (dir_) {
    const int saved = errno;
    KorSysCalls().closedir(dir_);
    errno = saved;
  }
}

int Dir::Next(const struct dirent** entry) {
  for (;;) {
    // readdir returns null both at the end and on an error; clearing errno before each call is
    // what tells the two apart.
    errno = 0;
    const struct dirent* found = KorSysCalls().readdir(dir_);
    if (!found) return errno == 0 ? 0 : -1;
    const char* name = found->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    *entry = found;
    return 1;
  }
}

std::string ParentOf(const std::string& path) {
  // Purely textual: a trailing slash counts as a separator, so "a/b/" gives "a/b".
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Tries the full path first and climbs only on ENOENT. For "a/b/c" with just "a" present, the
// first mkdir fails, the recursive call makes "a/b", and the second mkdir makes "a/b/c".
int MakeFolders(const std::string& path, mode_t mode) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  struct stat info;
  if (Mkdir(path.c_str(), mode) == 0) return 0;
  if (errno == EEXIST) {
    if (Stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return 0;
    // Stat may have replaced errno, for example on a dangling link, so EEXIST is put back.
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  const std::string parent = ParentOf(path);
  if (parent.empty() || parent == path || MakeFolders(parent, mode) != 0) return -1;
  if (Mkdir(path.c_str(), mode) == 0) return 0;
  // The folder may exist by now: another process made it, or the path ends in a slash and the
  // recursion made it under the shorter name.
  if (errno == EEXIST && Stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return 0;
  return -1;
}

bool ReadWholeFile(const char* path, std::string& out) {
  Fd fd(Open(path, O_RDONLY));
  if (!fd.IsOpen()) return false;
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ReadFull(fd.Get(), buffer, sizeof buffer);
    if (got < 0) return false;
    content.append(buffer, static_cast<std::size_t>(got));
    // ReadFull returns a short block only at the end of the file. A file of exactly 65536 bytes
    // takes a second read, which returns 0.
    if (static_cast<std::size_t>(got) < sizeof buffer) break;
  }
  out = std::move(content);
  return true;
}

int AppendToFile(const char* path, const void* bytes, std::size_t size, mode_t mode) {
  Fd fd(Open(path, O_WRONLY | O_CREAT | O_APPEND, mode));
  if (!fd.IsOpen() || WriteAll(fd.Get(), bytes, size) != 0) return -1;
  // Closed explicitly so that an error reported only by close reaches the caller; the destructor
  // would drop it.
  return fd.Close();
}

namespace {

// The names that `dir` holds, sorted: 0, or -1 with errno (`names` then emptied).
int ReadNames(Dir& dir, std::vector<std::string>& names) {
  names.clear();
  if (!dir.IsOpen()) return -1;
  const struct dirent* entry = nullptr;
  int rc;
  while ((rc = dir.Next(&entry)) == 1) names.emplace_back(entry->d_name);
  if (rc < 0) {
    const int saved = errno;
    names.clear();
    errno = saved;
    return -1;
  }
  // readdir gives no particular order, so sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return 0;
}

}  // namespace

int ListFolder(const char* path, std::vector<std::string>& names) {
  Dir dir(path);
  return ReadNames(dir, names);
}

int ListFolderAt(int folder, std::vector<std::string>& names) {
  // Opening "." creates a separate open file description with its own read position; a duplicated
  // descriptor would share the position of `folder`.
  Dir dir(Fd(OpenAt(folder, ".", O_RDONLY | O_DIRECTORY)));
  return ReadNames(dir, names);
}

}  // namespace KorOs
