#include "OrbUtils/KorOrbReplaceFileWhole.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/KorArk/KorArkFilePath.h"
#include "platform/os/KorErrno.h"
#include "platform/sysbase0/KorUuid.h"

namespace {

// The system calls of the replacement, each retried on EINTR and (for write) continued on short counts.
HRESULT WriteAll(int fd, const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return KorHResultFromLastErrno();
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return S_OK;
}

HRESULT Sync(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return KorHResultFromLastErrno();
  }
  return S_OK;
}

// A new file beside `target`, made with the permission bits `target` has (0666 less the umask for a
// new target). *fd gets its descriptor.
HRESULT CreateTemporary(const std::string& target, std::string* temporary, int* fd) {
  const KorArkFilePath path(target);
  const std::string folder = path.GetFolder().IsEmpty() ? "." : path.GetFolder().GetPath().str();
  for (int attempt = 0;; ++attempt) {
    *temporary = KorArkFilePath(folder).Combine("." + path.GetName().str() + "." +
                                                KorUuid::Generate().ToString().substr(0, 8) + ".log")
                     .GetPath()
                     .str();
    *fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (*fd >= 0) break;
    if (errno != EEXIST || attempt == 8) return KorHResultFromLastErrno();
  }
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) ::fchmod(*fd, old.st_mode & 07777);
  return S_OK;
}

void SyncFolderOf(const std::string& target) {
  const KorArkFilePath folder = KorArkFilePath(target).GetFolder();
  int fd = ::open(folder.IsEmpty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  Sync(fd);  // the rename is done; a folder that cannot be synced changes nothing more
  ::close(fd);
}

}  // namespace

HRESULT KorOrbReplaceFileWhole(const KorUnicodeString& path, const unsigned char* bytes, std::size_t size) {
  const std::string target = path.ConvertToChar();
  if (target.empty() || target.find('\0') != std::string::npos) return E_INVALIDARG;
  std::string temporary;
  int fd = -1;
  if (HRESULT hr = CreateTemporary(target, &temporary, &fd); FAILED(hr)) return hr;
  HRESULT hr = WriteAll(fd, bytes, size);
  if (SUCCEEDED(hr)) hr = Sync(fd);
  if (::close(fd) != 0 && SUCCEEDED(hr) && errno != EINTR) hr = KorHResultFromLastErrno();
  if (SUCCEEDED(hr) && ::rename(temporary.c_str(), target.c_str()) != 0) hr = KorHResultFromLastErrno();
  if (FAILED(hr)) {
    ::unlink(temporary.c_str());
    return hr;
  }
  SyncFolderOf(target);
  return S_OK;
}
