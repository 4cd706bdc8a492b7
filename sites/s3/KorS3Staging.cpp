#include "sites/s3/KorS3Staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/os/KorErrno.h"
#include "platform/sysbase0/KorEnv.h"

namespace kor_s3 {

std::string StagingFile::DefaultFolder() { return KorGetEnv("KorTemp").value_or("/tmp"); }

HRESULT StagingFile::Create(const std::string& folder, std::unique_ptr<StagingFile>& out) {
  std::string pattern = (folder.empty() ? DefaultFolder() : folder) + "/KorOrbS3-staging-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return KorHResultFromLastErrno();
  ::unlink(name.data());
  out.reset(new StagingFile(fd));
  return S_OK;
}

StagingFile::~StagingFile() { ::close(fd_); }

HRESULT StagingFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t& read) const {
  read = 0;
  while (read < count) {
    const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + read, count - read, static_cast<off_t>(offset + read));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return KorHResultFromLastErrno();
    if (n == 0) break;
    read += static_cast<std::size_t>(n);
  }
  return S_OK;
}

HRESULT StagingFile::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::pwrite(fd_, static_cast<const char*>(buffer) + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? KorHResultFromLastErrno() : STG_E_MEDIUMFULL;
    done += static_cast<std::size_t>(n);
  }
  return S_OK;
}

HRESULT StagingFile::Resize(std::uint64_t size) {
  return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? S_OK : KorHResultFromLastErrno();
}

HRESULT StagingFile::Size(std::uint64_t& size) const {
  struct stat info;
  if (::fstat(fd_, &info) != 0) return KorHResultFromLastErrno();
  size = static_cast<std::uint64_t>(info.st_size);
  return S_OK;
}

}  // namespace kor_s3
