// KorS3Client: the S3 operations the site needs, signed with SigV4 and carried by a Transport.
//
// Every operation answers S_OK or a failure code mapped from the answer (KorS3Errors.h) and, on failure,
// writes one error-log line (id "ORB_S3") naming the operation, the s3:// URL, the HTTP status and the
// S3 error code: never a credential, a signature or a token. Requests are retried with capped exponential
// backoff and full jitter on transport failures (refused, reset, timed out), on 500, 502, 503, 504 and
// 429, and on the S3 codes SlowDown, RequestTimeout and InternalError, up to Config::maxAttempts
// attempts; a request whose body sink cannot start again is not retried. A "RequestTimeTooSkewed"
// answer sets the client's clock offset from the server's Date and the request is signed again.
// Every request with a body carries its Content-MD5 (the store refuses a damaged body with BadDigest)
// and an unsigned payload hash; bodiless requests sign the empty payload.
//
// Thread-safe: one client serves every thread of a site (the transport keeps a handle per thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sysbase0/KorResult.h"
#include "sites/s3/KorS3Config.h"
#include "sites/s3/KorS3Http.h"

namespace kor_s3 {

// What a HEAD tells of an object.
struct ObjectInfo {
  std::uint64_t size = 0;
  std::string etag;  // without quotes
  std::string md5;   // x-amz-meta-md5 (32 hex digits) or empty
};

struct ListEntry {
  std::string key;
  std::uint64_t size = 0;
  std::string etag;
};

struct ListPage {
  std::vector<ListEntry> objects;
  std::vector<std::string> prefixes;  // common prefixes (with a delimiter)
  std::string nextToken;              // empty on the last page
};

struct CompletedPart {
  int number = 0;
  std::string etag;
};

using Metadata = std::map<std::string, std::string>;  // x-amz-meta-<name>: value

// The s3:// text of a bucket and key, for messages.
std::string S3UrlText(const std::string& bucket, const std::string& key);

// True when `etag` is a plain MD5 (32 hex digits), as single-part objects have.
bool IsMd5Etag(const std::string& etag);

class Client {
 public:
  Client(Config config, std::shared_ptr<Transport> transport);

  const Config& Settings() const { return config_; }
  // Seconds added to the local clock when signing (learnt from a skew answer).
  long ClockOffset() const { return offset_.load(); }

  HRESULT Head(const std::string& bucket, const std::string& key, ObjectInfo& info) const;
  // Reads up to `count` bytes at `offset` into `buffer`; `got` the bytes read. With an `etag` the read
  // fails with the "changed" code when the object is no longer that one. Past the end: S_OK, got 0.
  HRESULT GetRange(const std::string& bucket, const std::string& key, std::uint64_t offset, std::size_t count,
                   const std::string& etag, char* buffer, std::size_t& got) const;
  // The whole object into `sink` (If-Match `etag` when given).
  HRESULT Get(const std::string& bucket, const std::string& key, const std::string& etag, BodySink& sink) const;
  HRESULT Put(const std::string& bucket, const std::string& key, const char* data, std::size_t size,
              const Metadata& metadata, std::string& etag) const;
  HRESULT CreateMultipart(const std::string& bucket, const std::string& key, const Metadata& metadata,
                          std::string& uploadId) const;
  HRESULT UploadPart(const std::string& bucket, const std::string& key, const std::string& uploadId, int number,
                     const char* data, std::size_t size, std::string& etag) const;
  // Part `number` made of bytes [first, last] of another object. With a `sourceEtag` the copy fails
  // with the "changed" code when the source is no longer that object.
  HRESULT UploadPartCopy(const std::string& bucket, const std::string& key, const std::string& uploadId,
                         int number, const std::string& sourceBucket, const std::string& sourceKey,
                         const std::string& sourceEtag, std::uint64_t first, std::uint64_t last,
                         std::string& etag) const;
  // `etag` may come back empty (some stores leave it out): HEAD the object then.
  HRESULT Complete(const std::string& bucket, const std::string& key, const std::string& uploadId,
                   const std::vector<CompletedPart>& parts, std::string& etag) const;
  HRESULT Abort(const std::string& bucket, const std::string& key, const std::string& uploadId) const;
  // Server-side copy of an object of at most 5 GiB, metadata kept.
  HRESULT Copy(const std::string& sourceBucket, const std::string& sourceKey, const std::string& bucket,
               const std::string& key, std::string& etag) const;
  HRESULT Delete(const std::string& bucket, const std::string& key) const;
  // Deletes `keys` in requests of at most 1000; `failed` receives the keys the store kept.
  HRESULT DeleteMany(const std::string& bucket, const std::vector<std::string>& keys,
                     std::vector<std::string>& failed) const;
  HRESULT List(const std::string& bucket, const std::string& prefix, const std::string& delimiter,
               const std::string& token, int maxKeys, ListPage& page) const;
  // Every key under `prefix` (all pages).
  HRESULT ListAll(const std::string& bucket, const std::string& prefix, std::vector<ListEntry>& out) const;
  // The multipart uploads in progress under `prefix`: (key, upload id) pairs.
  HRESULT ListUploads(const std::string& bucket, const std::string& prefix,
                      std::vector<std::pair<std::string, std::string>>& out) const;
  // S_OK also when the bucket exists already and is ours (200 or 409 BucketAlreadyOwnedByYou).
  HRESULT CreateBucket(const std::string& bucket) const;
  HRESULT DeleteBucket(const std::string& bucket) const;

 private:
  struct Call {
    Call(const char* what, std::string method, std::string bucket, std::string key, HeaderList query = {})
        : what(what), method(std::move(method)), bucket(std::move(bucket)), key(std::move(key)), query(std::move(query)) {}
    const char* what = "";
    std::string method;
    std::string bucket;
    std::string key;
    HeaderList query;
    HeaderList headers;
    const char* body = nullptr;
    std::size_t bodySize = 0;
    BodySink* sink = nullptr;
    bool logFailure = true;
  };
  // Signs, sends and retries `call`; S_OK for a 2xx answer, else the mapped failure (logged).
  HRESULT Execute(const Call& call, HttpResponse& response) const;
  HttpRequest Build(const Call& call) const;
  void Log(const Call& call, const HttpResponse& response, HRESULT hr) const;

  const Config config_;
  const std::shared_ptr<Transport> transport_;
  std::string scheme_, host_;  // of the endpoint
  mutable std::atomic<long> offset_{0};
};

}  // namespace kor_s3
