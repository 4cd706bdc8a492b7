/*
 * Keeps a byte string and one position that reads, writes and seeks share; a seek may leave that
 * position past the end, which Read and Write handle differently.
 */
#include "platform/KorArk/KorMemoryStream.h"

#include <cstring>
#include <limits>

KorMemoryStream* KorMemoryStream::Create(std::string_view bytes) {
  return new KorMemoryStream(bytes);
}

unsigned long KorMemoryStream::Release() {
  // The result of the decrement is kept because another thread may change refs_ before a second
  // look at it.
  unsigned long left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT KorMemoryStream::Read(void* buffer, std::uint32_t count, std::uint32_t* read) {
  std::uint64_t size = bytes_.size();
  // Testing position_ first keeps size - position_ from wrapping after a seek past the end.
  std::uint64_t n = position_ >= size ? 0 : std::min<std::uint64_t>(count, size - position_);
  if (n) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  if (read) *read = static_cast<std::uint32_t>(n);
  return S_OK;
}

HRESULT KorMemoryStream::Write(const void* buffer, std::uint32_t count, std::uint32_t* written) {
  if (written) *written = 0;
  if (position_ > std::numeric_limits<std::size_t>::max() - count) return E_OUTOFMEMORY;
  std::size_t end = static_cast<std::size_t>(position_) + count;
  try {
    // With 3 bytes held, position 5 and count 2, end is 7: bytes 3 and 4 become zero, 5 and 6 take
    // the data.
    if (bytes_.size() < end) bytes_.resize(end, '\0');
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (count) std::memcpy(bytes_.data() + position_, buffer, count);
  position_ = end;
  if (written) *written = count;
  return S_OK;
}

HRESULT KorMemoryStream::Seek(std::int64_t move, int origin, std::uint64_t* position) {
  std::int64_t base = origin == 0   ? 0
                      : origin == 1 ? static_cast<std::int64_t>(position_)
                      : origin == 2 ? static_cast<std::int64_t>(bytes_.size())
                                    : -1;
  if (base < 0) return E_INVALIDARG;
  // Comparing with -base avoids an overflowing sum: from base 3, a move of -3 reaches 0 and -4 is
  // refused.
  if (move < 0 && move < -base) return E_INVALIDARG;
  if (move > 0 && move > std::numeric_limits<std::int64_t>::max() - base) return E_INVALIDARG;
  position_ = static_cast<std::uint64_t>(base + move);
  if (position) *position = position_;
  return S_OK;
}

HRESULT KorMemoryStream::GetSize(std::uint64_t* size) {
  if (!size) return E_INVALIDARG;
  *size = bytes_.size();
  return S_OK;
}
