// Standard streams and pipes as operands of orb (cat, put, md5, cp): "-" is standard input where the
// command reads and standard output where it writes; a path naming a FIFO, a character device or a socket
// (a pipe such as <(...) or >(...), /dev/null, /dev/tty) is opened and read or written in order, as cat
// does. Everything else, a regular file included, is reached through its URL and vault site.
// Also the copies between such a descriptor and the stream of a URL.
#pragma once

#include <string>

#include "OrbUtils/KorOrbUrl.h"
#include "platform/os/KorPosix.h"
#include "platform/sysbase0/KorResult.h"

namespace orb::lib {

// True when `word` is "-" or a path (not a URL) naming a FIFO, character device or socket.
bool IsStdStream(const std::string& word);

// An open descriptor of a standard stream or pipe operand; closed with its scope unless it is standard
// input or output.
class StdStream {
 public:
  // Opens `word` to read (`write` false) or to write. REQUIRES: IsStdStream(word). S_OK, or the failure
  // code of the open.
  HRESULT Open(const std::string& word, bool write);
  int Fd() const { return fd_; }

 private:
  KorOs::Fd owned_;
  int fd_ = -1;
};

// The outcome of a copy: S_OK, or the failure code and which side failed.
struct CopyResult {
  HRESULT hr = S_OK;
  bool sourceFailed = false;  // the read failed (else, on failure, the write or the target's open or close)
};

// Copies what `in` holds, to its end, to `out`.
CopyResult CopyFdToFd(int in, int out);
// Replaces the stream of `url` with what `in` holds (opened to write and truncate, closed at the end;
// after a failure it is closed with KOR_CLOSE_DISCARD, so the file sites keep what the target held).
CopyResult CopyFdToUrl(int in, const KorOrbUrl& url);
// Writes the whole stream of `url` to `out`.
CopyResult CopyUrlToFd(const KorOrbUrl& url, int out);

// The MD5 digest of what `in` holds, in lower-case hexadecimal. S_OK, or the code of the failed read.
HRESULT Md5OfFd(int in, std::string& hex);

}  // namespace orb::lib
