/*
 * Keeps a stream's bytes in one vector and applies the open-state and access rules of a file
 * stream to it. Open records the mode, which WriteAt and SetSize consult before they change the
 * vector; Close only ends the open, so the bytes outlast it and a later Open finds them again. The
 * stream's operations and the inspection methods take the same mutex, so each call sees a settled
 * state, but a sequence of calls is not atomic. Growth goes through two helpers that turn
 * allocation failures into E_OUTOFMEMORY.
 */
#include "platform/KorSysTS/KorMemoryILockBytes2.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace {
constexpr std::uint32_t kAccessMask = 0x3;

// Resizes `bytes` to `size`, zero-filling; answers E_OUTOFMEMORY when that cannot be held.
HRESULT Resize(std::vector<unsigned char>& bytes, std::uint64_t size) {
  // Compared in 64 bits before the cast, which could otherwise cut a large size down to a small
  // one where size_t is narrower.
  if (size > bytes.max_size()) return E_OUTOFMEMORY;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::length_error&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Makes room in `bytes` for `size` bytes, growing the capacity at least twofold so that a stream written
// chunk after chunk is not moved at every chunk; answers E_OUTOFMEMORY when that cannot be held.
HRESULT Reserve(std::vector<unsigned char>& bytes, std::uint64_t size) {
  if (size > bytes.max_size()) return E_OUTOFMEMORY;
  if (size <= bytes.capacity()) return S_OK;
  const std::size_t wanted = static_cast<std::size_t>(size);
  // Halving the limit before doubling keeps the product from overflowing. With capacity 100, a
  // need of 130 reserves 200, while a need of 500 reserves 500.
  const std::size_t doubled = std::min(bytes.max_size() / 2, bytes.capacity()) * 2;
  try {
    bytes.reserve(std::max(wanted, doubled));
    return S_OK;
  } catch (const std::bad_alloc&) {
  }
  // The doubled request may fail where the exact size still fits, so that is tried before giving
  // up.
  try {
    bytes.reserve(wanted);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
}  // namespace

KorMemoryILockBytes2* KorMemoryILockBytes2::Create(std::string_view initialBytes) {
  auto* stream = new KorMemoryILockBytes2();
  stream->bytes_.assign(initialBytes.begin(), initialBytes.end());
  return stream;
}

HRESULT KorMemoryILockBytes2::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count,
                                     std::uint32_t* read) {
  // Set before any check, so every early return reports 0 bytes.
  if (read) *read = 0;
  if (count > 0 && !buffer) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return E_UNEXPECTED;
  if (offset >= bytes_.size()) return S_OK;
  // Cannot underflow, since offset is below the size here. In a 10-byte stream, 5 bytes asked at 8
  // leave 2 available, and 2 are delivered.
  std::size_t available = bytes_.size() - static_cast<std::size_t>(offset);
  std::size_t n = count < available ? count : available;
  if (n > 0) std::memcpy(buffer, bytes_.data() + offset, n);
  if (read) *read = static_cast<std::uint32_t>(n);
  return S_OK;
}

HRESULT KorMemoryILockBytes2::WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count,
                                      std::uint32_t* written) {
  if (written) *written = 0;
  if (count > 0 && !buffer) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return E_UNEXPECTED;
  // Tested after open_, because mode_ keeps the last open's value once the stream is closed.
  if ((mode_ & kAccessMask) == KOR_STGM_READ) return STG_E_ACCESSDENIED;
  // An empty write never grows the stream, even at an offset past the end.
  if (count == 0) return S_OK;
  // Keeps offset + count from wrapping to a small end, which would pass the in-place test below.
  if (offset > std::numeric_limits<std::uint64_t>::max() - count) return E_OUTOFMEMORY;
  std::uint64_t end = offset + count;
  const auto* source = static_cast<const unsigned char*>(buffer);
  if (end <= bytes_.size()) {
    std::memcpy(bytes_.data() + offset, source, count);
  } else {
    // Growing: room is reserved first (so a failure changes nothing), then only the gap before `offset`
    // is zero-filled and the bytes beyond the old end are appended, not zero-filled and overwritten.
    HRESULT hr = Reserve(bytes_, end);
    if (FAILED(hr)) return hr;
    const std::size_t size = bytes_.size();
    const std::size_t at = static_cast<std::size_t>(offset);
    if (at > size) bytes_.resize(at);
    // Writing 5 bytes at 8 into 10 overwrites 2 and appends 3; at 12, the resize adds 2 zero
    // bytes, the overlap is 0 and all 5 are appended.
    const std::size_t overlap = at < size ? size - at : 0;
    std::memcpy(bytes_.data() + at, source, overlap);
    bytes_.insert(bytes_.end(), source + overlap, source + count);
  }
  if (written) *written = count;
  return S_OK;
}

HRESULT KorMemoryILockBytes2::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_ ? S_OK : E_UNEXPECTED;
}

HRESULT KorMemoryILockBytes2::SetSize(std::uint64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return E_UNEXPECTED;
  if ((mode_ & kAccessMask) == KOR_STGM_READ) return STG_E_ACCESSDENIED;
  return Resize(bytes_, size);
}

HRESULT KorMemoryILockBytes2::Stat(STATSTG* stat, std::uint32_t) {
  if (!stat) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  *stat = STATSTG{};
  stat->type = 3;
  stat->cbSize = bytes_.size();
  stat->grfMode = mode_;
  return S_OK;
}

HRESULT KorMemoryILockBytes2::Open(std::uint32_t mode, std::uint32_t, std::int64_t, std::int64_t*) {
  std::uint32_t access = mode & kAccessMask;
  if (access == kAccessMask) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_) return E_UNEXPECTED;
  // Emptied only after the checks above, so a refused open loses nothing. A read open ignores the
  // truncate flag.
  if (access != KOR_STGM_READ && (mode & KOR_STGM_TRUNCATE)) bytes_.clear();
  open_ = true;
  mode_ = mode;
  ++opens_;
  return S_OK;
}

// The flag is ignored: writes reach bytes_ at once, so a discarding close keeps them too.
HRESULT KorMemoryILockBytes2::Close(std::uint32_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return S_FALSE;
  open_ = false;
  ++closes_;
  return S_OK;
}

std::vector<unsigned char> KorMemoryILockBytes2::Bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

std::string KorMemoryILockBytes2::Contents() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::string(bytes_.begin(), bytes_.end());
}

// Replaces the bytes whatever the open state or mode, and leaves the counters alone.
void KorMemoryILockBytes2::SetContents(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  bytes_.assign(bytes.begin(), bytes.end());
}

bool KorMemoryILockBytes2::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

std::uint32_t KorMemoryILockBytes2::OpenMode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mode_;
}

int KorMemoryILockBytes2::OpenCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opens_;
}

int KorMemoryILockBytes2::CloseCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closes_;
}

HRESULT KorCreateMemoryILockBytes2(KorILockBytes2** out) {
  return KorCreateMemoryILockBytes2(nullptr, 0, out);
}

HRESULT KorCreateMemoryILockBytes2(const void* bytes, std::size_t count, KorILockBytes2** out) {
  // Null bytes with a zero count pass and give an empty stream.
  if (!out || (count > 0 && !bytes)) return E_INVALIDARG;
  *out = KorMemoryILockBytes2::Create(std::string_view(static_cast<const char*>(bytes), count));
  return S_OK;
}
