// KorILockBytes2: the platform byte-stream interface, the one through which every stream of a vault site
// is read and written. Reference counted (a new stream starts with one reference for its creator; the
// last Release closes what is still open and frees the stream).
//
// Life of a stream: made (by a vault site's OpenConnection, or KorCreate...ILockBytes2), then Open, any
// number of ReadAt / WriteAt / SetSize / Flush / Stat, then Close; a stream may be opened again after a
// Close. What holds for every implementation:
// - A stream that is not open moves no byte: ReadAt, WriteAt, SetSize and Flush answer E_UNEXPECTED and
//   change nothing. Stat answers in both states. Open while open answers E_UNEXPECTED.
// - Reads and writes take absolute offsets; there is no current position.
// - Out-counts (*read, *written) are set on every call: the bytes moved on success, 0 on failure.
// - A write open promises nothing to other readers until Close: Close is where a store may make the
//   written stream appear (an object store publishes it only then), so Close's result is the write's
//   result. A store that publishes at Close (an object store, a whole-file replacement) leaves the
//   previous stream intact when Close fails, and answers the failure.
// - Threads: a stream object is driven by one thread at a time (the library never calls one stream from
//   two threads at once); an implementation that allows more says so.
//
// Operation order (the table of virtual operations): QueryInterface, AddRef, Release, ReadAt, WriteAt,
// Flush, SetSize, LockRegion, UnlockRegion, Stat, Open, Close, Purge.
#pragma once

#include <cstdint>

#include "platform/sysbase0/KorGuid.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

// Stat record. Only cbSize is always filled; pwcsName is never allocated by the platform streams.
struct KOR_ORB_API STATSTG {
  char16_t* pwcsName = nullptr;
  std::uint32_t type = 0;  // 1: storage, 2: stream, 3: lock bytes
  std::uint64_t cbSize = 0;
  std::int64_t mtime = 0;  // seconds since the epoch, when known
  std::int64_t ctime = 0;
  std::int64_t atime = 0;
  std::uint32_t grfMode = 0;
  std::uint32_t grfLocksSupported = 0;
  GUID clsid{};
  std::uint32_t grfStateBits = 0;
  std::uint32_t reserved = 0;
};

// Stat flags: 1 (no name wanted) is the only value the library passes.
constexpr std::uint32_t STATFLAG_DEFAULT = 0;
constexpr std::uint32_t STATFLAG_NONAME = 1;

// Open modes: the low two bits give the access (0 read, 1 write, 2 read-write); 0x40 is share-deny-none.
// The high flags are the file stream's (see KorFileILockBytes2.h): 0x8000 truncates on a write open.
constexpr std::uint32_t KOR_STGM_READ = 0x0;
constexpr std::uint32_t KOR_STGM_WRITE = 0x1;
constexpr std::uint32_t KOR_STGM_READWRITE = 0x2;
constexpr std::uint32_t KOR_STGM_SHARE_DENY_NONE = 0x40;
constexpr std::uint32_t KOR_STGM_TRUNCATE = 0x8000;
// Close flag: end a write open without publishing what it wrote (see Close).
constexpr std::uint32_t KOR_CLOSE_DISCARD = 0x1;
// Open option bit: take an exclusive hold on the stream for the time it is open.
constexpr std::uint32_t KOR_OPEN_OPTION_EXCLUSIVE = 0x2;

extern KOR_ORB_API const IID IID_KorILockBytes2;
extern KOR_ORB_API const IID IID_KorILockBytes;

class KOR_ORB_API KorILockBytes2 {
 public:
  // IID_KorILockBytes2, IID_KorILockBytes and IID_KorBaseUnknown answer the stream itself with one more
  // reference; any other identifier gives E_NOINTERFACE and leaves *out untouched.
  virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
  virtual unsigned long AddRef() = 0;
  virtual unsigned long Release() = 0;
  // Reads up to `count` bytes at `offset` into `buffer`. S_OK with *read the count read: `count`, or fewer
  // only at the end of the stream (0 at or past the end). On failure *read is 0 and the buffer's content
  // is unspecified. `read` may be null. REQUIRES: open; buffer holds `count` bytes.
  virtual HRESULT ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count, std::uint32_t* read) = 0;
  // Writes `count` bytes at `offset`, growing the stream as needed (a gap reads as zero bytes). S_OK with
  // *written = `count`; a short count with S_OK is a failure the caller must treat as such. On failure
  // *written is 0 or the count that reached the stream. `written` may be null. REQUIRES: open for
  // writing.
  virtual HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count,
                          std::uint32_t* written) = 0;
  // Hands what was written to the store's durable layer (it does not publish the stream: Close does).
  virtual HRESULT Flush() = 0;
  // Cuts the stream to `size` or zero-extends it. REQUIRES: open for writing. On failure the size is
  // unchanged.
  virtual HRESULT SetSize(std::uint64_t size) = 0;
  // Region locks: streams that offer none answer STG_E_INVALIDFUNCTION.
  virtual HRESULT LockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) = 0;
  virtual HRESULT UnlockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) = 0;
  // Fills *stat (cbSize is the stream's size, with the bytes written so far while open for writing).
  // Works open or not. On failure *stat is unspecified. REQUIRES: stat != nullptr. The library passes
  // flag 1 (no name wanted).
  virtual HRESULT Stat(STATSTG* stat, std::uint32_t flag) = 0;
  // Opens the stream with `mode` (the KOR_STGM_ values above and the implementation's flags, passed
  // through) and `option` (KOR_OPEN_OPTION_EXCLUSIVE); the reserved arguments are 0 and null. A read open
  // of a stream that does not exist fails with the not-found code (0x80070002). On failure the stream
  // stays closed and unchanged.
  virtual HRESULT Open(std::uint32_t mode, std::uint32_t option, std::int64_t reserved1,
                       std::int64_t* reserved2) = 0;
  // Ends the open: S_OK when what was written is now the stream; S_FALSE when the stream was not open.
  // After Close (whatever its result) the stream is closed. `flag` is 0, or KOR_CLOSE_DISCARD when the
  // writer gives up (a copy that failed): a store that publishes at Close then publishes nothing and
  // keeps the previous stream; a stream written in place keeps what was written.
  virtual HRESULT Close(std::uint32_t flag) = 0;
  // Drops cached state; S_OK when there is none.
  virtual HRESULT Purge() = 0;

 protected:
  virtual ~KorILockBytes2() = default;
};
