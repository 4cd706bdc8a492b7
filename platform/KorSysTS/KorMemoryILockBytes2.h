// KorMemoryILockBytes2: a byte stream held in memory.
//
// - The bytes are kept whether the stream is open or not, so a test may fill a stream (Create,
//   SetContents), hand it to code that opens, reads and closes it, and look at the bytes afterwards
//   (Contents). As with the file stream, ReadAt, WriteAt, Flush and SetSize on a stream that is not open
//   answer E_UNEXPECTED and change nothing; Stat works in both states.
// - Open follows the file stream's modes: the low two bits give the access (0 read, 1 write, 2
//   read-write; 3 is E_INVALIDARG); a write or read-write open with flag 0x8000 (KOR_STGM_TRUNCATE)
//   empties the stream; while the stream is open for reading only, WriteAt and SetSize answer
//   STG_E_ACCESSDENIED. One open at a time: Open while open answers E_UNEXPECTED and changes nothing.
//   Close answers S_OK after an open and S_FALSE when the stream was not open. Opens and closes are
//   counted.
// - ReadAt past the end delivers fewer bytes (0 at or after the end) with S_OK; WriteAt past the end
//   grows the stream, the gap filled with zero bytes; SetSize cuts or zero-extends.
// - A count of bytes that cannot be held answers E_OUTOFMEMORY.
// Thread-safe (one lock per stream).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/KorSysTS/KorILockBytes2Object.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorMemoryILockBytes2 : public KorILockBytes2Object {
 public:
  // A new stream with one reference for the caller (use Release, or KorArkSR<...>::Adopt).
  static KorMemoryILockBytes2* Create(std::string_view initialBytes = {});

  HRESULT ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count, std::uint32_t* read) override;
  HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count,
                  std::uint32_t* written) override;
  HRESULT Flush() override;
  HRESULT SetSize(std::uint64_t size) override;
  HRESULT Stat(STATSTG* stat, std::uint32_t flag) override;
  HRESULT Open(std::uint32_t mode, std::uint32_t option, std::int64_t reserved1,
               std::int64_t* reserved2) override;
  HRESULT Close(std::uint32_t flag) override;

  // Inspection (for tests and diagnostics).
  std::vector<unsigned char> Bytes() const;
  std::string Contents() const;  // the bytes as a std::string
  void SetContents(std::string_view bytes);
  bool IsOpen() const;
  std::uint32_t OpenMode() const;  // mode of the current or last open
  int OpenCount() const;           // successful opens so far
  int CloseCount() const;          // closes of an open stream so far

 protected:
  KorMemoryILockBytes2() = default;
  ~KorMemoryILockBytes2() override = default;

 private:
  mutable std::mutex mutex_;
  std::vector<unsigned char> bytes_;
  bool open_ = false;
  std::uint32_t mode_ = 0;
  int opens_ = 0;
  int closes_ = 0;
};

// Creates an empty memory stream. S_OK with *out holding one reference for the caller; E_INVALIDARG for a
// null out.
KOR_ORB_API HRESULT KorCreateMemoryILockBytes2(KorILockBytes2** out);
// The same, the stream holding a copy of `count` bytes at `bytes` (bytes may be null when count is 0).
KOR_ORB_API HRESULT KorCreateMemoryILockBytes2(const void* bytes, std::size_t count, KorILockBytes2** out);
