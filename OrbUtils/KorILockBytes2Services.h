// KorILockBytes2Services: static byte-stream services: reading a stream from offset 0 into memory, and
// putting the buffering wrapper (KorOrbBufferedILockBytes2) around a stream and taking it away.
#pragma once

#include <cstdint>

#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorILockBytes2Services {
 public:
  // Reads the whole stream into a new block: opens the stream (mode 0), takes its size from Stat, reads
  // it and closes it. On success *buffer is a block of max(size, 1) bytes that the caller frees with
  // free(), and *size the stream's size. On failure *buffer is null and *size is -1 (set before
  // anything else) or 0 (after an incomplete read). E_INVALIDARG for a null stream or out-argument;
  // E_FAIL when the block cannot be allocated or fewer bytes come than Stat promised (a stream of 4 GiB
  // or more cannot be read whole); the stream's code when it cannot be opened or read.
  static HRESULT ToMemory(KorILockBytes2* stream, unsigned char** buffer, std::int64_t* size);

  // The general form. `limit`: the largest byte count accepted, or -1 for none. On entry *buffer is null
  // (the service allocates) or the caller's memory, which must hold *size bytes; *size is the count to
  // read from offset 0, or -1 for the whole stream (only with an allocating call: the service cannot
  // know how much a caller's buffer holds). Unless `alreadyOpen`, the stream is opened (mode 0) and
  // closed around the read.
  // - E_INVALIDARG, nothing touched: null stream or out-argument, limit not positive nor -1, size not
  //   positive nor -1, a caller's buffer with a limit or with size -1.
  // - E_FAIL: the count is above the limit, the block cannot be allocated, or a whole-stream read came
  //   short (size set to 0).
  // On success *size is the count read (a given count may come back smaller). On failure a block the
  // service allocated is freed and *buffer set back to null; a caller's buffer is never freed.
  static HRESULT ToMemory(KorILockBytes2* stream, int alreadyOpen, std::int64_t limit, unsigned char** buffer,
                          std::int64_t* size);

  // Replaces the stream held by `stream` with a new wrapper around it (window of `bufferSize` bytes, -1
  // for the preferred size). E_INVALIDARG when `stream` is empty.
  static HRESULT WrapInBufferedILockBytes2(KorArkSR<KorILockBytes2>& stream, std::int64_t bufferSize);
  // Replaces a wrapper held by `stream` with the stream it wraps. E_INVALIDARG, `stream` unchanged, when
  // it is empty or holds no wrapper. A window still holding bytes is reported through the check service
  // ("bufferedILB2->m_bufferSize == 0"): callers flush or close before unwrapping.
  static HRESULT UnWrapBufferedILockBytes2(KorArkSR<KorILockBytes2>& stream);
};
