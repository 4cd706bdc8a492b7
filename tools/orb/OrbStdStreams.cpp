/*
 * Moves bytes in order between descriptors and the streams of URLs, or digests them. IsStdStream
 * tells whether an operand is a descriptor kind, StdStream opens it, and the copy functions take
 * the resulting number. Their loops share one shape: fill a buffer, pass on exactly what arrived,
 * and stop only at a read of zero bytes. Descriptors advance by themselves, while URL streams are
 * addressed by an offset the loop keeps.
 */
#include "tools/orb/OrbStdStreams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/os/KorErrno.h"
#include "sites/KorOrbMd5.h"
#include "tools/orb/OrbLibrary.h"

namespace orb::lib {

namespace {

// One read at most; small enough for the 32-bit counts of ReadAt and WriteAt.
constexpr std::size_t kChunk = 1u << 20;

std::unique_ptr<char[]> Buffer() {
  return std::unique_ptr<char[]>(new char[kChunk]);
}

// Reads what is there, up to kChunk bytes, as cat does (a pipe delivers as its writer writes): the count
// (0 at the end), or -1 with errno. Interrupted reads are retried.
ssize_t ReadSome(int fd, char* buffer) {
  for (;;) {
    const ssize_t got = KorSysCalls().read(fd, buffer, kChunk);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

bool IsStdStream(const std::string& word) {
  if (word == "-") return true;
  if (word.empty() || LooksLikeUrl(word)) return false;
  struct stat info;
  // A path that cannot be examined is not a stream operand, so the caller treats it like an
  // ordinary path.
  if (KorOs::Stat(word.c_str(), &info) != 0) return false;
  return S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode);
}

HRESULT StdStream::Open(const std::string& word, bool write) {
  if (word == "-") {
    fd_ = write ? STDOUT_FILENO : STDIN_FILENO;
    return S_OK;
  }
  // No O_CREAT is passed: the path is expected to exist already, as IsStdStream has found it.
  owned_.Reset(KorOs::Open(word.c_str(), write ? O_WRONLY : O_RDONLY));
  if (!owned_.IsOpen()) return KorHResultFromLastErrno();
  fd_ = owned_.Get();
  return S_OK;
}

CopyResult CopyFdToFd(int in, int out) {
  std::unique_ptr<char[]> buffer = Buffer();
  for (;;) {
    const ssize_t got = ReadSome(in, buffer.get());
    if (got < 0) return {KorHResultFromLastErrno(), true};
    if (got == 0) return {};
    if (KorOs::WriteAll(out, buffer.get(), static_cast<std::size_t>(got)) != 0) {
      return {KorHResultFromLastErrno(), false};
    }
  }
}

CopyResult CopyFdToUrl(int in, const KorOrbUrl& url) {
  KorArkSR<KorILockBytes2> stream;
  HRESULT hr = OpenStream(url, KOR_STGM_WRITE | KOR_STGM_TRUNCATE, stream);
  if (FAILED(hr)) return {hr, false};
  std::unique_ptr<char[]> buffer = Buffer();
  CopyResult result;
  // The offset grows by what was written, not by whole chunks: reads of 65536 and then 100 bytes
  // land at 0 and 65536.
  for (std::uint64_t offset = 0;;) {
    const ssize_t got = ReadSome(in, buffer.get());
    if (got < 0) {
      result = {KorHResultFromLastErrno(), true};
      break;
    }
    if (got == 0) break;
    std::uint32_t written = 0;
    hr = stream->WriteAt(offset, buffer.get(), static_cast<std::uint32_t>(got), &written);
    // A short write reported as success counts as a failure, since going on would lose the rest of
    // the chunk.
    if (SUCCEEDED(hr) && written != static_cast<std::uint32_t>(got)) hr = E_FAIL;
    if (FAILED(hr)) {
      result = {hr, false};
      break;
    }
    offset += written;
  }
  // Only a complete copy is published; a failed one is given up, so a site that replaces whole streams
  // keeps what the target held before.
  const HRESULT closed = stream->Close(SUCCEEDED(result.hr) ? 0 : KOR_CLOSE_DISCARD);
  // A failed close spoils a copy that had succeeded, but it does not replace an earlier error,
  // which names the real cause and side.
  if (SUCCEEDED(result.hr) && FAILED(closed)) result = {closed, false};
  return result;
}

CopyResult CopyUrlToFd(const KorOrbUrl& url, int out) {
  KorArkSR<KorILockBytes2> stream;
  HRESULT hr = OpenStream(url, KOR_STGM_READ, stream);
  if (FAILED(hr)) return {hr, true};
  std::unique_ptr<char[]> buffer = Buffer();
  CopyResult result;
  for (std::uint64_t offset = 0;;) {
    std::uint32_t got = 0;
    hr = stream->ReadAt(offset, buffer.get(), static_cast<std::uint32_t>(kChunk), &got);
    if (FAILED(hr)) {
      result = {hr, true};
      break;
    }
    // Fewer bytes than asked for do not mean the end; only zero does.
    if (got == 0) break;
    if (KorOs::WriteAll(out, buffer.get(), got) != 0) {
      result = {KorHResultFromLastErrno(), false};
      break;
    }
    offset += got;
  }
  stream->Close(0);
  return result;
}

HRESULT Md5OfFd(int in, std::string& hex) {
  KorOrbMd5 md5;
  std::unique_ptr<char[]> buffer = Buffer();
  for (;;) {
    const ssize_t got = ReadSome(in, buffer.get());
    if (got < 0) return KorHResultFromLastErrno();
    if (got == 0) break;
    md5.Update(buffer.get(), static_cast<std::size_t>(got));
  }
  // Two digits for each digest byte and the closing zero. `hex` is assigned only after the whole
  // input was read, so a failed read leaves it as it was.
  char text[2 * KorMD5::MD5_SIZE + 1];
  md5.Final().ConvertToHexaString(text, sizeof text);
  hex = text;
  return S_OK;
}

}  // namespace orb::lib
