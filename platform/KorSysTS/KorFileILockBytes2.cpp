#include "platform/KorSysTS/KorFileILockBytes2.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <mutex>
#include <string>
#include <utility>

#include "platform/KorSysTS/KorILockBytes2Object.h"
#include "platform/os/KorErrno.h"

namespace {

constexpr std::uint32_t kAccessMask = 0x3;
constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

void FillTimes(const struct stat& st, STATSTG* stat) {
  stat->cbSize = static_cast<std::uint64_t>(st.st_size);
  stat->mtime = st.st_mtime;
  stat->ctime = st.st_ctime;
  stat->atime = st.st_atime;
}

// Closes `fd` on every path out of Open that does not keep it.
class FdGuard {
 public:
  explicit FdGuard(int fd) : fd_(fd) {}
  ~FdGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

class KorFileILockBytes2 : public KorILockBytes2Object {
 public:
  explicit KorFileILockBytes2(std::string path) : path_(std::move(path)) {}

  HRESULT ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count, std::uint32_t* read) override;
  HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count,
                  std::uint32_t* written) override;
  HRESULT Flush() override;
  HRESULT SetSize(std::uint64_t size) override;
  HRESULT Stat(STATSTG* stat, std::uint32_t flag) override;
  HRESULT Open(std::uint32_t mode, std::uint32_t option, std::int64_t reserved1,
               std::int64_t* reserved2) override;
  HRESULT Close(std::uint32_t flag) override;

 protected:
  ~KorFileILockBytes2() override {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  std::mutex mutex_;
  const std::string path_;
  int fd_ = -1;
  std::uint32_t mode_ = 0;
};

HRESULT KorFileILockBytes2::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count,
                                   std::uint32_t* read) {
  if (read) *read = 0;
  if (count > 0 && !buffer) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ < 0) return E_UNEXPECTED;
  if (offset > kMaxOffset - count) return E_INVALIDARG;
  std::uint32_t done = 0;
  while (done < count) {
    ssize_t n =
        ::pread(fd_, static_cast<char*>(buffer) + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return KorHResultFromLastErrno();
    if (n == 0) break;  // end of the file
    done += static_cast<std::uint32_t>(n);
  }
  if (read) *read = done;
  return S_OK;
}

HRESULT KorFileILockBytes2::WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count,
                                    std::uint32_t* written) {
  if (written) *written = 0;
  if (count > 0 && !buffer) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ < 0) return E_UNEXPECTED;
  if (offset > kMaxOffset - count) return E_INVALIDARG;
  std::uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd_, static_cast<const char*>(buffer) + done, count - done,
                         static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (written) *written = done;
      return KorHResultFromLastErrno();
    }
    if (n == 0) break;  // nothing more can be written: reported as a short write
    done += static_cast<std::uint32_t>(n);
  }
  if (written) *written = done;
  return done == count ? S_OK : STG_E_WRITEFAULT;
}

HRESULT KorFileILockBytes2::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ < 0) return E_UNEXPECTED;
  return ::fsync(fd_) == 0 ? S_OK : KorHResultFromLastErrno();
}

HRESULT KorFileILockBytes2::SetSize(std::uint64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ < 0) return E_UNEXPECTED;
  if (size > kMaxOffset) return E_INVALIDARG;
  while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return KorHResultFromLastErrno();
  }
  return S_OK;
}

HRESULT KorFileILockBytes2::Stat(STATSTG* stat, std::uint32_t) {
  if (!stat) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  struct stat st {};
  int rc = fd_ >= 0 ? ::fstat(fd_, &st) : ::stat(path_.c_str(), &st);
  if (rc != 0) return KorHResultFromLastErrno();
  *stat = STATSTG{};
  stat->type = 3;
  stat->grfMode = mode_;
  FillTimes(st, stat);
  return S_OK;
}

HRESULT KorFileILockBytes2::Open(std::uint32_t mode, std::uint32_t option, std::int64_t, std::int64_t*) {
  std::uint32_t access = mode & kAccessMask;
  if (access == kAccessMask) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ >= 0) return E_UNEXPECTED;
  int flags = O_CLOEXEC;
  flags |= access == KOR_STGM_READ ? O_RDONLY : (access == KOR_STGM_WRITE ? O_WRONLY : O_RDWR) | O_CREAT;
  int fd;
  do {
    fd = ::open(path_.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return KorHResultFromLastErrno();
  FdGuard guard(fd);
  if (option & KOR_OPEN_OPTION_EXCLUSIVE) {
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return KorHResultFromLastErrno();
  }
  if (access != KOR_STGM_READ && (mode & KOR_STGM_TRUNCATE)) {
    int rc;
    do {
      rc = ::ftruncate(fd, 0);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return KorHResultFromLastErrno();
  }
  fd_ = guard.release();
  mode_ = mode;
  return S_OK;
}

HRESULT KorFileILockBytes2::Close(std::uint32_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ < 0) return S_FALSE;
  int fd = std::exchange(fd_, -1);
  // The descriptor is gone whatever close answers (no retry on EINTR).
  if (::close(fd) != 0 && errno != EINTR) return KorHResultFromLastErrno();
  return S_OK;
}

}  // namespace

HRESULT KorCreateFileILockBytes2(const KorUnicodeString& path, KorILockBytes2** out, std::uint32_t) {
  if (!out || path.IsEmpty() || path.SearchChar(u'\0') >= 0) return E_INVALIDARG;
  *out = new KorFileILockBytes2(path.ConvertToChar());
  return S_OK;
}
