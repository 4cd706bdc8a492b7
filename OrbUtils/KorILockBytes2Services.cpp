#include "OrbUtils/KorILockBytes2Services.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool ArgumentsRefused(KorILockBytes2* stream, std::int64_t limit, unsigned char** buffer,
                      std::int64_t* size) {
  if (!stream || !buffer || !size) return true;
  if (limit <= 0 && limit != -1) return true;
  if (*size <= 0 && *size != -1) return true;
  // A caller's buffer has no stated capacity: it is accepted only for a given count and without a limit.
  return *buffer && (limit != -1 || *size == -1);
}

// Reads n bytes at offset 0 into *buffer (allocated when null); the result and *size as ToMemory gives.
HRESULT ReadInto(KorILockBytes2* stream, std::int64_t limit, unsigned char** buffer, std::int64_t* size) {
  bool whole = *size == -1;
  std::int64_t n = *size;
  if (whole) {
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    n = static_cast<std::int64_t>(std::min<std::uint64_t>(stat.cbSize, INT64_MAX));
  }
  if (limit != -1 && n > limit) return E_FAIL;
  bool allocated = false;
  if (!*buffer) {
    *buffer =
        static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(std::max<std::int64_t>(n, 1))));
    if (!*buffer) return E_FAIL;
    allocated = true;
  }
  std::uint32_t read = 0;
  // One transfer moves at most 0xFFFFFFFF bytes: a larger whole stream comes short and fails below.
  std::uint32_t count = static_cast<std::uint32_t>(std::min<std::int64_t>(n, UINT32_MAX));
  HRESULT hr = stream->ReadAt(0, *buffer, count, &read);
  if (SUCCEEDED(hr) && whole && static_cast<std::int64_t>(read) != n) {
    hr = E_FAIL;
    *size = 0;
  } else {
    *size = read;
  }
  if (FAILED(hr) && allocated) {
    std::free(*buffer);
    *buffer = nullptr;
  }
  return hr;
}

}  // namespace

HRESULT KorILockBytes2Services::ToMemory(KorILockBytes2* stream, int alreadyOpen, std::int64_t limit,
                                         unsigned char** buffer, std::int64_t* size) {
  if (ArgumentsRefused(stream, limit, buffer, size)) return E_INVALIDARG;
  if (!alreadyOpen) {
    if (HRESULT hr = stream->Open(0, 0, 0, nullptr); FAILED(hr)) return hr;
  }
  HRESULT hr = ReadInto(stream, limit, buffer, size);
  if (!alreadyOpen) stream->Close(0);
  return hr;
}

HRESULT KorILockBytes2Services::ToMemory(KorILockBytes2* stream, unsigned char** buffer, std::int64_t* size) {
  if (!buffer || !size) return E_INVALIDARG;
  *buffer = nullptr;
  *size = -1;
  return ToMemory(stream, 0, -1, buffer, size);
}
