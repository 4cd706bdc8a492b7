/*
 * Puts one memory window between callers and a wrapped byte stream. Calls qualified with
 * KorILockBytes2Adapter go to the wrapped stream; unqualified ones would re-enter the overrides
 * here. Once a window exists, ReadAt and WriteAt split a request into the part before it, the part
 * inside it and the rest. LoadBuffer fills the window from the stream, and FlushBuffer sends dirty
 * bytes back and slides the window forward for the next sequential write. A dirty window must be
 * flushed or dropped before it is reloaded. The wrapping services at the end put a wrapper into
 * the caller's pointer and take it out again.
 */
#include "OrbUtils/KorOrbBufferedILockBytes2.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "OrbUtils/KorILockBytes2Services.h"
#include "platform/KorArk/KorWArkBinaryStream.h"
#include "platform/KorSysTS/QenSysTrace.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorFatal.h"

const IID IID_KorOrbBufferedILockBytes2 = KorGuid("AD95FEE7-E803-4A78-89CD-89BA9F3D9132");

namespace {

constexpr const char* kModule = "KorOrbBufferedILockBytes2";
constexpr std::int64_t kLargestTransfer = 0xFFFFFFFF;

// The "ZanILB" trace, made on first use; null when tracing is off.
QenSysTrace* Trace() {
  // The result of the first call is kept, null included, so Create is not tried again later in the
  // process.
  static const std::unique_ptr<QenSysTrace> trace = QenSysTrace::Create("ZanILB");
  return trace.get();
}

// The arguments are evaluated only when the trace is on, so they must have no side effects the
// code relies on. The do/while makes each macro one statement, usable in an if without braces.
#define KOR_ILB_INFO(...)                               \
  do {                                                  \
    if (QenSysTrace* t = Trace()) t->Info(__VA_ARGS__); \
  } while (0)
#define KOR_ILB_ERROR(...)                                                  \
  do {                                                                      \
    if (QenSysTrace* t = Trace()) t->Error(kModule, __LINE__, __VA_ARGS__); \
  } while (0)

// Matches the %lu of the trace texts. Where unsigned long has 32 bits, window sizes still fit,
// because the capacity is capped at 0xFFFFFFFF.
unsigned long Lu(std::uint64_t n) {
  return static_cast<unsigned long>(n);
}

}  // namespace

KorOrbBufferedILockBytes2::KorOrbBufferedILockBytes2(KorILockBytes2* wrapped, std::int64_t bufferSize)
    : KorILockBytes2Adapter(wrapped) {
  m_bufferMaxSize = bufferSize == -1 ? KorWArkBinaryStream::GetOptimalBufferSize() : bufferSize;
  KOR_ASSERT(m_bufferMaxSize > 1, "m_bufferMaxSize>1");
  // LoadBuffer and FlushBuffer cast sizes to 32 bits and rely on this cap: without it a capacity
  // of 0x100000000 would become 0.
  m_bufferMaxSize = std::min(m_bufferMaxSize, kLargestTransfer);
}

KorOrbBufferedILockBytes2::~KorOrbBufferedILockBytes2() {
  std::free(m_buffer);
}

HRESULT KorOrbBufferedILockBytes2::QueryInterface(const IID& iid, void** out) {
  // The private identifier is turned into a request for the base unknown.
  // UnWrapBufferedILockBytes2 takes success as proof that the object is of this class, which its
  // static_cast needs.
  if (iid == IID_KorOrbBufferedILockBytes2)
    return KorILockBytes2Adapter::QueryInterface(IID_KorBaseUnknown, out);
  return KorILockBytes2Adapter::QueryInterface(iid, out);
}

// Discards unflushed bytes too. The capacity stays as it is, and with m_buffer null a later small
// transfer at offset 0 can open a new window.
void KorOrbBufferedILockBytes2::DropBuffer() {
  std::free(m_buffer);
  m_buffer = nullptr;
  m_bufferSize = 0;
  m_bufferOffset = 0;
  m_bufferDirty = false;
}

bool KorOrbBufferedILockBytes2::LoadBuffer(std::uint64_t position) {
  KOR_ASSERT(!m_bufferDirty, "!m_bufferDirty");
  if (!m_buffer)
    m_buffer = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(m_bufferMaxSize)));
  if (!m_buffer) return false;
  std::uint32_t capacity = static_cast<std::uint32_t>(m_bufferMaxSize);
  std::uint32_t read = 0;
  if (FAILED(KorILockBytes2Adapter::ReadAt(position, m_buffer, capacity, &read))) {
    DropBuffer();
    return false;
  }
  // A short read near the end of the stream leaves the fill below the capacity: 30 bytes left with
  // a capacity of 100 give a fill of 30.
  m_bufferSize = std::min(read, capacity);
  m_bufferOffset = position;
  return true;
}

HRESULT KorOrbBufferedILockBytes2::FlushBuffer() {
  if (m_bufferSize == 0 || !m_bufferDirty) return S_OK;
  std::uint32_t toWriteInILB = static_cast<std::uint32_t>(m_bufferSize);
  std::uint32_t writtenInILB = 0;
  HRESULT hr = KorILockBytes2Adapter::WriteAt(m_bufferOffset, m_buffer, toWriteInILB, &writtenInILB);
  // On failure the window stays dirty and in place, so a later flush can try the same bytes again.
  if (FAILED(hr)) {
    KOR_ILB_ERROR(
        "KorOrbBufferedILockBytes2::FlushBuffer, FAILED to write %lu bytes to the wrapped lockbytes...",
        Lu(m_bufferSize));
    return hr;
  }
  KOR_ILB_INFO("KorOrbBufferedILockBytes2::FlushBuffer, wrote %lu bytes to the wrapped lockbytes",
               Lu(m_bufferSize));
  KOR_ASSERT(writtenInILB == toWriteInILB, "writtenInILB == toWriteInILB");
  // The memory is kept and the window moves on: a window at offset 0 with 10 bytes becomes an
  // empty one at offset 10, where the next sequential write lands.
  m_bufferOffset += m_bufferSize;
  m_bufferSize = 0;
  m_bufferDirty = false;
  return S_OK;
}

// --- reading ---

HRESULT KorOrbBufferedILockBytes2::ReadRestDirectly(std::uint64_t offset, unsigned char* out,
                                                    std::uint32_t remaining, std::uint64_t total,
                                                    std::uint32_t* read) {
  std::uint32_t got = 0;
  HRESULT hr = KorILockBytes2Adapter::ReadAt(offset, out, remaining, &got);
  if (FAILED(hr)) return hr;
  if (read) *read = static_cast<std::uint32_t>(total + got);
  return S_OK;
}

HRESULT KorOrbBufferedILockBytes2::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count,
                                          std::uint32_t* read) {
  if (!m_buffer) {
    // Read-ahead starts with a read at offset 0 that is smaller than both the capacity and the
    // stream. The capacity shrinks to a smaller stream and stays so for later writes too: a
    // 100-byte stream behind a 4096-byte capacity gives a window of 100. If loading fails,
    // m_buffer is null again and the read goes straight through.
    if (offset == 0 && count < m_bufferMaxSize) {
      STATSTG stat{};
      if (SUCCEEDED(KorILockBytes2Adapter::Stat(&stat, STATFLAG_NONAME)) && count < stat.cbSize &&
          stat.cbSize != 0) {
        if (stat.cbSize < static_cast<std::uint64_t>(m_bufferMaxSize)) {
          m_bufferMaxSize = static_cast<std::int64_t>(stat.cbSize);
        }
        LoadBuffer(0);
      }
    }
    if (!m_buffer) return KorILockBytes2Adapter::ReadAt(offset, buffer, count, read);
  }
  auto* out = static_cast<unsigned char*>(buffer);
  std::uint32_t remaining = count;
  std::uint64_t total = 0;
  // Bytes before the window come from the wrapped stream. If more are wanted, offset then equals
  // m_bufferOffset and the loop continues inside the window.
  if (offset < m_bufferOffset) {
    std::uint32_t toRead =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(m_bufferOffset - offset, remaining));
    std::uint32_t got = 0;
    HRESULT hr = KorILockBytes2Adapter::ReadAt(offset, out, toRead, &got);
    if (FAILED(hr)) return hr;
    KOR_ASSERT(got == toRead, "read == toRead");
    offset += toRead;
    out += toRead;
    remaining -= toRead;
    total = toRead;
  }
  while (remaining > 0) {
    std::uint64_t end = m_bufferOffset + m_bufferSize;
    if (offset <= end) {
      std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, end - offset));
      if (n) std::memcpy(out, m_buffer + (offset - m_bufferOffset), n);
      offset += n;
      out += n;
      remaining -= n;
      total += n;
      if (remaining == 0) break;
    }
    // A dirty window cannot be reloaded without losing its bytes, so the rest is read past it and
    // the window stays.
    if (m_bufferDirty) return ReadRestDirectly(offset, out, remaining, total, read);
    // The rest is larger than the current fill, so it is read directly and the window is loaded
    // behind it. With a fill of 10, reading 25 bytes at offset 0 copies 10, reads 15 directly and
    // moves the window to offset 25.
    if (remaining > m_bufferSize) {
      std::uint32_t got = 0;
      HRESULT hr = KorILockBytes2Adapter::ReadAt(offset, out, remaining, &got);
      if (FAILED(hr)) return hr;
      // A read that found nothing may lie past the stream's end: a window there would claim bytes
      // before it that the stream does not have.
      if (got > 0) LoadBuffer(offset + got);
      total += got;
      break;
    }
    // A small rest right at the window's end reloads the window there and goes round again. At the
    // end of the stream the reload brings 0 bytes, so the next round takes the direct read above
    // and the loop ends.
    if (offset == end && LoadBuffer(offset)) continue;
    return ReadRestDirectly(offset, out, remaining, total, read);
  }
  if (read) *read = static_cast<std::uint32_t>(total);
  return S_OK;
}

// --- writing ---

HRESULT KorOrbBufferedILockBytes2::WriteRestDirectly(std::uint64_t offset, const unsigned char* in,
                                                     std::uint32_t remaining, std::uint32_t count,
                                                     std::uint32_t* written) {
  std::uint32_t done = 0;
  HRESULT hr = KorILockBytes2Adapter::WriteAt(offset, in, remaining, &done);
  if (written) *written = (count - remaining) + done;
  if (SUCCEEDED(hr)) {
    KOR_ILB_INFO("KorOrbBufferedILockBytes2::WriteAt, wrote %lu bytes to the wrapped lockbytes",
                 Lu(remaining));
  } else {
    KOR_ILB_ERROR("KorOrbBufferedILockBytes2::WriteAt, FAILED to write %lu bytes to the wrapped lockbytes...",
                  Lu(remaining));
  }
  return hr;
}

HRESULT KorOrbBufferedILockBytes2::WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count,
                                           std::uint32_t* written) {
  if (!m_buffer) {
    // A window opens empty and without reading the stream; if malloc fails, the write goes
    // straight through.
    if (offset == 0 && count < m_bufferMaxSize) {
      m_buffer = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(m_bufferMaxSize)));
      if (m_buffer) {
        m_bufferOffset = 0;
        m_bufferSize = 0;
        m_bufferDirty = false;
      }
    }
    if (!m_buffer) return KorILockBytes2Adapter::WriteAt(offset, buffer, count, written);
  }
  const auto* in = static_cast<const unsigned char*>(buffer);
  std::uint32_t remaining = count;
  // The part before the window is written directly. With the window at offset 10, 6 bytes written
  // at offset 7 send 3 to the stream and 3 to the window's start.
  if (offset < m_bufferOffset) {
    std::uint32_t toWriteDirectly =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(m_bufferOffset - offset, count));
    std::uint32_t writtenDirectly = 0;
    HRESULT hr = KorILockBytes2Adapter::WriteAt(offset, in, toWriteDirectly, &writtenDirectly);
    if (FAILED(hr)) {
      if (written) *written = writtenDirectly;
      KOR_ILB_ERROR(
          "KorOrbBufferedILockBytes2::WriteAt, FAILED to write %lu bytes to the wrapped lockbytes...",
          Lu(toWriteDirectly));
      return hr;
    }
    KOR_ILB_INFO("KorOrbBufferedILockBytes2::WriteAt, wrote %lu bytes to the wrapped lockbytes",
                 Lu(writtenDirectly));
    KOR_ASSERT(writtenDirectly == toWriteDirectly, "writtenDirectly == toWriteDirectly");
    if (toWriteDirectly == count) {
      if (written) *written = toWriteDirectly;
      return S_OK;
    }
    offset += toWriteDirectly;
    in += toWriteDirectly;
    remaining -= toWriteDirectly;
  }
  for (;;) {
    std::uint64_t pos = offset - m_bufferOffset;
    // A write may overlap the fill or continue right at its end. One that starts later would leave
    // a gap of undefined bytes in the window, so it bypasses it.
    if (pos > m_bufferSize) return WriteRestDirectly(offset, in, remaining, count, written);
    // Copies what fits, then flushes and repeats. With a capacity of 10 and 8 bytes held, 4 more
    // at offset 8 copy 2, flush 10 bytes, move the window to offset 10 and put the last 2 at its
    // start.
    std::uint32_t k = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(remaining, static_cast<std::uint64_t>(m_bufferMaxSize) - pos));
    m_bufferDirty = true;
    if (k) std::memcpy(m_buffer + pos, in, k);
    KOR_ILB_INFO("KorOrbBufferedILockBytes2::WriteAt, wrote %lu bytes to the inner buffer", Lu(remaining));
    m_bufferSize = std::max<std::uint64_t>(m_bufferSize, pos + k);
    remaining -= k;
    if (remaining == 0) {
      if (written) *written = count;
      return S_OK;
    }
    offset += k;
    in += k;
    if (HRESULT hr = FlushBuffer(); FAILED(hr)) {
      KOR_ILB_ERROR("KorOrbBufferedILockBytes2::WriteAt, FAILED to flush buffer!...");
      return hr;
    }
  }
}

// --- the other operations ---

HRESULT KorOrbBufferedILockBytes2::Flush() {
  if (HRESULT hr = FlushBuffer(); FAILED(hr)) return hr;
  return KorILockBytes2Adapter::Flush();
}

HRESULT KorOrbBufferedILockBytes2::Stat(STATSTG* stat, std::uint32_t flag) {
  HRESULT hr = KorILockBytes2Adapter::Stat(stat, flag);
  // Unflushed bytes may lie past the wrapped stream's end: with 0 bytes stored and 8 buffered at
  // offset 0 the size is 8. A clean window needs no correction.
  if (SUCCEEDED(hr) && m_bufferDirty) {
    KOR_ASSERT(stat, "oStat");
    stat->cbSize = std::max<std::uint64_t>(stat->cbSize, m_bufferOffset + m_bufferSize);
  }
  return hr;
}

HRESULT KorOrbBufferedILockBytes2::SetSize(std::uint64_t size) {
  HRESULT hr = KorILockBytes2Adapter::SetSize(size);
  if (FAILED(hr)) return hr;
  if (m_buffer) {
    // A window starting at or past the new end goes, unflushed bytes included. One that crosses it
    // is shortened, or a later flush would grow the stream again: [0, 10) with size 6 keeps 6
    // bytes.
    if (m_bufferOffset >= size) {
      DropBuffer();
    } else if (m_bufferOffset + m_bufferSize > size) {
      m_bufferSize = size - m_bufferOffset;
    }
  }
  return hr;
}

HRESULT KorOrbBufferedILockBytes2::Open(std::uint32_t mode, std::uint32_t option, std::int64_t reserved1,
                                        std::int64_t* reserved2) {
  KOR_ILB_INFO("KorOrbBufferedILockBytes2::Open");
  return KorILockBytes2Adapter::Open(mode, option, reserved1, reserved2);
}

HRESULT KorOrbBufferedILockBytes2::Close(std::uint32_t flag) {
  // The flush must precede the wrapped Close. The wrapped stream is closed even when the flush
  // fails, and the flush error then takes precedence over the result of Close.
  HRESULT flushed = FlushBuffer();
  HRESULT closed = KorILockBytes2Adapter::Close(flag);
  HRESULT result = closed;
  if (SUCCEEDED(flushed)) {
    KOR_ILB_INFO("KorOrbBufferedILockBytes2::Close SUCCEEDED");
  } else {
    KOR_ILB_ERROR("KorOrbBufferedILockBytes2::Close FAILED");
    result = flushed;
  }
  DropBuffer();
  return result;
}

// --- wrapping services ---

HRESULT KorILockBytes2Services::WrapInBufferedILockBytes2(KorArkSR<KorILockBytes2>& stream,
                                                          std::int64_t bufferSize) {
  if (!stream) return E_INVALIDARG;
  auto* wrapper = new KorOrbBufferedILockBytes2(stream.get(), bufferSize);
  stream = KorArkSR<KorILockBytes2>::Adopt(wrapper);
  return S_OK;
}

HRESULT KorILockBytes2Services::UnWrapBufferedILockBytes2(KorArkSR<KorILockBytes2>& stream) {
  if (!stream) return E_INVALIDARG;
  KorArkSR<KorILockBytes2> self;
  if (FAILED(stream->QueryInterface(IID_KorOrbBufferedILockBytes2, self.PutVoid())) || !self) {
    return E_INVALIDARG;
  }
  auto* bufferedILB2 = static_cast<KorOrbBufferedILockBytes2*>(self.get());
  // The window must be empty, as the caller goes on with the bare stream. A clean window filled by
  // a read counts as well, and Flush leaves that one in place; Close empties either kind.
  KOR_CHECK(bufferedILB2->BufferFill() == 0, "bufferedILB2->m_bufferSize == 0");
  stream = KorArkSR<KorILockBytes2>(bufferedILB2->Wrapped());
  return S_OK;
}
