// KorOrbTempContentStream: a read-only byte stream over downloaded content held in an anonymous file
// (sites/KorOrbAnonymousFile.h). The stream owns the file: the content lives exactly as long as the
// stream, and nothing is left in the folder when it goes.
//
// Open accepts read access only (mode 0, any share or option bits): a write or read-write open answers
// STG_E_ACCESSDENIED, access 3 E_INVALIDARG, and Open while open E_UNEXPECTED. ReadAt needs an open
// stream (E_UNEXPECTED otherwise) and delivers fewer bytes at the end with S_OK. WriteAt and SetSize
// answer STG_E_ACCESSDENIED; Flush S_OK. Stat gives the size, open or not. Close answers S_OK, or
// S_FALSE when the stream was not open; the stream may be opened again. Thread-safe.
#pragma once

#include <mutex>

#include "platform/KorSysTS/KorILockBytes2Object.h"
#include "sites/KorOrbAnonymousFile.h"

class KorOrbTempContentStream : public KorILockBytes2Object {
 public:
  // A stream over `file` (REQUIRES: open), with one reference for the caller.
  static KorOrbTempContentStream* Create(kor_vault_sites::KorOrbAnonymousFile file);

  HRESULT ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count, std::uint32_t* read) override;
  HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count,
                  std::uint32_t* written) override;
  HRESULT Flush() override { return S_OK; }
  HRESULT SetSize(std::uint64_t size) override;
  HRESULT Stat(STATSTG* stat, std::uint32_t flag) override;
  HRESULT Open(std::uint32_t mode, std::uint32_t option, std::int64_t reserved1,
               std::int64_t* reserved2) override;
  HRESULT Close(std::uint32_t flag) override;

 protected:
  ~KorOrbTempContentStream() override = default;

 private:
  explicit KorOrbTempContentStream(kor_vault_sites::KorOrbAnonymousFile file) : file_(std::move(file)) {}

  std::mutex mutex_;  // guards open_
  const kor_vault_sites::KorOrbAnonymousFile file_;
  bool open_ = false;
};
