// KorMemoryStream: a KorStream held in memory. Reads past the end deliver fewer bytes; a write past the
// end (after a Seek beyond it) fills the gap with zero bytes. Not thread-safe (one user at a time, as
// for any stream with a position).
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "platform/KorArk/KorStream.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorMemoryStream : public KorStream {
 public:
  // A new stream holding `bytes`, positioned at 0, with one reference for the caller.
  static KorMemoryStream* Create(std::string_view bytes = {});

  unsigned long AddRef() override { return ++refs_; }
  unsigned long Release() override;
  HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* read) override;
  HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* written) override;
  HRESULT Seek(std::int64_t move, int origin, std::uint64_t* position) override;
  HRESULT GetSize(std::uint64_t* size) override;
  HRESULT Flush() override { return S_OK; }

  const std::string& Contents() const { return bytes_; }
  std::uint64_t Position() const { return position_; }

 private:
  explicit KorMemoryStream(std::string_view bytes) : bytes_(bytes) {}
  ~KorMemoryStream() override = default;

  std::atomic<unsigned long> refs_{1};
  std::string bytes_;
  std::uint64_t position_ = 0;
};
