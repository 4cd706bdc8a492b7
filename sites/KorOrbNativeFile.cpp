#include "sites/KorOrbNativeFile.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "platform/os/KorErrno.h"

namespace kor_vault_sites {
namespace {

constexpr std::size_t kBlockSize = 1 << 20;  // read/write fallback and digest reads

// Closes a descriptor on every path.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Takes over `fd`, closing the descriptor held before.
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and answers the close's result code.
  HRESULT Close() {
    const int fd = fd_;
    fd_ = -1;
    return (fd >= 0 && ::close(fd) != 0) ? KorHResultFromLastErrno() : S_OK;
  }

 private:
  int fd_;
};

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Opens the source for reading: the descriptor and its stat, or the failure code.
HRESULT OpenSource(const std::string& path, Fd& fd, struct stat& info) {
  Fd opened(OpenRetrying(path.c_str(), O_RDONLY));
  if (opened.get() < 0) return KorHResultFromLastErrno();
  if (::fstat(opened.get(), &info) != 0) return KorHResultFromLastErrno();
  if (S_ISDIR(info.st_mode)) return KorHResultFromErrno(EISDIR);
  if (!S_ISREG(info.st_mode)) return E_FAIL;
  fd.Reset(opened.Release());
  return S_OK;
}

// Opens (creating when missing, with its folders) the target for writing, without truncating it.
HRESULT OpenTarget(const std::string& path, Fd& fd) {
  int raw = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT, 0666);
  if (raw < 0 && errno == ENOENT) {
    const std::string parent = ParentOf(path);
    if (!parent.empty()) {
      const HRESULT hr = CreateNativeFolders(parent);
      if (FAILED(hr)) return hr;
    }
    raw = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT, 0666);
  }
  if (raw < 0) return KorHResultFromLastErrno();
  fd.Reset(raw);
  return S_OK;
}

// Copies with read/write from the current offsets of both descriptors until the end of the source.
HRESULT CopyByReadWrite(int in, int out, std::uint64_t& bytes) {
  std::unique_ptr<char[]> buffer(new char[kBlockSize]);
  for (;;) {
    const ssize_t got = ::read(in, buffer.get(), kBlockSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      return KorHResultFromLastErrno();
    }
    if (got == 0) return S_OK;
    ssize_t done = 0;
    while (done < got) {
      const ssize_t put = ::write(out, buffer.get() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return KorHResultFromLastErrno();
      }
      done += put;
    }
    bytes += static_cast<std::uint64_t>(got);
  }
}

// In-kernel copy; falls back to read/write when the file systems do not support it.
HRESULT CopyContent(int in, int out, std::uint64_t& bytes) {
  for (;;) {
    const ssize_t moved = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (moved > 0) {
      bytes += static_cast<std::uint64_t>(moved);
      continue;
    }
    if (moved == 0) return S_OK;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM ||
        errno == ETXTBSY) {
      return CopyByReadWrite(in, out, bytes);
    }
    return KorHResultFromLastErrno();
  }
}

// Makes `target` a hard link of `source`. S_OK when linked (or already the same file); a failure code
// when the caller must copy the bytes instead.
HRESULT LinkNativeFile(const std::string& source, const std::string& target, const struct stat& sourceInfo) {
  if (::link(source.c_str(), target.c_str()) == 0) return S_OK;
  if (errno == ENOENT) {
    const std::string parent = ParentOf(target);
    if (!parent.empty() && SUCCEEDED(CreateNativeFolders(parent)) &&
        ::link(source.c_str(), target.c_str()) == 0) {
      return S_OK;
    }
  }
  if (errno != EEXIST) return KorHResultFromLastErrno();
  struct stat targetInfo;
  if (::lstat(target.c_str(), &targetInfo) == 0 && targetInfo.st_dev == sourceInfo.st_dev &&
      targetInfo.st_ino == sourceInfo.st_ino) {
    return S_OK;
  }
  // Replace the old target through a fresh name, so the target never goes missing.
  const std::string fresh = target + ".link-" + std::to_string(::getpid());
  if (::link(source.c_str(), fresh.c_str()) != 0) return KorHResultFromLastErrno();
  if (::rename(fresh.c_str(), target.c_str()) != 0) {
    const HRESULT hr = KorHResultFromLastErrno();
    ::unlink(fresh.c_str());
    return hr;
  }
  return S_OK;
}

}  // namespace

HRESULT QueryNativeFile(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return S_FALSE;
    return KorHResultFromLastErrno();
  }
  if (S_ISREG(info.st_mode)) return S_OK;
  return S_ISDIR(info.st_mode) ? KorHResultFromErrno(EISDIR) : E_FAIL;
}

bool IsNativeFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

HRESULT NativeFileSize(const std::string& path, std::int64_t& bytes) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return KorHResultFromLastErrno();
  if (S_ISDIR(info.st_mode)) return KorHResultFromErrno(EISDIR);
  if (!S_ISREG(info.st_mode)) return E_FAIL;
  bytes = static_cast<std::int64_t>(info.st_size);
  return S_OK;
}

HRESULT CheckNativeFile(const std::string& path) {
  Fd fd;
  struct stat info;
  return OpenSource(path, fd, info);
}

HRESULT DeleteNativeFile(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return S_FALSE;
    return KorHResultFromLastErrno();
  }
  if (S_ISDIR(info.st_mode)) return KorHResultFromErrno(EISDIR);
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return S_FALSE;
    return KorHResultFromLastErrno();
  }
  return S_OK;
}

HRESULT CreateNativeFolders(const std::string& folder) {
  if (folder.empty()) return E_INVALIDARG;
  if (::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) return S_OK;
  if (errno != ENOENT) return KorHResultFromLastErrno();
  const std::string parent = ParentOf(folder);
  if (parent.empty() || parent == folder) return KorHResultFromErrno(ENOENT);
  const HRESULT hr = CreateNativeFolders(parent);
  if (FAILED(hr)) return hr;
  if (::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) return S_OK;
  return KorHResultFromLastErrno();
}

HRESULT CreatePrivateFolder(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return E_INVALIDARG;
  const std::string parent = ParentOf(folder);
  if (!parent.empty() && parent != folder) {
    const HRESULT hr = CreateNativeFolders(parent);
    if (FAILED(hr)) return hr;
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return KorHResultFromLastErrno();
  struct stat info;
  if (::lstat(folder.c_str(), &info) != 0) return KorHResultFromLastErrno();
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0)
    return E_ACCESSDENIED;
  return S_OK;
}

HRESULT CopyNativeFile(const std::string& source, const std::string& target, const NativeCopyOptions& options,
                       std::uint64_t& bytes) {
  bytes = 0;
  Fd in;
  struct stat sourceInfo;
  HRESULT hr = OpenSource(source, in, sourceInfo);
  if (FAILED(hr)) return hr;
  if (options.hardLink && SUCCEEDED(LinkNativeFile(source, target, sourceInfo))) {
    bytes = static_cast<std::uint64_t>(sourceInfo.st_size);
    return S_OK;
  }
  Fd out;
  hr = OpenTarget(target, out);
  if (FAILED(hr)) return hr;
  struct stat targetInfo;
  if (::fstat(out.get(), &targetInfo) != 0) return KorHResultFromLastErrno();
  if (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino) return S_OK;
  if (targetInfo.st_size != 0 && ::ftruncate(out.get(), 0) != 0) return KorHResultFromLastErrno();
  if (sourceInfo.st_size > 0) {
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    hr = CopyContent(in.get(), out.get(), bytes);
    if (FAILED(hr)) return hr;
  }
  if (options.dropCache) {
    ::fdatasync(out.get());
    ::posix_fadvise(out.get(), 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_DONTNEED);
  }
  return out.Close();
}

HRESULT NativeFileMD5(const std::string& path, bool dropCache, KorMD5& digest) {
  Fd fd;
  struct stat info;
  HRESULT hr = OpenSource(path, fd, info);
  if (FAILED(hr)) return hr;
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return E_FAIL;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBlockSize]);
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.get(), kBlockSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      return KorHResultFromLastErrno();
    }
    if (got == 0) break;
    if (EVP_DigestUpdate(context.get(), buffer.get(), static_cast<std::size_t>(got)) != 1) return E_FAIL;
  }
  unsigned char bytes[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), bytes, &length) != 1 || length != KorMD5::MD5_SIZE) return E_FAIL;
  if (dropCache) ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
  digest = KorMD5(bytes, KorMD5::MD5_SIZE);
  return S_OK;
}

}  // namespace kor_vault_sites
