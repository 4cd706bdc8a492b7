// The byte channels of KorWArkBinaryStream (memory, KorILockBytes2, file, KorStream). Internal to the
// binary stream; callers make channels through KorWArkBinaryStream. Not installed, not exported.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/KorArk/KorWArkBinaryStream.h"

namespace kor_ark_channels {

// Memory: reads from and appends to a byte vector.
class MemoryChannel : public KorArkStream {
 public:
  MemoryChannel() = default;
  MemoryChannel(const void* bytes, std::size_t count);
  HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) override;
  HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) override;
  HRESULT Flush() override { return S_OK; }
  HRESULT Remaining(std::uint64_t* left) override;
  const std::vector<unsigned char>& Bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
  std::size_t position_ = 0;
};

// KorILockBytes2: ReadAt/WriteAt at a position that starts at 0; closes the stream when it opened it.
class LockBytesChannel : public KorArkStream {
 public:
  // Opens the stream (mode 2) unless `alreadyOpen`; *hr receives the open's result.
  LockBytesChannel(KorILockBytes2* lockBytes, bool alreadyOpen, HRESULT* hr);
  HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) override;
  HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) override;
  HRESULT Flush() override { return lockBytes_->Flush(); }
  HRESULT Remaining(std::uint64_t* left) override;

 private:
  ~LockBytesChannel() override;
  KorArkSR<KorILockBytes2> lockBytes_;
  bool closeAtEnd_ = false;
  std::uint64_t position_ = 0;
};

// File: a descriptor with one buffer, used for reading or for writing (pread/pwrite at a position). A
// write to a file opened for reading only fails at once (STG_E_ACCESSDENIED).
class FileChannel : public KorArkStream {
 public:
  // Opens `path` with the fopen `mode`; *hr receives the result.
  FileChannel(const KorUnicodeString& path, const char* mode, HRESULT* hr);
  HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) override;
  HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) override;
  HRESULT Flush() override;
  HRESULT Remaining(std::uint64_t* left) override;
  // Drops buffered bytes without writing them (after a recorded failure).
  void Discard() { pending_.clear(); }

 private:
  ~FileChannel() override;
  HRESULT Fill();

  int fd_ = -1;
  bool append_ = false;
  bool writable_ = false;               // opened for writing ("w", "a" or a '+')
  std::uint64_t position_ = 0;          // logical position of the next read or write
  std::uint64_t size_ = 0;              // file size, counting bytes still pending
  std::vector<unsigned char> pending_;  // bytes to write at pendingAt_
  std::uint64_t pendingAt_ = 0;
  std::vector<unsigned char> readBuffer_;  // bytes read ahead from readAt_
  std::uint64_t readAt_ = 0;
};

// KorStream: reads and writes at the stream's position, at most `length` bytes (-1: no limit).
class KorStreamChannel : public KorArkStream {
 public:
  KorStreamChannel(KorStream* stream, std::int64_t length);
  HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) override;
  HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) override;
  HRESULT Flush() override { return stream_->Flush(); }
  HRESULT Remaining(std::uint64_t* left) override;

 private:
  ~KorStreamChannel() override { stream_->Release(); }
  std::uint32_t Allowed(std::uint32_t count) const;

  KorStream* stream_;
  std::int64_t length_;
  std::uint64_t used_ = 0;
};

}  // namespace kor_ark_channels
