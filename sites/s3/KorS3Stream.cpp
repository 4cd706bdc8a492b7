/*
 * Runs one S3 object as a byte stream through a small state machine: Open picks reading, streaming
 * or staging, and the other calls branch on that state. Reading copies out of a window refilled by
 * ranged GETs. Streaming collects bytes in pending_ and hands them to a PartUploader, and can
 * still turn into staging while no upload has started. Close sends what remains, or uploads the
 * staging file, and then Reset returns the stream to closed whatever the outcome. A streaming
 * failure kept in spoiled_ makes later writes and Close fail too.
 */
#include "sites/s3/KorS3Stream.h"

#include <algorithm>
#include <cstring>

#include "sites/s3/KorS3Errors.h"

using namespace kor_s3;

namespace {

constexpr std::uint32_t kAccessMask = 0x3;
// Caps the doubling only: a single read that wants more than this still fetches it all in one
// request.
constexpr std::uint64_t kMaxReadAhead = 64ull << 20;

// Writes a GET's body into the staging file.
class StagingSink final : public BodySink {
 public:
  explicit StagingSink(StagingFile& file) : file_(file) {}
  bool Write(const char* data, std::size_t size) override {
    if (FAILED(file_.WriteAt(offset_, data, size))) return false;
    offset_ += size;
    return true;
  }
  // Starts the body over. The file is emptied too, so a shorter second body leaves no tail of the
  // first.
  bool Reset() override {
    offset_ = 0;
    return SUCCEEDED(file_.Resize(0));
  }

 private:
  StagingFile& file_;
  std::uint64_t offset_ = 0;
};

}  // namespace

KorS3Stream* KorS3Stream::Create(std::shared_ptr<const Client> client, KorArkSR<KorIAsyncExecutor> executor,
                                 std::string bucket, std::string key) {
  return new KorS3Stream(std::move(client), std::move(executor), std::move(bucket), std::move(key));
}

KorS3Stream::KorS3Stream(std::shared_ptr<const Client> client, KorArkSR<KorIAsyncExecutor> executor,
                         std::string bucket, std::string key)
    : client_(std::move(client)), executor_(std::move(executor)), bucket_(std::move(bucket)), key_(std::move(key)) {}

KorS3Stream::~KorS3Stream() { Reset(); }  // never published: an upload in progress is aborted

// A size of 0 or an empty MD5 counts as unknown: part sizes then follow StreamingPartSize, and no
// digest is compared. Reset leaves both values in place, so they also apply to a later open.
void KorS3Stream::ExpectUpload(std::uint64_t size, std::string md5) {
  expectedSize_ = size;
  expectedMd5_ = std::move(md5);
}

void KorS3Stream::Reset() {
  state_ = State::kClosed;
  window_.clear();
  window_.shrink_to_fit();
  pending_.clear();
  pending_.shrink_to_fit();
  sent_ = 0;
  // Destroying an unfinished uploader waits for its parts in flight and aborts the upload.
  uploader_.reset();
  staging_.reset();
  spoiled_ = S_OK;
  md5_.reset();
}

HRESULT KorS3Stream::Open(std::uint32_t mode, std::uint32_t, std::int64_t, std::int64_t*) {
  const std::uint32_t access = mode & kAccessMask;
  if (access == kAccessMask) return E_INVALIDARG;
  if (state_ != State::kClosed) return E_UNEXPECTED;
  if (access == KOR_STGM_READ) {
    HRESULT hr = client_->Head(bucket_, key_, info_);
    // A missing bucket is answered like a missing object.
    if (FAILED(hr)) return hr == kNoBucket ? kNotFound : hr;
    readAhead_ = client_->Settings().readAhead;
    windowOffset_ = 0;
    state_ = State::kReading;
    return S_OK;
  }
  // Needed by both writing states: their Close paths use md5_ without testing it.
  md5_.emplace();
  const bool truncate = (mode & KOR_STGM_TRUNCATE) != 0;
  // Read-write with truncation stages as well, on an empty file, because a streaming open cannot
  // be read back.
  if (access == KOR_STGM_WRITE && truncate) {
    state_ = State::kStreaming;
    return S_OK;
  }
  const HRESULT hr = OpenStaging(!truncate);
  if (FAILED(hr)) Reset();
  return hr;
}

HRESULT KorS3Stream::OpenStaging(bool keepBytes) {
  HRESULT hr = StagingFile::Create("", staging_);
  if (FAILED(hr)) return hr;
  if (keepBytes) {
    ObjectInfo info;
    hr = client_->Head(bucket_, key_, info);
    if (SUCCEEDED(hr)) {
      StagingSink sink(*staging_);
      hr = client_->Get(bucket_, key_, info.etag, sink);
    } else if (hr == kNotFound) {
      hr = S_OK;  // a new object
    }
    if (FAILED(hr)) return hr;
  }
  // Set last, so a failure above leaves the state closed and Open's Reset drops the half-filled
  // file.
  state_ = State::kStaging;
  return S_OK;
}

HRESULT KorS3Stream::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count, std::uint32_t* read) {
  if (read) *read = 0;
  if (count > 0 && !buffer) return E_INVALIDARG;
  std::size_t got = 0;
  HRESULT hr = S_OK;
  switch (state_) {
    case State::kClosed:
      return E_UNEXPECTED;
    case State::kStreaming:
      return STG_E_ACCESSDENIED;
    case State::kStaging:
      hr = staging_->ReadAt(offset, buffer, count, got);
      break;
    case State::kReading:
      hr = ReadWindow(offset, static_cast<char*>(buffer), count, got);
      break;
  }
  // On failure *read stays 0, even when ReadWindow had already copied some bytes into the buffer.
  if (SUCCEEDED(hr) && read) *read = static_cast<std::uint32_t>(got);
  return hr;
}

// Alternates between copying what the window covers and replacing the window. Example: a 20 MiB
// object, 8 MiB read-ahead, reads of 300000 bytes. The first read fetches 8 MiB; the 28th starts
// at 8100000, copies the last 288608 bytes of the window, doubles the read-ahead to 16 MiB,
// fetches the remaining 12 MiB and copies 11392 bytes from it.
HRESULT KorS3Stream::ReadWindow(std::uint64_t offset, char* buffer, std::size_t count, std::size_t& read) {
  read = 0;
  // Also keeps the subtraction below from wrapping around.
  if (offset >= info_.size) return S_OK;
  std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, info_.size - offset));
  while (read < wanted) {
    const std::uint64_t at = offset + read;
    const std::uint64_t windowEnd = windowOffset_ + window_.size();
    if (at >= windowOffset_ && at < windowEnd) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(wanted - read, windowEnd - at));
      std::memcpy(buffer + read, window_.data() + (at - windowOffset_), n);
      read += n;
      continue;
    }
    const bool sequential = !window_.empty() && at == windowEnd;
    // The lower bound of 1 lets a configured read-ahead of 0 grow; doubling alone would keep it at
    // 0.
    if (sequential) readAhead_ = std::min(std::max<std::uint64_t>(readAhead_ * 2, 1), kMaxReadAhead);
    const std::uint64_t left = info_.size - at;
    const std::size_t fetch =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, std::max<std::uint64_t>(wanted - read, readAhead_)));
    window_.resize(fetch);
    std::size_t got = 0;
    const HRESULT hr = client_->GetRange(bucket_, key_, at, fetch, info_.etag, window_.data(), got);
    if (FAILED(hr)) {
      // The buffer may be partly overwritten; an empty window matches no offset, so the next read
      // fetches again.
      window_.clear();
      return hr;
    }
    window_.resize(got);
    windowOffset_ = at;
    // Past this test the window holds at least one wanted byte, so the next turn makes progress
    // and the loop ends.
    if (got < fetch) return kChanged;  // shorter than it was at Open
  }
  return S_OK;
}

HRESULT KorS3Stream::WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count, std::uint32_t* written) {
  if (written) *written = 0;
  if (count > 0 && !buffer) return E_INVALIDARG;
  HRESULT hr = S_OK;
  switch (state_) {
    case State::kClosed:
      return E_UNEXPECTED;
    case State::kReading:
      return STG_E_ACCESSDENIED;
    case State::kStaging:
      hr = staging_->WriteAt(offset, buffer, count);
      break;
    case State::kStreaming:
      hr = StreamWrite(offset, static_cast<const char*>(buffer), count);
      break;
  }
  if (SUCCEEDED(hr) && written) *written = count;
  return hr;
}

// Once parts have left, only bytes from sent_ on can change. With sent_ at 16 MiB and 3 MiB
// pending, writing 4 MiB at 17 MiB overwrites 2 MiB and grows pending_ to 5 MiB; a write at 10 MiB
// spoils the stream.
HRESULT KorS3Stream::StreamWrite(std::uint64_t offset, const char* bytes, std::size_t count) {
  if (FAILED(spoiled_)) return spoiled_;
  // Tested before the offset, so an empty write neither spoils the stream nor moves it to staging.
  if (count == 0) return S_OK;
  if (offset < sent_) return spoiled_ = STG_E_INVALIDFUNCTION;  // those bytes have left in a part
  // Before the first part, a gap moves to staging just as a write that goes back does.
  if (offset != sent_ + pending_.size() && !uploader_) {
    const HRESULT hr = ToStaging();
    return FAILED(hr) ? (spoiled_ = hr) : staging_->WriteAt(offset, bytes, count);
  }
  const std::size_t local = static_cast<std::size_t>(offset - sent_);
  if (local + count > pending_.size()) pending_.resize(local + count);  // a gap reads as zero bytes
  std::memcpy(pending_.data() + local, bytes, count);
  const HRESULT hr = SendFullParts(false);
  if (FAILED(hr)) spoiled_ = hr;
  return hr;
}

// Cuts parts off the front of pending_, so pending_[0] stays the byte at sent_. Without `all` it
// stops at the first incomplete part; with it, the short tail goes too, which S3 accepts as the
// last part.
HRESULT KorS3Stream::SendFullParts(bool all) {
  const Config& config = client_->Settings();
  while (!pending_.empty()) {
    const int number = uploader_ ? uploader_->PartCount() + 1 : 1;
    const std::uint64_t part = expectedSize_ ? PartSizeFor(expectedSize_) : StreamingPartSize(number);
    // The first part also waits for more than the threshold, so a small stream can still be one
    // PUT. With 8 MiB parts and a 16 MiB threshold, 16 MiB stay pending; one byte more sends two
    // parts and keeps that byte.
    if (!all && (pending_.size() < part || (!uploader_ && pending_.size() <= config.multipartThreshold))) return S_OK;
    if (!uploader_) {
      uploader_ = std::make_unique<PartUploader>(*client_, bucket_, key_, executor_, config.partThreads);
      Metadata metadata;
      // S3 takes a multipart object's metadata when the upload is created, so the digest must be
      // known before the first part.
      if (!expectedMd5_.empty()) metadata["md5"] = expectedMd5_;
      const HRESULT hr = uploader_->Start(metadata);
      if (FAILED(hr)) return hr;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(part, pending_.size()));
    std::vector<char> bytes(pending_.begin(), pending_.begin() + static_cast<long>(n));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(n));
    // Hashed only as the bytes leave, since pending bytes may still be overwritten.
    md5_->Update(bytes.data(), bytes.size());
    sent_ += n;
    const HRESULT hr = uploader_->Add(std::move(bytes));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Valid only before the first part: pending_ then starts at byte 0 and md5_ has seen nothing, so
// CloseStaging can hash the file from its start.
HRESULT KorS3Stream::ToStaging() {
  HRESULT hr = StagingFile::Create("", staging_);
  if (SUCCEEDED(hr)) hr = staging_->WriteAt(0, pending_.data(), pending_.size());
  if (FAILED(hr)) return hr;
  pending_.clear();
  state_ = State::kStaging;
  return S_OK;
}

HRESULT KorS3Stream::Flush() { return state_ == State::kClosed ? E_UNEXPECTED : S_OK; }

HRESULT KorS3Stream::SetSize(std::uint64_t size) {
  switch (state_) {
    case State::kClosed:
      return E_UNEXPECTED;
    case State::kReading:
      return STG_E_ACCESSDENIED;
    case State::kStaging:
      return staging_->Resize(size);
    case State::kStreaming:
      break;
  }
  if (FAILED(spoiled_)) return spoiled_;
  if (size == sent_ + pending_.size()) return S_OK;
  if (!uploader_) {
    const HRESULT hr = ToStaging();
    return FAILED(hr) ? (spoiled_ = hr) : staging_->Resize(size);
  }
  if (size < sent_) return spoiled_ = STG_E_INVALIDFUNCTION;
  // Cuts or zero-fills the unsent tail; a tail that now fills a part leaves with the next write or
  // at Close.
  pending_.resize(static_cast<std::size_t>(size - sent_));
  return S_OK;
}

HRESULT KorS3Stream::Stat(STATSTG* stat, std::uint32_t) {
  if (!stat) return E_INVALIDARG;
  *stat = STATSTG{};
  stat->type = 3;
  switch (state_) {
    case State::kReading:
      // The size seen at Open, the same bound ReadWindow uses, even if the object has been
      // replaced since.
      stat->cbSize = info_.size;
      return S_OK;
    case State::kStreaming:
      stat->cbSize = sent_ + pending_.size();
      return S_OK;
    case State::kStaging:
      return staging_->Size(stat->cbSize);
    case State::kClosed:
      break;
  }
  ObjectInfo info;
  const HRESULT hr = client_->Head(bucket_, key_, info);
  if (FAILED(hr)) return hr;
  stat->cbSize = info.size;
  return S_OK;
}

// Finalizes md5_, so it may run only once per open; each Close path calls it at most once.
std::string KorS3Stream::Md5Hex() {
  unsigned char digest[KorMD5::MD5_SIZE];
  md5_->Final(digest);
  return Hex(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
}

HRESULT KorS3Stream::Close(std::uint32_t) {
  HRESULT hr = S_OK;
  switch (state_) {
    case State::kClosed:
      return S_FALSE;
    case State::kReading:
      break;
    case State::kStreaming:
      hr = CloseStreaming();
      break;
    case State::kStaging:
      hr = CloseStaging();
      break;
  }
  Reset();  // drops (aborts) an upload that did not complete
  return hr;
}

HRESULT KorS3Stream::CloseStreaming() {
  if (FAILED(spoiled_)) return spoiled_;
  std::string etag;
  if (!uploader_) {
    md5_->Update(pending_.data(), pending_.size());
    if (!expectedMd5_.empty() && Md5Hex() != expectedMd5_) return kBadDigest;
    return client_->Put(bucket_, key_, pending_.data(), pending_.size(), {}, etag);
  }
  HRESULT hr = SendFullParts(true);
  // Compared before Finish, because completing the upload is what makes the object appear.
  if (SUCCEEDED(hr) && !expectedMd5_.empty() && Md5Hex() != expectedMd5_) hr = kBadDigest;
  if (FAILED(hr)) return hr;  // Reset aborts
  hr = uploader_->Finish(etag);
  // Finish has either completed or aborted the upload, so nothing is left for Reset to abort.
  uploader_.reset();
  return hr;
}

HRESULT KorS3Stream::CloseStaging() {
  std::uint64_t size = 0;
  HRESULT hr = staging_->Size(size);
  if (FAILED(hr)) return hr;
  StagingFile& file = *staging_;
  const RandomRead read = [&file](std::uint64_t offset, char* buffer, std::size_t count) {
    std::size_t got = 0;
    const HRESULT r = file.ReadAt(offset, buffer, count, got);
    // A short read becomes a failure, as RandomRead promises all bytes or an error.
    return FAILED(r) ? r : (got == count ? S_OK : E_FAIL);
  };
  std::string md5;
  // A whole pass before the upload, as the digest goes into the metadata at Start. Without an
  // expected MD5, a file within the threshold skips it: UploadFrom uses the digest only for
  // multipart.
  if (size > client_->Settings().multipartThreshold || !expectedMd5_.empty()) {
    std::vector<char> block(1 << 20);
    for (std::uint64_t offset = 0; offset < size; offset += block.size()) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - offset));
      hr = read(offset, block.data(), n);
      if (FAILED(hr)) return hr;
      md5_->Update(block.data(), n);
    }
    md5 = Md5Hex();
    if (!expectedMd5_.empty() && md5 != expectedMd5_) return kBadDigest;
  }
  return UploadFrom(*client_, bucket_, key_, size, read, md5, executor_);
}
