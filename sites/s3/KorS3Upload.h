// Uploads of the S3 site: part sizing, a multipart upload with a bounded number of parts in flight, and
// the upload of a random-access source (a staging file, a local file) of known size.
//
// Part sizes: for a known total, max(8 MiB, total / 9000) rounded up to a MiB, so that no upload needs
// more than 9000 of the 10,000 parts S3 allows. A stream of unknown size starts at 8 MiB and doubles its
// part size every 2000 parts (10,000 parts then hold 484 GiB).
// An upload that fails, or is dropped before Finish, is aborted: no part is left behind in the store.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/KorArk/KorArkSR.h"
#include "platform/KorAsyncLibrary/KorAsyncExecutor.h"
#include "sites/s3/KorS3Client.h"

namespace kor_s3 {

constexpr std::uint64_t kMinPartSize = 8ull << 20;
constexpr int kMaxParts = 10000;
constexpr std::uint64_t kMaxCopySize = 5ull << 30;  // largest single CopyObject / PutObject

std::uint64_t PartSizeFor(std::uint64_t total);
std::uint64_t StreamingPartSize(int partNumber);

// One multipart upload. Driven by one thread; the parts travel on `executor`.
class PartUploader {
 public:
  PartUploader(const Client& client, std::string bucket, std::string key, KorArkSR<KorIAsyncExecutor> executor,
               int maxInFlight);
  ~PartUploader();  // aborts an upload that was started and not finished
  PartUploader(const PartUploader&) = delete;
  PartUploader& operator=(const PartUploader&) = delete;

  HRESULT Start(const Metadata& metadata);
  bool Started() const { return !uploadId_.empty(); }
  int PartCount() const { return next_ - 1; }
  // Sends the next part (waits while maxInFlight parts travel). Answers the failure of an earlier part,
  // if any, without sending this one.
  HRESULT Add(std::vector<char> bytes);
  // Sends part `number` by copying bytes [first, last] of another object; with a `sourceEtag`, only
  // from that version of it (a replaced source fails the part).
  HRESULT AddCopy(const std::string& sourceBucket, const std::string& sourceKey,
                  const std::string& sourceEtag, std::uint64_t first, std::uint64_t last);
  // Waits for every part and completes the upload; `etag` the object's ETag (HEAD when the answer had
  // none). On failure the upload is aborted.
  HRESULT Finish(std::string& etag);
  // Waits for the parts in flight and aborts the upload.
  void Abort();

 private:
  HRESULT Post(std::function<HRESULT(std::string& etag)> send);
  void WaitBelow(int inFlight);

  const Client& client_;
  const std::string bucket_, key_;
  const KorArkSR<KorIAsyncExecutor> executor_;
  const int maxInFlight_;
  std::string uploadId_;
  int next_ = 1;
  std::mutex mutex_;
  std::condition_variable changed_;
  int inFlight_ = 0;
  HRESULT failure_ = S_OK;
  std::vector<CompletedPart> parts_;
};

// Reads `count` bytes at `offset` of the source into `buffer`; S_OK only when all were read.
using RandomRead = std::function<HRESULT(std::uint64_t offset, char* buffer, std::size_t count)>;

// Uploads `size` bytes read through `read`: one PUT up to `threshold` bytes, else a multipart upload of
// PartSizeFor(size) parts. A non-empty `md5` (hex) is stored as x-amz-meta-md5 of a multipart object,
// whose bytes read must have that digest: when they do not (the source changed after its digest was
// taken), the upload is aborted and kChanged answered, so no object is stored with a wrong digest.
HRESULT UploadFrom(const Client& client, const std::string& bucket, const std::string& key, std::uint64_t size,
                   const RandomRead& read, const std::string& md5, KorArkSR<KorIAsyncExecutor> executor);

}  // namespace kor_s3
