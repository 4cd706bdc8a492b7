// KorStream: the platform's sequential byte stream, with a current position (as a file descriptor has).
// Reference counted: a new stream starts with one reference for its creator. KorMemoryStream
// (platform/KorArk/KorMemoryStream.h) is the in-memory implementation.
#pragma once

#include <cstdint>

#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KOR_ORB_API KorStream {
 public:
  virtual unsigned long AddRef() = 0;
  virtual unsigned long Release() = 0;
  // Reads up to `count` bytes at the current position and moves past them; *read (may be null) receives
  // the count read, fewer than asked only at the end of the stream.
  virtual HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) = 0;
  // Writes `count` bytes at the current position, growing the stream as needed, and moves past them;
  // *written (may be null) receives the count written.
  virtual HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) = 0;
  // Moves the position by `move` from the start (origin 0), the current position (1) or the end (2).
  // A position before the start is E_INVALIDARG and leaves the position as it was. *position (may be
  // null) receives the new position.
  virtual HRESULT Seek(std::int64_t move, int origin, std::uint64_t* position) = 0;
  // Size of the stream in bytes. REQUIRES: size != nullptr.
  virtual HRESULT GetSize(std::uint64_t* size) = 0;
  virtual HRESULT Flush() = 0;

 protected:
  virtual ~KorStream() = default;
};
