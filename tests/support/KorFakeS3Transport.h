// KorFakeS3Transport: an in-process S3 store behind the S3 client's Transport seam, for unit tests of the
// S3 site. It answers path-style requests on any host: bucket create/delete, HEAD, GET (ranges,
// If-Match, 412 and 416), PUT (Content-MD5 checked: a wrong one is 400 BadDigest), server-side copy,
// multipart uploads (create, parts, part copies, complete with ETag = MD5 of the part MD5s + "-N",
// abort, list), DELETE, DeleteObjects and ListObjectsV2 (prefix, delimiter, max-keys, continuation).
// It checks that every request is signed (an Authorization header naming the access key) but does not
// verify signatures. Tests queue canned answers (status, S3 code, transport failures) that the next
// requests receive instead, and read the requests that were made. Thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sites/s3/KorS3Http.h"

class KorFakeS3Transport final : public kor_s3::Transport {
 public:
  struct Object {
    std::string bytes;
    std::string etag;
    std::map<std::string, std::string> metadata;  // x-amz-meta-* names without the prefix
  };
  struct Request {
    std::string method, path, query;  // path decoded ("/bucket/key"), query as sent
    kor_s3::HeaderList headers;
    std::size_t bodySize = 0;
    std::string Header(const std::string& name) const;
  };
  // A canned answer: an HTTP status with an S3 error code, or a transport failure (status 0).
  struct Canned {
    Canned(long status, std::string code = "", kor_s3::TransportError error = kor_s3::TransportError::kNone,
           std::string date = "")
        : status(status), code(std::move(code)), error(error), date(std::move(date)) {}
    long status = 0;
    std::string code;
    kor_s3::TransportError error = kor_s3::TransportError::kNone;
    std::string date;  // a Date header to answer with
  };

  void Send(const kor_s3::HttpRequest& request, kor_s3::HttpResponse& response) override;

  // The next requests (matching `method`, or any when empty) get these answers, in order.
  void Queue(Canned answer, const std::string& method = "");
  void ClearQueue();
  // Called with every request before it is answered (for example to change an object mid-read).
  void OnRequest(std::function<void(const Request&)> hook);

  void CreateBucket(const std::string& bucket);
  void PutObject(const std::string& bucket, const std::string& key, const std::string& bytes);
  bool HasObject(const std::string& bucket, const std::string& key) const;
  Object GetObject(const std::string& bucket, const std::string& key) const;
  std::vector<std::string> Keys(const std::string& bucket) const;
  std::size_t UploadsInProgress() const;
  std::vector<Request> Requests() const;
  int CountOf(const std::string& method) const;
  void ClearRequests();

 private:
  struct Upload {
    std::string bucket, key;
    std::map<std::string, std::string> metadata;
    std::map<int, std::string> parts;
  };
  void Answer(const Request& request, const kor_s3::HttpRequest& http, kor_s3::HttpResponse& response);
  void Deliver(const kor_s3::HttpRequest& http, kor_s3::HttpResponse& response, const std::string& body);

  mutable std::mutex mutex_;
  std::map<std::string, std::map<std::string, Object>> buckets_;
  std::map<std::string, Upload> uploads_;
  int nextUpload_ = 1;
  std::deque<std::pair<std::string, Canned>> canned_;
  std::function<void(const Request&)> hook_;
  std::vector<Request> requests_;
};
