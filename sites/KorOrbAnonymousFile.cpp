#include "sites/KorOrbAnonymousFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>
#include <vector>

#include "platform/os/KorErrno.h"

namespace kor_vault_sites {

namespace {

constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

}  // namespace

KorOrbAnonymousFile::~KorOrbAnonymousFile() {
  if (fd_ >= 0) ::close(fd_);
}

KorOrbAnonymousFile::KorOrbAnonymousFile(KorOrbAnonymousFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

KorOrbAnonymousFile& KorOrbAnonymousFile::operator=(KorOrbAnonymousFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

HRESULT KorOrbAnonymousFile::Create(const std::string& folder, KorOrbAnonymousFile& file) {
  std::string pattern = folder.empty() ? std::string(".") : folder;
  while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
  pattern += "/KorOrbPavo-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd;
  do {
    fd = ::mkostemp(name.data(), O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return KorHResultFromLastErrno();
  KorOrbAnonymousFile made(fd);
  if (::unlink(name.data()) != 0) return KorHResultFromLastErrno();  // closes the file
  file = std::move(made);
  return S_OK;
}

HRESULT KorOrbAnonymousFile::WriteAt(std::uint64_t offset, const void* bytes, std::size_t count) const {
  return KorOrbWriteAllAt(fd_, offset, bytes, count);
}

HRESULT KorOrbAnonymousFile::ReadAt(std::uint64_t offset, void* bytes, std::size_t count,
                                    std::size_t& read) const {
  read = 0;
  if (offset > kMaxOffset - count) return E_INVALIDARG;
  while (read < count) {
    const ssize_t n =
        ::pread(fd_, static_cast<char*>(bytes) + read, count - read, static_cast<off_t>(offset + read));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return KorHResultFromLastErrno();
    if (n == 0) break;  // end of the file
    read += static_cast<std::size_t>(n);
  }
  return S_OK;
}

HRESULT KorOrbAnonymousFile::Size(std::uint64_t& size) const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return KorHResultFromLastErrno();
  size = static_cast<std::uint64_t>(st.st_size);
  return S_OK;
}

HRESULT KorOrbWriteAllAt(int fd, std::uint64_t offset, const void* bytes, std::size_t count) {
  if (offset > kMaxOffset - count) return E_INVALIDARG;
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::pwrite(fd, static_cast<const char*>(bytes) + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return KorHResultFromLastErrno();
    if (n == 0) return STG_E_WRITEFAULT;
    done += static_cast<std::size_t>(n);
  }
  return S_OK;
}

}  // namespace kor_vault_sites
