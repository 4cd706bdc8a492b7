// KorOrbBufferedILockBytes2: one memory window in front of a wrapped byte stream, so that runs of small
// sequential writes from offset 0 reach the wrapped stream as writes of one window each, and small
// reads at the start of a stream are served from one read-ahead.
//
// The window covers the stream bytes [offset, offset + fill) and holds at most `capacity` bytes. When
// dirty it holds the newest content of that range; when clean it equals the wrapped stream's bytes.
// Requests that do not fit (a first write or read at a non-zero offset, or one not smaller than the
// capacity) go straight to the wrapped stream. Unflushed bytes count in the size Stat reports. Close
// flushes and then always drops the window (bytes that could not be flushed are lost, and Close says
// so); the destructor drops it without flushing, so callers Close or Flush before the last Release.
// A failure of the wrapped stream is answered unchanged. No lock: one thread at a time.
//
// Traces go to the trace "ZanILB" (see QenSysTrace) when it is on.
#pragma once

#include <cstdint>

#include "OrbUtils/KorILockBytes2Adapter.h"
#include "platform/sysbase0/KorOrbExport.h"

// The identifier by which a wrapper recognises itself (answered like IUnknown).
extern KOR_ORB_API const IID IID_KorOrbBufferedILockBytes2;

class KOR_ORB_API KorOrbBufferedILockBytes2 : public KorILockBytes2Adapter {
 public:
  // Wraps `wrapped` with a window of `bufferSize` bytes (-1: KorWArkBinaryStream::GetOptimalBufferSize();
  // sizes above 0xFFFFFFFF are taken as 0xFFFFFFFF, the largest count one transfer can move). No memory
  // is taken yet. REQUIRES: the capacity is greater than 1.
  KorOrbBufferedILockBytes2(KorILockBytes2* wrapped, std::int64_t bufferSize);

  HRESULT QueryInterface(const IID& iid, void** out) override;
  HRESULT ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count, std::uint32_t* read) override;
  HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count,
                  std::uint32_t* written) override;
  HRESULT Flush() override;
  HRESULT SetSize(std::uint64_t size) override;
  // REQUIRES: stat != nullptr while the window holds unflushed bytes.
  HRESULT Stat(STATSTG* stat, std::uint32_t flag) override;
  HRESULT Open(std::uint32_t mode, std::uint32_t option, std::int64_t reserved1,
               std::int64_t* reserved2) override;
  HRESULT Close(std::uint32_t flag) override;
  ~KorOrbBufferedILockBytes2() override;

  // The window's state, for the wrapping services and diagnostics.
  bool HasBuffer() const { return m_buffer != nullptr; }
  std::uint64_t BufferFill() const { return m_bufferSize; }
  std::int64_t BufferCapacity() const { return m_bufferMaxSize; }
  std::uint64_t BufferOffset() const { return m_bufferOffset; }
  bool IsBufferDirty() const { return m_bufferDirty; }
  // The window's bytes (BufferFill() of them), or null without memory.
  const unsigned char* BufferData() const { return m_buffer; }

 private:
  // Writes a dirty window to the wrapped stream and moves the window past it.
  HRESULT FlushBuffer();
  // Reads `capacity` bytes at `position` into the window; false when the window could not be loaded.
  // REQUIRES: the window is clean.
  bool LoadBuffer(std::uint64_t position);
  void DropBuffer();
  HRESULT ReadRestDirectly(std::uint64_t offset, unsigned char* out, std::uint32_t remaining,
                           std::uint64_t total, std::uint32_t* read);
  HRESULT WriteRestDirectly(std::uint64_t offset, const unsigned char* in, std::uint32_t remaining,
                            std::uint32_t count, std::uint32_t* written);

  unsigned char* m_buffer = nullptr;  // from malloc, released with free
  std::uint64_t m_bufferSize = 0;     // fill
  std::int64_t m_bufferMaxSize = 0;   // capacity
  std::uint64_t m_bufferOffset = 0;
  bool m_bufferDirty = false;
};
