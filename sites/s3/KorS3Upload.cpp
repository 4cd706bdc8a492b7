/*
 * Splits an object into numbered parts, sends them in parallel on an executor and joins them at
 * the end. One driving thread calls Start, then Add or AddCopy, then Finish or Abort; it alone
 * moves next_, while the tasks report into parts_, failure_ and inFlight_ under the mutex.
 * UploadFrom runs that sequence for a source of known size, or sends a single PUT when it is
 * small.
 */
#include "sites/s3/KorS3Upload.h"

#include <algorithm>
#include <memory>

#include "sites/KorOrbMd5.h"
#include "sites/s3/KorS3Errors.h"

namespace kor_s3 {

std::uint64_t PartSizeFor(std::uint64_t total) {
  const std::uint64_t mib = 1ull << 20;
  // Both divisions round up. 100 GiB needs 11930465 bytes per part, which becomes 12 MiB and gives
  // 8534 parts; up to 72000 MiB the 8 MiB minimum holds.
  const std::uint64_t wanted = (total + 8999) / 9000;
  return std::max(kMinPartSize, (wanted + mib - 1) / mib * mib);
}

std::uint64_t StreamingPartSize(int partNumber) {
  // Parts 1 to 2000 give step 0, part 2001 gives 16 MiB, and from part 8001 on it stays at 128
  // MiB.
  const int step = std::min((std::max(partNumber, 1) - 1) / 2000, 4);
  return kMinPartSize << step;
}

PartUploader::PartUploader(const Client& client, std::string bucket, std::string key,
                           KorArkSR<KorIAsyncExecutor> executor, int maxInFlight)
    : client_(client),
      bucket_(std::move(bucket)),
      key_(std::move(key)),
      executor_(std::move(executor)),
      maxInFlight_(std::max(1, maxInFlight)) {}

PartUploader::~PartUploader() {
  if (Started()) Abort();
}

HRESULT PartUploader::Start(const Metadata& metadata) { return client_.CreateMultipart(bucket_, key_, metadata, uploadId_); }

void PartUploader::WaitBelow(int inFlight) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return inFlight_ < inFlight; });
}

HRESULT PartUploader::Post(std::function<HRESULT(std::string& etag)> send) {
  if (next_ > kMaxParts) return E_INVALIDARG;
  // Only the driving thread raises inFlight_, so the free slot found here is still free when it is
  // taken below.
  WaitBelow(maxInFlight_);
  const int number = next_++;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (FAILED(failure_)) return failure_;
    ++inFlight_;
  }
  executor_->Post([this, number, send = std::move(send)] {
    std::string etag;
    const HRESULT hr = send(etag);
    std::lock_guard<std::mutex> lock(mutex_);
    if (FAILED(hr)) {
      failure_ = hr;
    } else {
      parts_.push_back({number, etag});
    }
    --inFlight_;
    // Notified under the lock: a waiter may destroy this uploader once the count drops, so it must
    // not wake and return earlier.
    changed_.notify_all();
  });
  return S_OK;
}

HRESULT PartUploader::Add(std::vector<char> bytes) {
  auto shared = std::make_shared<std::vector<char>>(std::move(bytes));
  // Read before Post advances next_, so the request carries the same number Post records with the
  // ETag.
  const int number = next_;
  return Post([this, number, shared](std::string& etag) {
    return client_.UploadPart(bucket_, key_, uploadId_, number, shared->data(), shared->size(), etag);
  });
}

HRESULT PartUploader::AddCopy(const std::string& sourceBucket, const std::string& sourceKey,
                              const std::string& sourceEtag, std::uint64_t first, std::uint64_t last) {
  const int number = next_;
  return Post([=, this](std::string& etag) {
    return client_.UploadPartCopy(bucket_, key_, uploadId_, number, sourceBucket, sourceKey, sourceEtag,
                                  first, last, etag);
  });
}

HRESULT PartUploader::Finish(std::string& etag) {
  WaitBelow(1);
  // Read without the lock, as no task is left to write it.
  HRESULT hr = failure_;
  if (SUCCEEDED(hr)) {
    // Parts are recorded as they finish, but S3 wants them listed in ascending order.
    std::sort(parts_.begin(), parts_.end(), [](const CompletedPart& a, const CompletedPart& b) { return a.number < b.number; });
    hr = client_.Complete(bucket_, key_, uploadId_, parts_, etag);
  }
  if (FAILED(hr)) {
    Abort();
    return hr;
  }
  // Started() is now false, so the destructor does not abort a completed upload.
  uploadId_.clear();
  if (etag.empty()) {  // some stores answer Complete without the ETag
    ObjectInfo info;
    hr = client_.Head(bucket_, key_, info);
    if (SUCCEEDED(hr)) etag = info.etag;
  }
  return hr;
}

void PartUploader::Abort() {
  // The tasks use this object and uploadId_, and a part landing after the abort could stay in the
  // store.
  WaitBelow(1);
  if (Started()) client_.Abort(bucket_, key_, uploadId_);
  uploadId_.clear();
}

HRESULT UploadFrom(const Client& client, const std::string& bucket, const std::string& key, std::uint64_t size,
                   const RandomRead& read, const std::string& md5, KorArkSR<KorIAsyncExecutor> executor) {
  std::string etag;
  if (size <= client.Settings().multipartThreshold) {
    std::vector<char> bytes(static_cast<std::size_t>(size));
    // An empty source is never read; it becomes a PUT of 0 bytes.
    HRESULT hr = size ? read(0, bytes.data(), bytes.size()) : S_OK;
    if (FAILED(hr)) return hr;
    return client.Put(bucket, key, bytes.data(), bytes.size(), {}, etag);
  }
  PartUploader uploader(client, bucket, key, std::move(executor), client.Settings().partThreads);
  Metadata metadata;
  if (!md5.empty()) metadata["md5"] = md5;
  HRESULT hr = uploader.Start(metadata);
  if (FAILED(hr)) return hr;
  const std::uint64_t part = PartSizeFor(size);
  KorOrbMd5 digest;  // of the bytes sent, which must be those `md5` was taken from
  for (std::uint64_t offset = 0; offset < size && SUCCEEDED(hr); offset += part) {
    std::vector<char> bytes(static_cast<std::size_t>(std::min(part, size - offset)));
    hr = read(offset, bytes.data(), bytes.size());
    if (SUCCEEDED(hr) && !md5.empty()) digest.Update(bytes.data(), bytes.size());
    if (SUCCEEDED(hr)) hr = uploader.Add(std::move(bytes));
  }
  if (SUCCEEDED(hr) && !md5.empty()) {
    char sent[33] = {};
    // Checked while the upload can still be aborted; 33 chars hold 32 hex digits and the
    // terminator.
    if (FAILED(digest.Final().ConvertToHexaString(sent, sizeof sent)) || md5 != sent) {
      hr = kChanged;  // the source changed after `md5` was taken from it
    }
  }
  if (FAILED(hr)) {
    uploader.Abort();
    return hr;
  }
  return uploader.Finish(etag);
}

}  // namespace kor_s3
