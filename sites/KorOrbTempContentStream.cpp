/*
 * Serves the bytes of an anonymous file through the ILockBytes2 interface, for reading only. Open
 * and Close merely switch a flag that ReadAt checks, while the file itself is held from
 * construction to destruction.
 */
#include "sites/KorOrbTempContentStream.h"

#include <utility>

KorOrbTempContentStream* KorOrbTempContentStream::Create(kor_vault_sites::KorOrbAnonymousFile file) {
  return new KorOrbTempContentStream(std::move(file));
}

HRESULT KorOrbTempContentStream::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count,
                                        std::uint32_t* read) {
  if (read) *read = 0;
  if (count > 0 && !buffer) return E_INVALIDARG;
  {
    // The lock covers only the flag, not the file read, so parallel reads do not wait for each
    // other. A Close that arrives after this check does not stop the read already under way.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return E_UNEXPECTED;
  }
  std::size_t done = 0;
  const HRESULT hr = file_.ReadAt(offset, buffer, count, done);
  if (read) *read = static_cast<std::uint32_t>(done);
  return hr;
}

HRESULT KorOrbTempContentStream::WriteAt(std::uint64_t, const void*, std::uint32_t, std::uint32_t* written) {
  if (written) *written = 0;
  return STG_E_ACCESSDENIED;
}

HRESULT KorOrbTempContentStream::SetSize(std::uint64_t) {
  return STG_E_ACCESSDENIED;
}

HRESULT KorOrbTempContentStream::Stat(STATSTG* stat, std::uint32_t) {
  if (!stat) return E_INVALIDARG;
  std::uint64_t size = 0;
  const HRESULT hr = file_.Size(size);
  if (FAILED(hr)) return hr;
  *stat = STATSTG{};
  stat->type = 3;
  stat->cbSize = size;
  return S_OK;
}

HRESULT KorOrbTempContentStream::Open(std::uint32_t mode, std::uint32_t, std::int64_t, std::int64_t*) {
  // The two low bits carry the access and the rest is ignored: mode 0x12 gives 2, which is not
  // read access and is denied.
  const std::uint32_t access = mode & 0x3;
  if (access == 0x3) return E_INVALIDARG;
  if (access != KOR_STGM_READ) return STG_E_ACCESSDENIED;
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_) return E_UNEXPECTED;
  open_ = true;
  return S_OK;
}

HRESULT KorOrbTempContentStream::Close(std::uint32_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return S_FALSE;
  open_ = false;
  return S_OK;
}
