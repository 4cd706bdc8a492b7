/*
 * Keeps content in a descriptor without a path, so all access goes through positioned reads and
 * writes on fd_. Create must succeed first; WriteAt and ReadAt then take explicit offsets and
 * share no file position. System failures come back as an HRESULT made from errno, while an offset
 * too large for off_t is refused as E_INVALIDARG before the call.
 */
#include "sites/KorOrbAnonymousFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <utility>

#include "platform/os/KorErrno.h"
#include "platform/os/KorPosix.h"
#include "platform/sysbase0/KorUuid.h"

namespace kor_vault_sites {

namespace {

constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// A file without a name in `folder`: O_TMPFILE where the file system offers it, else a fresh name
// (O_EXCL) unlinked at once. The descriptor, or -1 with errno.
int OpenAnonymous(const std::string& folder) {
  const int fd = KorOs::Open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
  // These codes lead to the named file; a kernel that does not know O_TMPFILE sees a directory
  // opened for writing and answers EISDIR. Others, such as ENOSPC, go straight back.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  const std::string name = folder + "/.KorOrbPavo-" + KorUuid::Generate().ToString();
  KorOs::Fd made(KorOs::Open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600));
  if (!made.IsOpen()) return -1;
  if (KorOs::Unlink(name.c_str()) != 0) return -1;  // `made` closes the file
  return made.Release();
}

}  // namespace

HRESULT KorOrbAnonymousFile::Create(const std::string& folder, KorOrbAnonymousFile& file) {
  // A lone "/" keeps its slash, while "/tmp//" becomes "/tmp".
  std::string where = folder.empty() ? std::string(".") : folder;
  while (where.size() > 1 && where.back() == '/') where.pop_back();
  const int fd = OpenAnonymous(where);
  if (fd < 0) return KorHResultFromLastErrno();
  file.fd_.Reset(fd);
  return S_OK;
}

HRESULT KorOrbAnonymousFile::WriteAt(std::uint64_t offset, const void* bytes, std::size_t count) const {
  return KorOrbWriteAllAt(fd_.Get(), offset, bytes, count);
}

HRESULT KorOrbAnonymousFile::ReadAt(std::uint64_t offset, void* bytes, std::size_t count,
                                    std::size_t& read) const {
  read = 0;
  // Adding count to offset could wrap, so it is taken from the limit: for 10 bytes the last
  // accepted offset is kMaxOffset - 10.
  if (offset > kMaxOffset - count) return E_INVALIDARG;
  const ssize_t n = KorOs::PReadFull(fd_.Get(), bytes, count, static_cast<off_t>(offset));
  if (n < 0) return KorHResultFromLastErrno();
  read = static_cast<std::size_t>(n);
  return S_OK;
}

HRESULT KorOrbAnonymousFile::Size(std::uint64_t& size) const {
  struct stat st {};
  if (KorOs::FStat(fd_.Get(), &st) != 0) return KorHResultFromLastErrno();
  size = static_cast<std::uint64_t>(st.st_size);
  return S_OK;
}

HRESULT KorOrbWriteAllAt(int fd, std::uint64_t offset, const void* bytes, std::size_t count) {
  if (offset > kMaxOffset - count) return E_INVALIDARG;
  if (KorOs::PWriteAll(fd, bytes, count, static_cast<off_t>(offset)) != 0) return KorHResultFromLastErrno();
  return S_OK;
}

}  // namespace kor_vault_sites
