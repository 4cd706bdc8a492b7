// Orb::TraceAbend: a fixed-size text buffer written into the abend file when the process ends abnormally
// (information type 9, titled "CACHE INFRASTRUCTURE"). Notable cache events make one with
// NewCacheTraceInAbendFile and append texts, numbers, results and directory listings with <<:
//
//   NewCacheTraceInAbendFile() << "cache init " << folder << Orb::Res{SUCCEEDED(hr)} << Orb::Dir{folder};
//
// The buffer holds 102400 bytes; at most 102399 are ever written, so it always stays a zero-terminated
// text. Text that does not fit is cut at the end of the buffer, and later appends add nothing. A trace
// is filled by the thread that made it; nothing here locks.
#pragma once

#include <cstdint>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorAbendInfo.h"
#include "platform/sysbase0/KorOrbExport.h"

namespace Orb {

// Appends a line feed.
struct KOR_ORB_API Eol {};
// Appends "->SUCCEEDED\n" when `succeeded` is non-zero, else "->FAILED (errno:<text>)\n" with the text
// of the errno saved when the trace was made.
struct KOR_ORB_API Res {
  unsigned char succeeded = 0;
};
// Appends a listing of the folder `path` (or of its parent when it is a file or missing).
struct KOR_ORB_API Dir {
  KorUnicodeString path;
};

class KOR_ORB_API TraceAbend : public KorAbendInfo {
 public:
  static constexpr int kInformationType = 9;
  static constexpr std::int64_t kBufferSize = 102400;

  // An empty trace, registered for the abend file. The first construction in the process declares the
  // information type 9 ("CACHE INFRASTRUCTURE"). Saves the current errno.
  TraceAbend();
  // A copy has a buffer of its own with the same text.
  TraceAbend(const TraceAbend& other);
  TraceAbend& operator=(const TraceAbend& other);
  ~TraceAbend() override;

  // Null appends nothing.
  TraceAbend& operator<<(const char* text);
  // Its UTF-8 text.
  TraceAbend& operator<<(const KorUnicodeString& text);
  // "%d".
  TraceAbend& operator<<(int value);
  TraceAbend& operator<<(const Eol& eol);
  TraceAbend& operator<<(const Res& result);
  TraceAbend& operator<<(const Dir& directory);

  // The zero-terminated text written so far (the buffer itself).
  char* Dump() override;

  std::int64_t Used() const { return used_; }
  std::int64_t Remaining() const { return remaining_; }

 private:
  void Append(const char* text);
  void ListDirectory(const KorUnicodeString& path);

  char* buffer_;
  std::int64_t used_ = 0;
  std::int64_t remaining_ = kBufferSize - 1;
  int savedErrno_ = 0;
};

}  // namespace Orb

// A new trace on the heap, kept for the rest of the process so that its text reaches the abend file.
// The library never deletes it.
KOR_ORB_API Orb::TraceAbend& NewCacheTraceInAbendFile();
