/*
 * Reads and writes a file on disk by offset, behind an object that KorCreateFileILockBytes2 makes
 * and Open connects to the file. Open either works on the named file itself, held in fd_, or fills
 * a replacement, held in replacement_, that Close commits. The other calls go to whichever of the
 * two is set; ReadAt, WriteAt, Flush and SetSize answer E_UNEXPECTED while neither is. One mutex
 * covers each call from its state check to the end of its I/O.
 */
#include "platform/KorSysTS/KorFileILockBytes2.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/KorSysTS/KorILockBytes2Object.h"
#include "platform/os/KorAtomicFile.h"
#include "platform/os/KorErrno.h"
#include "platform/os/KorPosix.h"

namespace {

constexpr std::uint32_t kAccessMask = 0x3;
constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
// How often an exclusive open starts again when the name was given to another file while it waited.
constexpr int kReopenAttempts = 20;

void FillTimes(const struct stat& st, STATSTG* stat) {
  stat->cbSize = static_cast<std::uint64_t>(st.st_size);
  stat->mtime = st.st_mtime;
  stat->ctime = st.st_ctime;
  stat->atime = st.st_atime;
}

// S_OK for a regular file; the failure code of opening anything else.
HRESULT RegularFileCheck(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return S_OK;
  return S_ISDIR(st.st_mode) ? KorHResultFromErrno(EISDIR) : KOR_E_NOT_REGULAR_FILE;
}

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
  ~KorFileILockBytes2() override = default;  // an unfinished replacement is dropped, the target kept

 private:
  // At most one of the two is set, since Open refuses to start while this answers 0 or more.
  // Callers hold mutex_.
  int Descriptor() const { return replacement_ ? replacement_->Fd() : fd_.Get(); }
  HRESULT OpenInPlace(std::uint32_t access, bool truncate, bool exclusive);
  HRESULT OpenOnce(int flags, bool exclusive, bool& renamed);

  std::mutex mutex_;
  const std::string path_;
  KorOs::Fd fd_;                                 // an open in place
  std::unique_ptr<KorAtomicFile> replacement_;  // a whole-file replacement, until Close
  std::uint32_t mode_ = 0;
};

HRESULT KorFileILockBytes2::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count,
                                   std::uint32_t* read) {
  if (read) *read = 0;
  if (count > 0 && !buffer) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  if (Descriptor() < 0) return E_UNEXPECTED;
  // Subtracting on the right keeps the test from wrapping: offset 2^64 - 1 plus count 2 would come
  // out as 1 and pass.
  if (offset > kMaxOffset - count) return E_INVALIDARG;
  const ssize_t n = KorOs::PReadFull(Descriptor(), buffer, count, static_cast<off_t>(offset));
  if (n < 0) return KorHResultFromLastErrno();
  if (read) *read = static_cast<std::uint32_t>(n);
  return S_OK;
}

HRESULT KorFileILockBytes2::WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count,
                                    std::uint32_t* written) {
  if (written) *written = 0;
  if (count > 0 && !buffer) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  if (Descriptor() < 0) return E_UNEXPECTED;
  if (offset > kMaxOffset - count) return E_INVALIDARG;
  std::size_t done = 0;
  const int rc = KorOs::PWriteAll(Descriptor(), buffer, count, static_cast<off_t>(offset), &done);
  if (rc != 0) return KorHResultFromLastErrno();
  if (written) *written = static_cast<std::uint32_t>(done);
  return S_OK;
}

HRESULT KorFileILockBytes2::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Descriptor() < 0) return E_UNEXPECTED;
  return KorOs::FSync(Descriptor()) == 0 ? S_OK : KorHResultFromLastErrno();
}

HRESULT KorFileILockBytes2::SetSize(std::uint64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Descriptor() < 0) return E_UNEXPECTED;
  if (size > kMaxOffset) return E_INVALIDARG;
  return KorOs::FTruncate(Descriptor(), static_cast<off_t>(size)) == 0 ? S_OK : KorHResultFromLastErrno();
}

HRESULT KorFileILockBytes2::Stat(STATSTG* stat, std::uint32_t) {
  if (!stat) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  struct stat st {};
  // With nothing open the path is asked instead, so Stat also works before Open and after Close.
  // While a replacement is pending, it describes that one, not the file still under the name.
  const int rc = Descriptor() >= 0 ? KorOs::FStat(Descriptor(), &st) : KorOs::Stat(path_.c_str(), &st);
  if (rc != 0) return KorHResultFromLastErrno();
  *stat = STATSTG{};
  stat->type = 3;
  stat->grfMode = mode_;
  FillTimes(st, stat);
  return S_OK;
}

// One attempt of an open in place. A FIFO or device is opened without blocking and refused at once.
// `renamed` is set when, after the hold was taken, the path names another file (a replacement renamed
// over it, or it was removed): the caller starts again, so that it never writes into a file that is
// gone from its name.
HRESULT KorFileILockBytes2::OpenOnce(int flags, bool exclusive, bool& renamed) {
  renamed = false;
  KorOs::Fd fd(KorOs::Open(path_.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0666));
  // A FIFO opened write-only without blocking fails with ENXIO when it has no reader, so it gets
  // the code RegularFileCheck would give.
  if (!fd.IsOpen()) return errno == ENXIO ? KOR_E_NOT_REGULAR_FILE : KorHResultFromLastErrno();
  struct stat opened {};
  if (KorOs::FStat(fd.Get(), &opened) != 0) return KorHResultFromLastErrno();
  HRESULT hr = RegularFileCheck(opened);
  if (FAILED(hr)) return hr;
  if (KorOs::Fcntl(fd.Get(), F_SETFL, 0) != 0) return KorHResultFromLastErrno();  // blocking again
  if (exclusive) {
    // Another holder makes this fail at once instead of waiting. The lock is advisory and belongs
    // to this open file, so it goes when the descriptor is closed.
    if (KorOs::Flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return KorHResultFromLastErrno();
    struct stat named {};
    if (KorOs::Stat(path_.c_str(), &named) != 0) {
      if (errno != ENOENT) return KorHResultFromLastErrno();
      renamed = true;
      return S_OK;
    }
    // Inode numbers are unique only within a device, so both are compared. If inode 41 was opened
    // and locked but the path now leads to inode 57, renamed becomes true and the next attempt
    // opens 57.
    renamed = named.st_dev != opened.st_dev || named.st_ino != opened.st_ino;
    if (renamed) return S_OK;
  }
  // fd_ is set only here, so a failed or renamed attempt leaves the object unopened.
  fd_ = std::move(fd);
  return S_OK;
}

HRESULT KorFileILockBytes2::OpenInPlace(std::uint32_t access, bool truncate, bool exclusive) {
  // The | binds tighter than ?:, so O_CREAT joins only the two writing cases and a read never
  // creates the file.
  const int flags = access == KOR_STGM_READ ? O_RDONLY : (access == KOR_STGM_WRITE ? O_WRONLY : O_RDWR) | O_CREAT;
  for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
    bool renamed = false;
    const HRESULT hr = OpenOnce(flags, exclusive, renamed);
    if (FAILED(hr)) return hr;
    if (renamed) continue;
    // Emptying waits until the lock is held; O_TRUNC in the flags would wipe the file even when
    // the lock is then refused.
    if (truncate && KorOs::FTruncate(fd_.Get(), 0) != 0) {
      // Taken before Reset, whose close could change errno.
      const HRESULT failed = KorHResultFromLastErrno();
      fd_.Reset();
      return failed;
    }
    return S_OK;
  }
  return KorHResultFromWin32(32);  // the name keeps changing under the hold: a sharing violation
}

HRESULT KorFileILockBytes2::Open(std::uint32_t mode, std::uint32_t option, std::int64_t, std::int64_t*) {
  const std::uint32_t access = mode & kAccessMask;
  if (access == kAccessMask) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  if (Descriptor() >= 0) return E_UNEXPECTED;
  const bool truncate = access != KOR_STGM_READ && (mode & KOR_STGM_TRUNCATE);
  const bool exclusive = (option & KOR_OPEN_OPTION_EXCLUSIVE) != 0;
  HRESULT hr;
  // Without exclusive, a truncating open leaves the old content under the name until Close. With
  // it, the locked file itself must stay under the name, so OpenInPlace empties that one.
  if (truncate && !exclusive) {
    auto replacement = std::make_unique<KorAtomicFile>();
    hr = replacement->Begin(path_, KorAtomicFile::Options{});
    if (SUCCEEDED(hr)) replacement_ = std::move(replacement);
  } else {
    hr = OpenInPlace(access, truncate, exclusive);
  }
  if (FAILED(hr)) return hr;
  mode_ = mode;
  return S_OK;
}

HRESULT KorFileILockBytes2::Close(std::uint32_t flag) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (replacement_) {
    // Moved out first, so the object counts as closed whatever Commit answers, and a second Close
    // gets S_FALSE.
    std::unique_ptr<KorAtomicFile> replacement = std::move(replacement_);
    if (flag & KOR_CLOSE_DISCARD) {
      replacement->Abort();
      return S_OK;
    }
    return replacement->Commit();
  }
  // The discard flag has no effect from here on: in-place writes are already in the file.
  if (!fd_.IsOpen()) return S_FALSE;
  return fd_.Close() == 0 ? S_OK : KorHResultFromLastErrno();
}

}  // namespace

// Touches no file, so a missing or unreadable path shows up only in later calls. The out pointer
// is written only on success.
HRESULT KorCreateFileILockBytes2(const KorUnicodeString& path, KorILockBytes2** out, std::uint32_t) {
  std::string native;
  if (!out || path.IsEmpty() || !path.ToNative(native)) return E_INVALIDARG;
  *out = new KorFileILockBytes2(std::move(native));
  return S_OK;
}
