/*
 * Puts four kinds of storage behind the same sequential Read, Write and Remaining: a byte vector,
 * a lock-bytes object, a file and a stream with an optional length limit. The first three keep
 * their own position, while the stream channel relies on the stream's and counts what it has used.
 * Constructors that can fail answer through an HRESULT pointer, which the caller checks before
 * using the channel. The file channel gathers writes and reads ahead, but Read flushes the pending
 * bytes first and Write drops the read-ahead, so the two buffers never disagree.
 */
#include "platform/KorArk/KorArkStreamChannels.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "platform/os/KorErrno.h"
#include "platform/os/KorPosix.h"

namespace kor_ark_channels {

namespace {
constexpr std::size_t kFileBufferSize = 65536;

// open(2) flags for an fopen mode ("rb", "wb", "ab", with an optional '+'), or -1.
int OpenFlags(const char* mode, bool* append) {
  if (!mode) return -1;
  std::string m(mode);
  // The 'b' goes wherever it stands, so "rb+" and "r+b" both become "r+".
  m.erase(std::remove(m.begin(), m.end(), 'b'), m.end());
  *append = false;
  if (m == "r") return O_RDONLY;
  if (m == "r+") return O_RDWR;
  if (m == "w") return O_WRONLY | O_CREAT | O_TRUNC;
  if (m == "w+") return O_RDWR | O_CREAT | O_TRUNC;
  *append = true;
  if (m == "a") return O_WRONLY | O_CREAT | O_APPEND;
  if (m == "a+") return O_RDWR | O_CREAT | O_APPEND;
  return -1;
}
}  // namespace

// --- MemoryChannel ---

MemoryChannel::MemoryChannel(const void* bytes, std::size_t count)
    : bytes_(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + count) {}

HRESULT MemoryChannel::Read(void* buffer, std::uint32_t count, std::uint32_t* read) {
  // Read and Write leave position_ at or before the end, so the difference does not wrap. With 10
  // bytes, position 8 and count 5, n is 2; at the end it is 0, still with S_OK.
  std::size_t n = std::min<std::size_t>(count, bytes_.size() - position_);
  if (n) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  *read = static_cast<std::uint32_t>(n);
  return S_OK;
}

HRESULT MemoryChannel::Write(const void* buffer, std::uint32_t count, std::uint32_t* written) {
  *written = 0;
  try {
    // Overwrites in place and grows only past the end: 10 bytes, position 8 and count 5 give 13.
    // When memory runs out, content and position stay as they were.
    if (bytes_.size() < position_ + count) bytes_.resize(position_ + count);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (count) std::memcpy(bytes_.data() + position_, buffer, count);
  position_ += count;
  *written = count;
  return S_OK;
}

HRESULT MemoryChannel::Remaining(std::uint64_t* left) {
  *left = bytes_.size() - position_;
  return S_OK;
}

// --- LockBytesChannel ---

LockBytesChannel::LockBytesChannel(KorILockBytes2* lockBytes, bool alreadyOpen, HRESULT* hr)
    : lockBytes_(lockBytes) {
  *hr = S_OK;
  if (alreadyOpen) return;
  *hr = lockBytes_->Open(KOR_STGM_READWRITE, 0, 0, nullptr);
  // Only an object opened here is closed by the destructor; one that came already open stays open
  // for its owner.
  closeAtEnd_ = SUCCEEDED(*hr);
}

LockBytesChannel::~LockBytesChannel() {
  if (closeAtEnd_) lockBytes_->Close(0);
}

HRESULT LockBytesChannel::Read(void* buffer, std::uint32_t count, std::uint32_t* read) {
  *read = 0;
  HRESULT hr = lockBytes_->ReadAt(position_, buffer, count, read);
  // Moves by the bytes reported, not those asked for, so the next call continues after a short
  // transfer.
  if (SUCCEEDED(hr)) position_ += *read;
  return hr;
}

HRESULT LockBytesChannel::Write(const void* buffer, std::uint32_t count, std::uint32_t* written) {
  *written = 0;
  HRESULT hr = lockBytes_->WriteAt(position_, buffer, count, written);
  if (SUCCEEDED(hr)) position_ += *written;
  return hr;
}

HRESULT LockBytesChannel::Remaining(std::uint64_t* left) {
  STATSTG stat{};
  // STATFLAG_NONAME spares a name that would have to be freed. A position at or past the size
  // leaves 0, not a wrapped difference.
  HRESULT hr = lockBytes_->Stat(&stat, STATFLAG_NONAME);
  *left = SUCCEEDED(hr) && stat.cbSize > position_ ? stat.cbSize - position_ : 0;
  return hr;
}

// --- FileChannel ---

FileChannel::FileChannel(const KorUnicodeString& path, const char* mode, HRESULT* hr) {
  int flags = OpenFlags(mode, &append_);
  // The sign is tested first because -1 has every bit set and would pass the access-mode test.
  writable_ = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
  std::string native;
  if (flags < 0 || !path.ToNative(native) || native.empty()) {
    *hr = E_INVALIDARG;
    return;
  }
  fd_ = KorOs::Open(native.c_str(), flags, 0666);
  struct stat st {};
  // When only FStat fails, fd_ stays set and the destructor closes it.
  if (fd_ < 0 || KorOs::FStat(fd_, &st) != 0) {
    *hr = KorHResultFromLastErrno();
    return;
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  position_ = append_ ? size_ : 0;
  *hr = S_OK;
}

FileChannel::~FileChannel() {
  if (fd_ < 0) return;
  Flush();
  KorOs::Close(fd_);
}

// Writes the pending run at pendingAt_. On failure the run is kept, so the next call tries the
// same bytes again.
HRESULT FileChannel::Flush() {
  if (!pending_.empty() &&
      KorOs::PWriteAll(fd_, pending_.data(), pending_.size(), static_cast<off_t>(pendingAt_)) != 0) {
    return KorHResultFromLastErrno();
  }
  pending_.clear();
  return S_OK;
}

HRESULT FileChannel::Write(const void* buffer, std::uint32_t count, std::uint32_t* written) {
  *written = 0;
  if (fd_ < 0) return E_UNEXPECTED;
  // Bytes kept for a descriptor that cannot write would be lost at the end, after a success.
  if (!writable_) return STG_E_ACCESSDENIED;
  // The read-ahead may cover the bytes about to change, so a later Read must fetch them anew.
  readBuffer_.clear();
  // pending_ holds one unbroken run: 20 bytes kept from offset 100 can only be extended at 120.
  // Anything else is flushed first and starts a new run.
  if (!pending_.empty() && pendingAt_ + pending_.size() != position_) {
    if (HRESULT hr = Flush(); FAILED(hr)) return hr;
  }
  if (pending_.empty()) pendingAt_ = position_;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  pending_.insert(pending_.end(), bytes, bytes + count);
  position_ += count;
  // Counts bytes not yet flushed, so that Remaining is right without asking the file.
  size_ = std::max(size_, position_);
  *written = count;
  return pending_.size() >= kFileBufferSize ? Flush() : S_OK;
}

HRESULT FileChannel::Fill() {
  readBuffer_.resize(kFileBufferSize);
  readAt_ = position_;
  const ssize_t n = KorOs::PReadFull(fd_, readBuffer_.data(), readBuffer_.size(), static_cast<off_t>(readAt_));
  if (n < 0) {
    // The buffer was already resized, so without this its filler bytes would pass for file content
    // on the next Read.
    readBuffer_.clear();
    return KorHResultFromLastErrno();
  }
  readBuffer_.resize(static_cast<std::size_t>(n));
  return S_OK;
}

HRESULT FileChannel::Read(void* buffer, std::uint32_t count, std::uint32_t* read) {
  *read = 0;
  if (fd_ < 0) return E_UNEXPECTED;
  // Reading goes to the descriptor, which does not yet have the pending bytes.
  if (HRESULT hr = Flush(); FAILED(hr)) return hr;
  auto* out = static_cast<unsigned char*>(buffer);
  while (*read < count) {
    // Refills once the position leaves the buffered window. With 65536 bytes buffered from offset
    // 0, a read of 10 at 65530 copies 6, refills at 65536 and copies the other 4.
    if (position_ < readAt_ || position_ >= readAt_ + readBuffer_.size()) {
      if (HRESULT hr = Fill(); FAILED(hr)) return hr;
      // The end of the file is no error: the caller gets S_OK and a smaller *read.
      if (readBuffer_.empty()) break;  // end of the file
    }
    std::size_t from = static_cast<std::size_t>(position_ - readAt_);
    std::size_t n = std::min<std::size_t>(count - *read, readBuffer_.size() - from);
    std::memcpy(out + *read, readBuffer_.data() + from, n);
    *read += static_cast<std::uint32_t>(n);
    position_ += n;
  }
  return S_OK;
}

HRESULT FileChannel::Remaining(std::uint64_t* left) {
  *left = size_ > position_ ? size_ - position_ : 0;
  return fd_ < 0 ? E_UNEXPECTED : S_OK;
}

// --- KorStreamChannel ---

KorStreamChannel::KorStreamChannel(KorStream* stream, std::int64_t length)
    : stream_(stream), length_(length) {
  stream_->AddRef();
}

// Cuts a request to what the limit leaves; a negative length_ means no limit. With length_ 100 and
// used_ 90, a request for 20 becomes 10.
std::uint32_t KorStreamChannel::Allowed(std::uint32_t count) const {
  if (length_ < 0) return count;
  std::uint64_t left = static_cast<std::uint64_t>(length_) - used_;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, left));
}

HRESULT KorStreamChannel::Read(void* buffer, std::uint32_t count, std::uint32_t* read) {
  *read = 0;
  HRESULT hr = stream_->Read(buffer, Allowed(count), read);
  if (SUCCEEDED(hr)) used_ += *read;
  return hr;
}

HRESULT KorStreamChannel::Write(const void* buffer, std::uint32_t count, std::uint32_t* written) {
  *written = 0;
  std::uint32_t allowed = Allowed(count);
  HRESULT hr = stream_->Write(buffer, allowed, written);
  if (SUCCEEDED(hr)) used_ += *written;
  // The part that fits is written and reported in *written before the caller learns that the limit
  // was reached.
  if (SUCCEEDED(hr) && allowed < count) hr = STG_E_MEDIUMFULL;
  return hr;
}

HRESULT KorStreamChannel::Remaining(std::uint64_t* left) {
  *left = 0;
  std::uint64_t size = 0, position = 0;
  HRESULT hr = stream_->GetSize(&size);
  // The seek by 0 is there to learn the current position. The answer is then the smaller of what
  // the stream holds after it and what the limit leaves.
  if (SUCCEEDED(hr)) hr = stream_->Seek(0, 1, &position);
  if (FAILED(hr)) return hr;
  std::uint64_t inStream = size > position ? size - position : 0;
  *left =
      length_ < 0 ? inStream : std::min<std::uint64_t>(inStream, static_cast<std::uint64_t>(length_) - used_);
  return S_OK;
}

}  // namespace kor_ark_channels
