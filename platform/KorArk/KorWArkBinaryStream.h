// KorWArkBinaryStream: reads and writes the binary encodings of the file formats over a byte channel
// (KorArkStream): in memory, over a KorILockBytes2, over a file or over a KorStream.
//
// Encodings (the same for reading and writing, whatever the compatibility mode):
//   integer     4 bytes, in the stream's byte order;
//   string      (WriteString option 0) a 4-byte count of UTF-16 code units, then the code units, 2 bytes
//               each in the stream's byte order;
//   key string  the same as a string, of the key string's text;
//   UUID        its 16 bytes as stored;
//   bytes       as given.
// Byte order 1 (KorArkLittleEndian) is little-endian, 0 (KorArkBigEndian) big-endian. A new stream
// writes in the machine's order (GetOSEndianness).
//
// Result code: every operation answers a result code and the stream keeps the first failure as its
// current result (GetResult). After a failure, reads and writes do nothing and answer that failure,
// until ClearResult or a new binding, so a caller may write or read a whole record and test once.
// Reads are bounded: a read that needs more bytes than the channel still holds (a count in damaged data
// included) fails with STG_E_READFAULT before anything is allocated; out-values are then 0 / empty.
// Not thread-safe: one user at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/KorArk/KorArkKeyString.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorArk/KorStream.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"
#include "platform/sysbase0/KorUuid.h"

enum KorArkEndianness : int { KorArkBigEndian = 0, KorArkLittleEndian = 1 };

// The format generation a reader or writer declares (0 current, 1 to 3 earlier generations). The
// encodings above are the same in every mode; the mode is kept and reported for callers that state it.
enum KorArkCompatibilityMode : int {
  KorArkCompatibilityCurrent = 0,
  KorArkCompatibilityMode1 = 1,
  KorArkCompatibilityMode2 = 2,
  KorArkCompatibilityMode3 = 3
};

// The byte channel under a binary stream: sequential reads and writes from a position that starts where
// the channel was made. Reference counted (one reference for the creator).
class KOR_ORB_API KorArkStream {
 public:
  unsigned long AddRef() { return ++refs_; }
  unsigned long Release();
  // Reads up to `count` bytes; *read gets the count read (fewer only at the end). REQUIRES: read.
  virtual HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) = 0;
  // Writes `count` bytes; *written gets the count written. REQUIRES: written.
  virtual HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) = 0;
  // Hands buffered bytes to the medium below.
  virtual HRESULT Flush() = 0;
  // Bytes left to read from the position. REQUIRES: left.
  virtual HRESULT Remaining(std::uint64_t* left) = 0;

 protected:
  KorArkStream() = default;
  virtual ~KorArkStream() = default;

 private:
  std::atomic<unsigned long> refs_{1};
};

class KOR_ORB_API KorWArkBinaryStream {
 public:
  KorWArkBinaryStream() = default;
  KorWArkBinaryStream(const KorWArkBinaryStream&) = delete;
  KorWArkBinaryStream& operator=(const KorWArkBinaryStream&) = delete;
  // Releases the channel; a file channel writes its buffered bytes unless a failure was recorded (a
  // record that went wrong half-way is not completed on disk by its first part).
  virtual ~KorWArkBinaryStream();

  // --- platform facts ---
  static KorArkEndianness GetOSEndianness();
  // Preferred size of an I/O buffer in bytes (65536).
  static std::int64_t GetOptimalBufferSize();

  // --- channels ---
  // A new binary stream over the file `path` opened with `mode` (see BindToFile). On success *out holds
  // it; on failure *out is left empty and the open's code is answered.
  static HRESULT CreateFileStream(const KorUnicodeString& path, const char* mode,
                                  std::unique_ptr<KorWArkBinaryStream>* out);
  // A channel over `stream` starting at byte `offset` (-1: its current position) and holding at most
  // `length` bytes (-1: up to the stream's end). Answers a new channel with one reference for the
  // caller, or null when `stream` is null or the seek to `offset` fails.
  static KorArkStream* CreateArkStreamOnKorStream(KorStream* stream, std::int64_t offset,
                                                  std::int64_t length);

  // Each binding replaces the current channel (let go as at destruction), resets the result code to
  // S_OK and answers the binding's result (also kept as the current result).
  // The channel given; the stream takes its own reference (null unbinds).
  void SetStream(KorArkStream* stream);
  KorArkStream* GetStream() const { return stream_.get(); }
  // A new, empty memory channel (written bytes: GetMemoryBuffer).
  HRESULT BindToMemory();
  // A memory channel holding a copy of `count` bytes, to be read.
  HRESULT BindToMemory(const void* bytes, std::size_t count);
  // A channel over `lockBytes` from offset 0. `alreadyOpen` 1: the caller opened the stream and closes
  // it; 0: the binding opens it read-write (mode 2) and closes it when the channel goes. E_INVALIDARG for
  // a null stream.
  HRESULT BindToILockBytes2(KorILockBytes2* lockBytes, int alreadyOpen);
  // A channel over the file `path`. `mode` is an fopen mode: "rb" reads an existing file; "wb" creates or
  // empties it for writing; "ab" appends; a '+' adds the other direction ("r+b", "w+b"). E_INVALIDARG for
  // another mode or an empty path; the system's code when the file cannot be opened.
  HRESULT BindToFile(const KorUnicodeString& path, const char* mode);

  // The bytes written to a memory channel. E_UNEXPECTED when the channel is not a memory one.
  HRESULT GetMemoryBuffer(const unsigned char** data, std::uint64_t* size) const;

  // --- settings ---
  void SetEndianness(KorArkEndianness order) { order_ = order; }
  KorArkEndianness GetEndianness() const { return order_; }
  void SetCompatibilityMode(KorArkCompatibilityMode mode) { mode_ = mode; }
  KorArkCompatibilityMode GetCompatibilityMode() const { return mode_; }

  // --- result ---
  HRESULT GetResult() const { return result_; }
  void ClearResult() { result_ = S_OK; }

  // --- values --- (without a channel every operation answers E_UNEXPECTED)
  HRESULT WriteInt(std::int32_t value);
  HRESULT ReadInt(std::int32_t& value);
  HRESULT WriteBytes(const void* bytes, std::uint32_t count);
  // Reads exactly `count` bytes; fewer left is STG_E_READFAULT and nothing is consumed. On failure the
  // `count` bytes at `bytes` are set to 0.
  HRESULT ReadBytes(void* bytes, std::uint32_t count);
  // `option` 0 is the only encoding (E_INVALIDARG for another).
  HRESULT WriteString(const KorUnicodeString& text, int option = 0);
  HRESULT ReadString(KorUnicodeString& text, int option = 0);
  HRESULT WriteKeyString(const KorArkKeyString& key);
  HRESULT ReadKeyString(KorArkKeyString& key);
  HRESULT WriteUuid(const KorUuid& uuid);
  HRESULT ReadUuid(KorUuid& uuid);
  // Hands buffered bytes to the medium; answers the current result when a failure was recorded.
  HRESULT Flush();

 private:
  HRESULT Keep(HRESULT hr);
  HRESULT Bind(KorArkSR<KorArkStream> stream, HRESULT hr);
  // Lets the current channel go; a file channel's buffered bytes are dropped when a failure was recorded.
  void DropChannel();
  HRESULT PutRaw(const void* bytes, std::uint32_t count);
  HRESULT GetRaw(void* bytes, std::uint32_t count);
  HRESULT WriteUnits(const KorUnicodeString& text);
  HRESULT ReadUnits(KorUnicodeString& text);

  KorArkSR<KorArkStream> stream_;
  KorArkEndianness order_ = GetOSEndianness();
  KorArkCompatibilityMode mode_ = KorArkCompatibilityCurrent;
  HRESULT result_ = S_OK;
};
