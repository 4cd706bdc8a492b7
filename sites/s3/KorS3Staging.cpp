/*
 * Gives a stream a nameless scratch file, reached through one descriptor that lives as long as the
 * object. Create opens a random name exclusively and unlinks it; reads and writes carry their own
 * offsets, so no file position is shared between calls. Failures come back as the HRESULT of
 * errno.
 */
#include "sites/s3/KorS3Staging.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/os/KorErrno.h"
#include "platform/os/KorPosix.h"
#include "platform/sysbase0/KorEnv.h"

namespace kor_s3 {

std::string StagingFile::DefaultFolder() { return KorGetEnv("KorTemp").value_or("/tmp"); }

HRESULT StagingFile::Create(const std::string& folder, std::unique_ptr<StagingFile>& out) {
  const std::string base = (folder.empty() ? DefaultFolder() : folder) + "/KorOrbS3-staging-";
  for (int attempt = 0; attempt < 8; ++attempt) {
    unsigned char random[8];
    if (KorOs::GetRandom(random, sizeof random) != 0) return KorHResultFromLastErrno();
    std::string name = base;
    // One hex digit per random byte, from its low four bits: 0x3A gives 'a', and eight bytes give
    // an eight-digit suffix.
    for (unsigned char c : random) name += "0123456789abcdef"[c & 0xF];
    const int fd = KorOs::Open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    // O_EXCL makes a taken name fail instead of opening the existing file; only that failure is
    // worth trying another name.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return KorHResultFromLastErrno();
    KorOs::Unlink(name.c_str());  // nameless from now on: nothing is left behind, whatever happens
    out.reset(new StagingFile(fd));
    return S_OK;
  }
  return KorHResultFromErrno(EEXIST);
}

StagingFile::~StagingFile() { KorOs::Close(fd_); }

HRESULT StagingFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t& read) const {
  const ssize_t n = KorOs::PReadFull(fd_, buffer, count, static_cast<off_t>(offset));
  // A short count with S_OK means the file ended; a failure reports 0 bytes.
  read = n < 0 ? 0 : static_cast<std::size_t>(n);
  return n < 0 ? KorHResultFromLastErrno() : S_OK;
}

HRESULT StagingFile::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) {
  return KorOs::PWriteAll(fd_, buffer, count, static_cast<off_t>(offset)) == 0 ? S_OK : KorHResultFromLastErrno();
}

HRESULT StagingFile::Resize(std::uint64_t size) {
  return KorOs::FTruncate(fd_, static_cast<off_t>(size)) == 0 ? S_OK : KorHResultFromLastErrno();
}

HRESULT StagingFile::Size(std::uint64_t& size) const {
  struct stat info;
  if (KorOs::FStat(fd_, &info) != 0) return KorHResultFromLastErrno();
  size = static_cast<std::uint64_t>(info.st_size);
  return S_OK;
}

}  // namespace kor_s3
