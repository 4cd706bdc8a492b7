#include "sites/KorOrbNativeFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/os/KorAtomicFile.h"
#include "platform/os/KorErrno.h"
#include "platform/os/KorPosix.h"
#include "sites/KorOrbMd5.h"

namespace kor_vault_sites {
namespace {

constexpr std::size_t kBlockSize = 1 << 20;       // read/write copies
constexpr std::size_t kDigestBlock = 1 << 17;     // digest reads
constexpr std::size_t kSmallBlockSize = 1 << 16;  // reading a source of unknown size
constexpr std::size_t kRangeChunk = std::size_t{1} << 30;
// Sources up to this size are copied with read and write: for a few bytes, copy_file_range's set-up
// costs more than the copy (100,000 files of 16 bytes on 8 threads: 3 to 4 % of the time). A hole in
// such a source is written as zeros (one block at most).
constexpr std::size_t kTinyFile = 4096;
// The end of the file came before the size the file stated: HRESULT_FROM_WIN32(ERROR_HANDLE_EOF).
constexpr HRESULT kEndCameEarly = KorHResultFromWin32(38);

HRESULT RegularFileCheck(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return S_OK;
  return S_ISDIR(info.st_mode) ? KorHResultFromErrno(EISDIR) : KOR_E_NOT_REGULAR_FILE;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A copy that will be flushed to disk starts the write-back of each chunk of this size while it copies
// the next one, so that the flush at its end waits for little more than the last chunk.
constexpr std::size_t kWriteBehindChunk = std::size_t{32} << 20;

// Makes reads of `fd` block again (the source is opened non-blocking): 0, or -1 with errno.
int Blocking(int fd) {
  return KorOs::Fcntl(fd, F_SETFL, 0);
}

// Opens the source for reading, without blocking on a FIFO or device: the descriptor and its status,
// or the failure code. With `blocking` false the descriptor stays non-blocking, which Linux ignores for
// regular files; its users call Blocking() before their first read() and after an EAGAIN.
HRESULT OpenSource(const std::string& path, KorOs::Fd& fd, struct stat& info, bool blocking = true) {
  KorOs::Fd opened(KorOs::Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (!opened.IsOpen()) return errno == ENXIO ? KOR_E_NOT_REGULAR_FILE : KorHResultFromLastErrno();
  if (KorOs::FStat(opened.Get(), &info) != 0) return KorHResultFromLastErrno();
  const HRESULT hr = RegularFileCheck(info);
  if (FAILED(hr)) return hr;
  if (blocking && Blocking(opened.Get()) != 0) return KorHResultFromLastErrno();
  fd = std::move(opened);
  return S_OK;
}

// True for the errors of copy_file_range that mean "not between these files": copy the bytes instead.
bool CopyFileRangeUnsupported(int err) {
  return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EPERM ||
         err == ETXTBSY;
}

// Copies with read/write from the current offsets of both descriptors until the end of the source.
HRESULT CopyByReadWrite(int in, int out, std::size_t blockSize, std::uint64_t& bytes) {
  if (Blocking(in) != 0) return KorHResultFromLastErrno();
  std::unique_ptr<char[]> buffer(new char[blockSize]);
  for (;;) {
    const ssize_t got = KorOs::ReadFull(in, buffer.get(), blockSize);
    if (got < 0) return KorHResultFromLastErrno();
    if (got == 0) return S_OK;
    if (KorOs::WriteAll(out, buffer.get(), static_cast<std::size_t>(got)) != 0)
      return KorHResultFromLastErrno();
    bytes += static_cast<std::uint64_t>(got);
    if (static_cast<std::size_t>(got) < blockSize) return S_OK;  // the end of the file
  }
}

// In-kernel copy from the current offsets to the end of the source; read/write where the file systems
// do not support it. With `writeBehind` (the target starts at offset 0 and will be flushed), the
// write-back of each chunk starts as soon as it is copied. `expected` is the end the source stated (0:
// none): a call that copies fewer bytes than asked and reaches it found the end, so no further call
// asks again; a source that grew past it is copied on to its new end.
HRESULT CopyToEnd(int in, int out, std::uint64_t& bytes, bool writeBehind = false,
                  std::uint64_t expected = 0) {
  bool madeBlocking = false;
  for (;;) {
    const std::size_t asked = writeBehind ? kWriteBehindChunk : kRangeChunk;
    const ssize_t moved = KorOs::CopyFileRange(in, nullptr, out, nullptr, asked);
    if (moved > 0) {
      if (writeBehind && KorOs::StartWriteBack(out, static_cast<off_t>(bytes), moved) != 0) {
        if (errno != EINVAL && errno != ESPIPE && errno != EOPNOTSUPP && errno != ENOSYS)
          return KorHResultFromLastErrno();
        writeBehind = false;  // not on this file system: the flush at the end does it all
      }
      bytes += static_cast<std::uint64_t>(moved);
      if (expected != 0 && static_cast<std::size_t>(moved) < asked && bytes >= expected) return S_OK;
      continue;
    }
    if (moved == 0) return S_OK;
    if (errno == EAGAIN && !madeBlocking) {
      madeBlocking = true;
      if (Blocking(in) != 0) return KorHResultFromLastErrno();
      continue;
    }
    if (CopyFileRangeUnsupported(errno)) return CopyByReadWrite(in, out, kBlockSize, bytes);
    return KorHResultFromLastErrno();
  }
}

// Copies `length` bytes at `offset` of `in` to the same offset of `out`. Stops early at the end of the
// source (the caller checks the size).
HRESULT CopyRange(int in, int out, off_t offset, off_t length, std::uint64_t& bytes) {
  off_t inAt = offset, outAt = offset;
  bool madeBlocking = false;
  while (inAt < offset + length) {
    const std::size_t want = static_cast<std::size_t>(offset + length - inAt);
    const ssize_t moved =
        KorOs::CopyFileRange(in, &inAt, out, &outAt, want < kRangeChunk ? want : kRangeChunk);
    if (moved > 0) {
      bytes += static_cast<std::uint64_t>(moved);
      continue;
    }
    if (moved == 0) return S_OK;
    if (errno == EAGAIN && !madeBlocking) {
      madeBlocking = true;
      if (Blocking(in) != 0) return KorHResultFromLastErrno();
      continue;
    }
    if (!CopyFileRangeUnsupported(errno)) return KorHResultFromLastErrno();
    if (Blocking(in) != 0 || KorOs::LSeek(in, inAt, SEEK_SET) < 0 || KorOs::LSeek(out, outAt, SEEK_SET) < 0)
      return KorHResultFromLastErrno();
    std::unique_ptr<char[]> buffer(new char[kBlockSize]);
    while (inAt < offset + length) {
      const std::size_t left = static_cast<std::size_t>(offset + length - inAt);
      const ssize_t got = KorOs::ReadFull(in, buffer.get(), left < kBlockSize ? left : kBlockSize);
      if (got < 0) return KorHResultFromLastErrno();
      if (got == 0) return S_OK;
      if (KorOs::WriteAll(out, buffer.get(), static_cast<std::size_t>(got)) != 0)
        return KorHResultFromLastErrno();
      inAt += got;
      bytes += static_cast<std::uint64_t>(got);
    }
    return S_OK;
  }
  return S_OK;
}

// Copies the data of a sparse source range by range (SEEK_DATA / SEEK_HOLE), so holes stay holes, then
// gives the target the source's size.
HRESULT CopySparse(int in, int out, off_t size, std::uint64_t& bytes) {
  off_t position = 0;
  std::uint64_t data = 0;
  while (position < size) {
    const off_t start = KorOs::LSeek(in, position, SEEK_DATA);
    if (start < 0 && errno == ENXIO) break;  // only a hole is left
    if (start < 0 && (errno == EINVAL || errno == EOPNOTSUPP)) {
      // No hole search here: copy the rest whole.
      if (KorOs::LSeek(in, position, SEEK_SET) < 0 || KorOs::LSeek(out, position, SEEK_SET) < 0)
        return KorHResultFromLastErrno();
      std::uint64_t rest = 0;
      const HRESULT hr = CopyToEnd(in, out, rest);
      bytes = static_cast<std::uint64_t>(position) + rest;
      return hr;
    }
    if (start < 0) return KorHResultFromLastErrno();
    off_t end = KorOs::LSeek(in, start, SEEK_HOLE);
    if (end < 0) return KorHResultFromLastErrno();
    if (end > size) end = size;
    const HRESULT hr = CopyRange(in, out, start, end - start, data);
    if (FAILED(hr)) return hr;
    position = end;
  }
  if (KorOs::FTruncate(out, size) != 0) return KorHResultFromLastErrno();
  struct stat now {};
  if (KorOs::FStat(in, &now) != 0) return KorHResultFromLastErrno();
  bytes = static_cast<std::uint64_t>(now.st_size < size ? now.st_size : size);
  return S_OK;
}

// Copies a source of at most kTinyFile bytes that stated `size`, both descriptors at offset 0: one read
// asking one byte more than stated, one write. A source found shorter or longer is copied on to its end.
HRESULT CopyTiny(int in, int out, std::size_t size, std::uint64_t& bytes) {
  char buffer[kTinyFile + 1];
  ssize_t got;
  bool madeBlocking = false;
  while ((got = KorOs::Read(in, buffer, size + 1)) < 0 && errno == EAGAIN && !madeBlocking) {
    madeBlocking = true;
    if (Blocking(in) != 0) return KorHResultFromLastErrno();
  }
  if (got < 0) return KorHResultFromLastErrno();
  if (got > 0 && KorOs::WriteAll(out, buffer, static_cast<std::size_t>(got)) != 0)
    return KorHResultFromLastErrno();
  bytes = static_cast<std::uint64_t>(got);
  if (static_cast<std::size_t>(got) == size) return S_OK;  // a short read at the stated end: the end
  return got == 0 ? S_OK : CopyToEnd(in, out, bytes, false, size);
}

// Copies the whole content of the source `in` (status `info`) into `out`; `flushed` when `out` is
// flushed to disk after the copy.
HRESULT CopyContent(int in, int out, const struct stat& info, std::uint64_t& bytes, bool flushed) {
  if (info.st_size == 0) return CopyByReadWrite(in, out, kSmallBlockSize, bytes);  // size unknown: to the end
  HRESULT hr;
  const bool sparse =
      static_cast<std::uint64_t>(info.st_blocks) * 512 < static_cast<std::uint64_t>(info.st_size);
  if (info.st_size <= static_cast<off_t>(kTinyFile)) {
    hr = CopyTiny(in, out, static_cast<std::size_t>(info.st_size), bytes);
  } else if (sparse) {
    hr = CopySparse(in, out, info.st_size, bytes);
  } else {
    // A hint for large files (its failure changes nothing).
    if (info.st_size >= static_cast<off_t>(kBlockSize)) KorOs::FAdvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    hr = CopyToEnd(in, out, bytes, flushed && info.st_size > static_cast<off_t>(kWriteBehindChunk),
                   static_cast<std::uint64_t>(info.st_size));
  }
  if (SUCCEEDED(hr) && bytes < static_cast<std::uint64_t>(info.st_size)) return kEndCameEarly;
  return hr;
}

// Puts a new name made by `make(temporary)` (a link or symbolic link) in place of `target`: S_OK, or the
// failure (nothing left behind).
template <class Make>
HRESULT PlaceNewName(const std::string& target, Make make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = KorAtomicFileTemporaryPath(target);
    if (make(temporary.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return KorHResultFromLastErrno();
    }
    if (KorOs::Rename(temporary.c_str(), target.c_str()) != 0) {
      const HRESULT hr = KorHResultFromLastErrno();
      KorOs::Unlink(temporary.c_str());
      return hr;
    }
    return S_OK;
  }
  return KorHResultFromErrno(EEXIST);
}

// Makes `target` a hard link of `source`. S_OK when linked (or already the same file); a failure code
// when the caller must copy the bytes instead.
HRESULT LinkNativeFile(const std::string& source, const std::string& target, const struct stat& sourceInfo) {
  if (KorOs::Link(source.c_str(), target.c_str()) == 0) return S_OK;
  if (errno == ENOENT) {
    const std::string parent = KorOs::ParentOf(target);
    if (!parent.empty() && KorOs::MakeFolders(parent) == 0 &&
        KorOs::Link(source.c_str(), target.c_str()) == 0)
      return S_OK;
  }
  if (errno != EEXIST) return KorHResultFromLastErrno();
  struct stat targetInfo;
  if (KorOs::LStat(target.c_str(), &targetInfo) != 0) return KorHResultFromLastErrno();
  if (SameFile(targetInfo, sourceInfo)) return S_OK;
  if (!S_ISREG(targetInfo.st_mode)) return RegularFileCheck(targetInfo);
  // Replace the old target through a fresh name, so the target never goes missing.
  return PlaceNewName(target, [&](const char* fresh) { return KorOs::Link(source.c_str(), fresh); });
}

// Copies the symbolic link `source` as a link with the same text.
HRESULT CopyLink(const std::string& source, const std::string& target) {
  std::string text;
  if (!KorOs::ReadLink(source.c_str(), text)) return KorHResultFromLastErrno();
  const std::string parent = KorOs::ParentOf(target);
  if (!parent.empty() && KorOs::MakeFolders(parent) != 0) return KorHResultFromLastErrno();
  return PlaceNewName(target, [&](const char* fresh) { return KorOs::Symlink(text.c_str(), fresh); });
}

}  // namespace

HRESULT QueryNativeFile(const std::string& path) {
  struct stat info;
  if (KorOs::Stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return S_FALSE;
    return KorHResultFromLastErrno();
  }
  return RegularFileCheck(info);
}

bool IsNativeFolder(const std::string& path) {
  struct stat info;
  return KorOs::Stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

HRESULT NativeFileSize(const std::string& path, std::int64_t& bytes) {
  struct stat info;
  if (KorOs::Stat(path.c_str(), &info) != 0) return KorHResultFromLastErrno();
  const HRESULT hr = RegularFileCheck(info);
  if (FAILED(hr)) return hr;
  bytes = static_cast<std::int64_t>(info.st_size);
  return S_OK;
}

HRESULT CheckNativeFile(const std::string& path) {
  KorOs::Fd fd;
  struct stat info;
  return OpenSource(path, fd, info);
}

HRESULT DeleteNativeFile(const std::string& path) {
  struct stat info;
  if (KorOs::LStat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return S_FALSE;
    return KorHResultFromLastErrno();
  }
  if (S_ISDIR(info.st_mode)) return KorHResultFromErrno(EISDIR);
  if (KorOs::Unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return S_FALSE;
    return KorHResultFromLastErrno();
  }
  return S_OK;
}

HRESULT CreateNativeFolders(const std::string& folder) {
  if (folder.empty()) return E_INVALIDARG;
  return KorOs::MakeFolders(folder) == 0 ? S_OK : KorHResultFromLastErrno();
}

HRESULT CreatePrivateFolder(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return E_INVALIDARG;
  const std::string parent = KorOs::ParentOf(folder);
  if (!parent.empty() && parent != folder) {
    const HRESULT hr = CreateNativeFolders(parent);
    if (FAILED(hr)) return hr;
  }
  if (KorOs::Mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return KorHResultFromLastErrno();
  struct stat info;
  if (KorOs::LStat(folder.c_str(), &info) != 0) return KorHResultFromLastErrno();
  if (!S_ISDIR(info.st_mode) || info.st_uid != KorOs::GetEUid() || (info.st_mode & 022) != 0)
    return E_ACCESSDENIED;
  return S_OK;
}

HRESULT CopyNativeFile(const std::string& source, const std::string& target, const NativeCopyOptions& options,
                       std::uint64_t& bytes, bool* replaced) {
  bytes = 0;
  if (replaced) *replaced = true;  // until a new target is made
  struct stat linkInfo;
  if (options.linksAsLinks && KorOs::LStat(source.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
    if (options.skipExisting && KorOs::LStat(target.c_str(), &linkInfo) == 0) return S_FALSE;
    return CopyLink(source, target);
  }
  KorOs::Fd in;
  struct stat sourceInfo;
  HRESULT hr = OpenSource(source, in, sourceInfo, false);  // the copy makes it blocking where it reads
  if (FAILED(hr)) return hr;
  if (options.skipExisting && KorOs::LStat(target.c_str(), &linkInfo) == 0) return S_FALSE;
  if (options.hardLink && SUCCEEDED(LinkNativeFile(source, target, sourceInfo))) {
    bytes = static_cast<std::uint64_t>(sourceInfo.st_size);
    return S_OK;
  }
  KorAtomicFile out;
  KorAtomicFile::Options replace;
  replace.mode = sourceInfo.st_mode & 01777;
  replace.createFolders = true;
  replace.targetLikelyNew = options.targetLikelyNew;
  replace.copyOf = KorAtomicFile::FileId{sourceInfo.st_dev, sourceInfo.st_ino};
  hr = out.Begin(target, replace);
  if (hr != S_OK) return SUCCEEDED(hr) ? S_OK : hr;  // S_FALSE: onto itself, nothing to do
  hr = CopyContent(in.Get(), out.Fd(), sourceInfo, bytes, out.FlushesAtCommit() || options.dropCache);
  if (FAILED(hr)) return hr;
  if (options.keepTimes) {
    const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
    if (KorOs::FUtimens(out.Fd(), times) != 0) return KorHResultFromLastErrno();
  }
  if (options.dropCache) {
    if (KorOs::FDataSync(out.Fd()) != 0) return KorHResultFromLastErrno();
    KorOs::FAdvise(out.Fd(), 0, 0, POSIX_FADV_DONTNEED);
    KorOs::FAdvise(in.Get(), 0, 0, POSIX_FADV_DONTNEED);
  }
  hr = out.Commit();
  if (hr == S_FALSE) bytes = 0;  // found at the end to be the source itself: left as it was
  if (replaced) *replaced = out.Replaces();
  return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT NativeFileMD5(const std::string& path, bool dropCache, KorMD5& digest) {
  KorOs::Fd fd;
  struct stat info;
  HRESULT hr = OpenSource(path, fd, info);
  if (FAILED(hr)) return hr;
  KorOs::FAdvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  KorOrbMd5 md5;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kDigestBlock]);
  for (;;) {
    const ssize_t got = KorOs::ReadFull(fd.Get(), buffer.get(), kDigestBlock);
    if (got < 0) return KorHResultFromLastErrno();
    if (got == 0) break;
    md5.Update(buffer.get(), static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) < kDigestBlock) break;
  }
  if (dropCache) KorOs::FAdvise(fd.Get(), 0, 0, POSIX_FADV_DONTNEED);
  digest = md5.Final();
  return S_OK;
}

}  // namespace kor_vault_sites
