// KorILockBytes2: the platform byte-stream interface. A stream is opened before it is read or written and
// closed afterwards; reads and writes take absolute offsets. Reference counted (a new stream starts with
// one reference for its creator).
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
  // Reads up to `count` bytes at `offset`; *read receives the count read (fewer at the end of the stream).
  // `read` may be null.
  virtual HRESULT ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count, std::uint32_t* read) = 0;
  // Writes `count` bytes at `offset`, growing the stream as needed; *written receives the count written.
  virtual HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count,
                          std::uint32_t* written) = 0;
  virtual HRESULT Flush() = 0;
  virtual HRESULT SetSize(std::uint64_t size) = 0;
  virtual HRESULT LockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) = 0;
  virtual HRESULT UnlockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) = 0;
  // Fills *stat (cbSize is the stream's size). REQUIRES: stat != nullptr.
  virtual HRESULT Stat(STATSTG* stat, std::uint32_t flag) = 0;
  virtual HRESULT Open(std::uint32_t mode, std::uint32_t option, std::int64_t reserved1,
                       std::int64_t* reserved2) = 0;
  virtual HRESULT Close(std::uint32_t flag) = 0;
  virtual HRESULT Purge() = 0;

 protected:
  virtual ~KorILockBytes2() = default;
};
