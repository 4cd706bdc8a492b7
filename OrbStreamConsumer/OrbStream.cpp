/*
 * Turns a location into an opened byte stream and moves data through it in bounded chunks, with
 * the position kept here and passed as an offset on each transfer. Open resolves the URL, gets the
 * stream from a connection and hands it to a Stream; Read and Write delegate to ReadAt and WriteAt
 * and then advance the position. A null stream_ is the closed state, which transfers and Size
 * report as an error. ReadAll, WriteAll and Append each run a whole open, transfer and close cycle
 * on top of this.
 */
#include "OrbStreamConsumer/OrbStream.h"

#include <algorithm>
#include <utility>

#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbStreamConsumer/OrbCalls.h"

namespace orb {

namespace {

// The byte stream interface moves at most this many bytes per call.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

// Append asks for plain write access without the truncate bit, so existing content survives; the
// starting position set in Open does the appending.
std::uint32_t ModeBits(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return KOR_STGM_READ;
    case OpenMode::kReplace:
      return KOR_STGM_WRITE | KOR_STGM_TRUNCATE;
    case OpenMode::kAppend:
      return KOR_STGM_WRITE;
    case OpenMode::kReadWrite:
      return KOR_STGM_READWRITE;
  }
  // Reached only for a value outside the enumerators, which then gets read access.
  return KOR_STGM_READ;
}

Result<std::uint64_t> StatSize(KorILockBytes2& stream, const std::string& subject) {
  STATSTG stat;
  Result<void> done = calls::Check(subject, [&] { return stream.Stat(&stat, STATFLAG_NONAME); });
  if (!done) return done.error();
  return stat.cbSize;
}

Error NotOpen(const std::string& subject) {
  return Error(E_UNEXPECTED, subject, "the stream is not open");
}

}  // namespace

Stream::Stream(KorArkSR<KorILockBytes2> stream, std::string subject, std::uint64_t position)
    : stream_(std::move(stream)), subject_(std::move(subject)), position_(position) {}

Stream::Stream(Stream&& other) noexcept
    : stream_(std::move(other.stream_)),
      subject_(std::move(other.subject_)),
      position_(std::exchange(other.position_, 0)) {}

Stream& Stream::operator=(Stream&& other) noexcept {
  // Without this test a self-move would close the stream it is meant to keep.
  if (this != &other) {
    if (stream_) stream_->Close(0);
    stream_ = std::move(other.stream_);
    subject_ = std::move(other.subject_);
    position_ = std::exchange(other.position_, 0);
  }
  return *this;
}

Stream::~Stream() {
  if (stream_) stream_->Close(0);
}

Result<Stream> Stream::Open(const Location& where, OpenMode mode) {
  const std::string& subject = where.text();
  Result<KorOrbUrl> url = where.ToUrl();
  if (!url) return url.error();
  KorOrbURLConnection connection;
  Result<void> opened = calls::Check(
      subject, [&] { return KorOrbUrlAndStreamManager().OpenConnection(*url, connection, nullptr); });
  if (!opened) return opened.error();
  KorILockBytes2* raw = nullptr;
  connection.GetILockBytes2(raw);
  if (raw == nullptr) return Error(E_UNEXPECTED, subject, "the vault site gave no stream");
  KorArkSR<KorILockBytes2> stream = KorArkSR<KorILockBytes2>::Adopt(raw);
  opened = calls::Check(subject, [&] { return stream->Open(ModeBits(mode), 0, 0, nullptr); });
  if (!opened) return opened.error();
  // Every mode but append starts at 0.
  std::uint64_t position = 0;
  if (mode == OpenMode::kAppend) {
    Result<std::uint64_t> size = StatSize(*stream, subject);
    if (!size) {
      // No Stream owns the opened stream yet, so no destructor would close it on this path.
      stream->Close(0);
      return size.error();
    }
    position = *size;
  }
  return Stream(std::move(stream), subject, position);
}

Result<std::size_t> Stream::ReadAt(std::uint64_t offset, std::span<char> buffer) {
  if (!stream_) return NotOpen(subject_);
  std::size_t total = 0;
  while (total < buffer.size()) {
    // The minimum is taken in size_t before narrowing, so the cast loses nothing. A 2.5 GiB buffer
    // goes as 1 GiB, 1 GiB and 0.5 GiB.
    const auto count = static_cast<std::uint32_t>(std::min(buffer.size() - total, kMaxTransfer));
    std::uint32_t read = 0;
    Result<void> done = calls::Check(
        subject_, [&] { return stream_->ReadAt(offset + total, buffer.data() + total, count, &read); });
    // Bytes from earlier rounds are already in the buffer, but their count is not reported.
    if (!done) return done.error();
    total += read;
    if (read < count) break;  // the end of the stream
  }
  return total;
}

Result<std::size_t> Stream::Read(std::span<char> buffer) {
  Result<std::size_t> read = ReadAt(position_, buffer);
  // A failed read leaves the position alone, so a retry covers the same range.
  if (read) position_ += *read;
  return read;
}

Result<void> Stream::WriteAt(std::uint64_t offset, std::string_view bytes) {
  if (!stream_) return NotOpen(subject_);
  std::size_t total = 0;
  while (total < bytes.size()) {
    const auto count = static_cast<std::uint32_t>(std::min(bytes.size() - total, kMaxTransfer));
    std::uint32_t written = 0;
    Result<void> done = calls::Check(
        subject_, [&] { return stream_->WriteAt(offset + total, bytes.data() + total, count, &written); });
    if (!done) return done;
    if (written < count) return Error(E_FAIL, subject_, "short write");
    total += written;
  }
  // Empty input skips the loop and succeeds without a call to the stream.
  return {};
}

Result<void> Stream::Write(std::string_view bytes) {
  Result<void> written = WriteAt(position_, bytes);
  if (written) position_ += bytes.size();
  return written;
}

Result<std::uint64_t> Stream::Size() {
  if (!stream_) return NotOpen(subject_);
  return StatSize(*stream_, subject_);
}

Result<void> Stream::Close() {
  if (!stream_) return {};
  // Emptying stream_ before the call makes the object closed even when Close fails, and keeps the
  // destructor from closing a second time.
  KorArkSR<KorILockBytes2> stream = std::move(stream_);
  return calls::Check(subject_, [&] { return stream->Close(0); });
}

Result<std::string> ReadAll(const Location& where) {
  Result<Stream> stream = Stream::Open(where, OpenMode::kRead);
  if (!stream) return stream.error();
  std::string bytes;
  Result<std::uint64_t> size = stream->Size();
  if (!size) return size.error();
  // The size is a hint: the loop reads until the end, whatever the stream holds by then.
  bytes.resize(static_cast<std::size_t>(std::max<std::uint64_t>(*size, 1)));
  std::size_t filled = 0;
  for (;;) {
    // Doubling needs a nonempty buffer, hence the minimum of 1 above: a size of 0 would stay 0 and
    // the loop would never end.
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    Result<std::size_t> read = stream->Read(std::span<char>(bytes).subspan(filled));
    if (!read) return read.error();
    filled += *read;
    // Only a read that leaves room proves the end. With 5 bytes, the first round fills the buffer,
    // it grows to 10, the second reads 0, and 5 < 10 stops the loop.
    if (filled < bytes.size()) break;
  }
  bytes.resize(filled);
  Result<void> closed = stream->Close();
  if (!closed) return closed.error();
  return bytes;
}

Result<void> WriteAll(const Location& where, std::string_view bytes) {
  Result<Stream> stream = Stream::Open(where, OpenMode::kReplace);
  if (!stream) return stream.error();
  Result<void> written = stream->Write(bytes);
  Result<void> closed = stream->Close();
  // The write's error takes precedence; the close's result counts only after a successful write.
  return written ? closed : written;
}

// Relies on Open having set the position to the current size: with 120 bytes present, the first
// new byte goes to offset 120.
Result<void> Append(const Location& where, std::string_view bytes) {
  Result<Stream> stream = Stream::Open(where, OpenMode::kAppend);
  if (!stream) return stream.error();
  Result<void> written = stream->Write(bytes);
  Result<void> closed = stream->Close();
  return written ? closed : written;
}

}  // namespace orb
