/*
 * Plays an S3 endpoint in memory: a request is split into bucket, key and query, run against
 * nested maps and answered with S3-style statuses, headers and XML. Send logs the request, looks
 * for a queued answer, then runs the hook, checks the authorization header and hands over to
 * Answer. Answer picks the operation through a chain of early returns, so the order of its tests
 * matters. One mutex guards the buckets, uploads, queue, hook and request log; Answer and Deliver
 * take no lock themselves and rely on Send holding it.
 */
#include "tests/support/KorFakeS3Transport.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace {

// The digest stays as 16 raw bytes because its users need different forms of it: hex for ETags,
// Base64 for Content-MD5, and the bytes themselves for the ETag of a multipart object.
std::string Md5Raw(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), length);
}

std::string HexOf(const std::string& raw) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // The unsigned type keeps c >> 4 within 0 to 15; as a negative signed char, a byte such as 0xE3
  // would index outside kHex.
  for (unsigned char c : raw) {
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
  return out;
}

// Each 3 input bytes become 4 characters and EVP_EncodeBlock adds a closing NUL, so the buffer
// takes at most 93 input bytes. An MD5 needs 24 characters plus the NUL.
std::string Base64(const std::string& raw) {
  unsigned char text[128];
  const int n = EVP_EncodeBlock(text, reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()));
  return std::string(reinterpret_cast<char*>(text), n);
}

// Turns "a%20b" into "a b". A '%' with fewer than two characters after it is copied as it stands,
// and so is '+', which does not become a space.
std::string Decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits before it decodes, so a "%26" inside a value does not end the pair. A name without '='
// gets an empty value, which is why flags such as "uploads" are tested with count(). A repeated
// name keeps its last value.
std::map<std::string, std::string> ParseQuery(const std::string& query) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start < query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    const std::size_t equal = pair.find('=');
    out[Decode(pair.substr(0, equal))] = equal == std::string::npos ? "" : Decode(pair.substr(equal + 1));
    start = end + 1;
  }
  return out;
}

std::string Xml(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

std::string Unxml(std::string text) {
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                                                          {"&apos;", "'"}, {"&amp;", "&"}};
  // "&amp;" comes last so that "&amp;lt;" ends up as the text "&lt;" and not as "<".
  for (const auto& [from, to] : entities) {
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, std::strlen(from), to);
  }
  return text;
}

// Every text between <tag> and </tag>, in order.
std::vector<std::string> Between(const std::string& body, const std::string& tag) {
  std::vector<std::string> out;
  const std::string open = "<" + tag + ">", close = "</" + tag + ">";
  for (std::size_t at = 0; (at = body.find(open, at)) != std::string::npos;) {
    const std::size_t end = body.find(close, at);
    if (end == std::string::npos) break;
    out.push_back(Unxml(body.substr(at + open.size(), end - at - open.size())));
    at = end;
  }
  return out;
}

// The error document goes to response.body even when the request has a sink, so a sink receives
// object bytes only.
void Error(kor_s3::HttpResponse& response, long status, const std::string& code) {
  response.status = status;
  response.body = "<?xml version=\"1.0\"?><Error><Code>" + code + "</Code><Message>fake</Message></Error>";
}

}  // namespace

// The name must be given in lower case, since only the stored names are lowered. The first match
// wins, and an absent header reads the same as an empty one.
std::string KorFakeS3Transport::Request::Header(const std::string& name) const {
  for (const auto& [n, v] : headers) {
    std::string lower = n;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == name) return v;
  }
  return "";
}

void KorFakeS3Transport::Queue(Canned answer, const std::string& method) {
  std::lock_guard<std::mutex> lock(mutex_);
  canned_.emplace_back(method, std::move(answer));
}

void KorFakeS3Transport::ClearQueue() {
  std::lock_guard<std::mutex> lock(mutex_);
  canned_.clear();
}

// An empty function removes the hook. Send copies the hook under the lock, so a request already
// under way may still call the former one.
void KorFakeS3Transport::OnRequest(std::function<void(const Request&)> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  hook_ = std::move(hook);
}

void KorFakeS3Transport::CreateBucket(const std::string& bucket) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An existing bucket keeps its objects; operator[] adds one only when the name is new.
  buckets_[bucket];
}

// Creates the bucket if needed and replaces the whole object, metadata included. The ETag is made
// as for a plain PUT, so storing other bytes from a hook makes a later If-Match on the old ETag
// answer 412.
void KorFakeS3Transport::PutObject(const std::string& bucket, const std::string& key, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  Object object;
  object.bytes = bytes;
  object.etag = HexOf(Md5Raw(bytes));
  buckets_[bucket][key] = object;
}

bool KorFakeS3Transport::HasObject(const std::string& bucket, const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto b = buckets_.find(bucket);
  return b != buckets_.end() && b->second.count(key) != 0;
}

// Throws std::out_of_range when the bucket or the key does not exist; HasObject is the call that
// tolerates both.
KorFakeS3Transport::Object KorFakeS3Transport::GetObject(const std::string& bucket, const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return buckets_.at(bucket).at(key);
}

std::vector<std::string> KorFakeS3Transport::Keys(const std::string& bucket) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const auto& entry : buckets_.at(bucket)) out.push_back(entry.first);
  return out;
}

std::size_t KorFakeS3Transport::UploadsInProgress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return uploads_.size();
}

std::vector<KorFakeS3Transport::Request> KorFakeS3Transport::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// Requests that took a canned answer are counted too, because Send logs them before it looks at
// the queue.
int KorFakeS3Transport::CountOf(const std::string& method) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                        [&](const Request& r) { return r.method == method; }));
}

void KorFakeS3Transport::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

// Callers set the status before calling this. When the sink refuses the bytes, the response is
// reset, dropping that status and the headers, and only the abort error is left; a status set
// afterwards would make the failure look like an answer.
void KorFakeS3Transport::Deliver(const kor_s3::HttpRequest& http, kor_s3::HttpResponse& response,
                                 const std::string& body) {
  if (http.sink) {
    if (!http.sink->Write(body.data(), body.size())) {
      response = kor_s3::HttpResponse{};
      response.error = kor_s3::TransportError::kAborted;
    }
  } else {
    response.body = body;
  }
}

void KorFakeS3Transport::Send(const kor_s3::HttpRequest& http, kor_s3::HttpResponse& response) {
  response = kor_s3::HttpResponse{};
  Request request;
  request.method = http.method;
  request.headers = http.headers;
  request.bodySize = http.bodySize;
  const std::size_t scheme = http.url.find("://");
  const std::size_t pathStart = http.url.find('/', scheme + 3);
  const std::size_t queryStart = http.url.find('?', pathStart);
  request.path = Decode(http.url.substr(pathStart, queryStart == std::string::npos ? std::string::npos : queryStart - pathStart));
  request.query = queryStart == std::string::npos ? "" : http.url.substr(queryStart + 1);
  std::function<void(const Request&)> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    hook = hook_;
    for (auto it = canned_.begin(); it != canned_.end(); ++it) {
      // An entry queued for another method is passed over and stays queued, so a waiting GET
      // answer survives any PUTs sent before that GET.
      if (!it->first.empty() && it->first != http.method) continue;
      // Copied because erase destroys the entry. The loop returns after the erase, so the invalid
      // iterator is not advanced.
      const Canned canned = it->second;
      canned_.erase(it);
      if (canned.status == 0) {
        response.error = canned.error;
        response.errorText = "canned transport failure";
      } else {
        Error(response, canned.status, canned.code);
      }
      if (!canned.date.empty()) response.headers["date"] = canned.date;
      return;
    }
  }
  // Runs without the lock so that the hook may call PutObject and the other public methods, which
  // lock the mutex themselves. A request that took a canned answer has already returned and does
  // not reach the hook.
  if (hook) hook(request);
  std::lock_guard<std::mutex> lock(mutex_);
  if (request.Header("authorization").find("AWS4-HMAC-SHA256 Credential=") != 0) return Error(response, 403, "AccessDenied");
  Answer(request, http, response);
}

// Runs with mutex_ held, and so does a sink's Write called through Deliver; neither may call back
// into the locking public methods.
void KorFakeS3Transport::Answer(const Request& request, const kor_s3::HttpRequest& http,
                                kor_s3::HttpResponse& response) {
  const std::string body = http.body ? std::string(http.body, http.bodySize) : std::string();
  // A non-null body pointer of size zero is checked as well. A missing Content-MD5 fails like a
  // wrong one, since the empty header text never equals a digest.
  if (!body.empty() || http.body) {
    if (request.Header("content-md5") != Base64(Md5Raw(body))) return Error(response, 400, "BadDigest");
  }
  // "/b/x/y" gives bucket "b" and key "x/y"; both "/b" and "/b/" give an empty key, which marks a
  // bucket operation.
  const std::size_t slash = request.path.find('/', 1);
  const std::string bucket = request.path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  const std::string key = slash == std::string::npos ? "" : request.path.substr(slash + 1);
  const auto query = ParseQuery(request.query);
  const std::string& method = request.method;
  // Comes before the bucket lookup, which would answer 404 for a bucket that is yet to be created.
  if (key.empty() && method == "PUT") {
    if (buckets_.count(bucket)) return Error(response, 409, "BucketAlreadyOwnedByYou");
    buckets_[bucket];
    response.status = 200;
    return;
  }
  auto b = buckets_.find(bucket);
  if (b == buckets_.end()) return Error(response, 404, "NoSuchBucket");
  auto& objects = b->second;
  if (key.empty() && method == "DELETE") {
    if (!objects.empty()) return Error(response, 409, "BucketNotEmpty");
    buckets_.erase(b);
    response.status = 204;
    return;
  }
  // Has to precede the object listing, which accepts any GET on a bucket.
  if (key.empty() && method == "GET" && query.count("uploads")) {
    std::string xml = "<ListMultipartUploadsResult>";
    for (const auto& [id, upload] : uploads_)
      if (upload.bucket == bucket) xml += "<Upload><Key>" + Xml(upload.key) + "</Key><UploadId>" + id + "</UploadId></Upload>";
    response.status = 200;
    response.body = xml + "</ListMultipartUploadsResult>";
    return;
  }
  if (key.empty() && method == "GET") {
    const std::string prefix = query.count("prefix") ? query.at("prefix") : "";
    const std::string delimiter = query.count("delimiter") ? query.at("delimiter") : "";
    const int maxKeys = query.count("max-keys") ? std::stoi(query.at("max-keys")) : 1000;
    const std::string after = query.count("continuation-token") ? query.at("continuation-token") : "";
    std::string contents, prefixes, last;
    std::vector<std::string> seenPrefixes;
    int n = 0;
    bool truncated = false;
    // The token is the last key handled on the previous page, and upper_bound resumes just after
    // it. With keys a, b, c and max-keys 2, the first page holds a and b, meets c with n at 2 and
    // returns token b; the next page starts at c.
    for (auto it = after.empty() ? objects.begin() : objects.upper_bound(after); it != objects.end(); ++it) {
      if (it->first.compare(0, prefix.size(), prefix) != 0) continue;
      if (n == maxKeys) {
        truncated = true;
        break;
      }
      // The delimiter is searched for after the prefix. With prefix "a/" and delimiter "/", key
      // "a/b/c" is cut at 3 and rolled up into "a/b/". On a page, such a group counts once towards
      // max-keys however many keys it covers.
      const std::size_t cut = delimiter.empty() ? std::string::npos : it->first.find(delimiter, prefix.size());
      if (cut != std::string::npos) {
        const std::string common = it->first.substr(0, cut + delimiter.size());
        if (std::find(seenPrefixes.begin(), seenPrefixes.end(), common) == seenPrefixes.end()) {
          seenPrefixes.push_back(common);
          prefixes += "<CommonPrefixes><Prefix>" + Xml(common) + "</Prefix></CommonPrefixes>";
          ++n;
        }
      } else {
        contents += "<Contents><Key>" + Xml(it->first) + "</Key><Size>" + std::to_string(it->second.bytes.size()) +
                    "</Size><ETag>&quot;" + it->second.etag + "&quot;</ETag></Contents>";
        ++n;
      }
      last = it->first;
    }
    response.status = 200;
    response.body = "<ListBucketResult><IsTruncated>" + std::string(truncated ? "true" : "false") +
                    "</IsTruncated>" + (truncated ? "<NextContinuationToken>" + Xml(last) + "</NextContinuationToken>" : "") +
                    contents + prefixes + "</ListBucketResult>";
    return;
  }
  if (key.empty() && method == "POST" && query.count("delete")) {
    // Keys that do not exist are skipped silently, and the result lists no errors.
    for (const std::string& k : Between(body, "Key")) objects.erase(k);
    response.status = 200;
    response.body = "<DeleteResult></DeleteResult>";
    return;
  }
  if (method == "POST" && query.count("uploads")) {
    const std::string id = "upload-" + std::to_string(nextUpload_++);
    Upload upload{bucket, key, {}, {}};
    // Metadata arrives with the request that starts the upload, so it is kept here until
    // completion. The prefix is 11 characters long: "x-amz-meta-owner" is stored as "owner".
    for (const auto& [n, v] : request.headers)
      if (n.rfind("x-amz-meta-", 0) == 0) upload.metadata[n.substr(11)] = v;
    uploads_[id] = upload;
    response.status = 200;
    response.body = "<InitiateMultipartUploadResult><UploadId>" + id + "</UploadId></InitiateMultipartUploadResult>";
    return;
  }
  if (query.count("uploadId")) {
    auto u = uploads_.find(query.at("uploadId"));
    if (u == uploads_.end()) return Error(response, 404, "NoSuchUpload");
    if (method == "DELETE") {
      uploads_.erase(u);
      response.status = 204;
      return;
    }
    if (method == "PUT") {
      std::string part = body;
      const std::string source = request.Header("x-amz-copy-source");
      if (!source.empty()) {
        const std::string path = Decode(source);
        const std::size_t cut = path.find('/', 1);
        const Object& from = buckets_.at(path.substr(1, cut - 1)).at(path.substr(cut + 1));
        // Drops "bytes=" and reads both ends as inclusive: "bytes=0-4" copies 4 - 0 + 1 = 5 bytes.
        // A part copy must therefore carry a range header with both ends.
        const std::string range = request.Header("x-amz-copy-source-range").substr(6);
        const std::uint64_t first = std::stoull(range.substr(0, range.find('-')));
        const std::uint64_t last = std::stoull(range.substr(range.find('-') + 1));
        part = from.bytes.substr(first, last - first + 1);
      }
      // Sending a part number again replaces the earlier part.
      u->second.parts[std::stoi(query.at("partNumber"))] = part;
      response.status = 200;
      const std::string etag = "\"" + HexOf(Md5Raw(part)) + "\"";
      if (source.empty()) response.headers["etag"] = etag;
      else response.body = "<CopyPartResult><ETag>" + etag + "</ETag></CopyPartResult>";
      return;
    }
    // Complete: every listed part must be there; all but the last at least 5 MiB.
    const std::vector<std::string> numbers = Between(body, "PartNumber");
    std::string whole, md5s;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      auto p = u->second.parts.find(std::stoi(numbers[i]));
      if (p == u->second.parts.end()) return Error(response, 400, "InvalidPart");
      if (i + 1 < numbers.size() && p->second.size() < (5u << 20)) return Error(response, 400, "EntityTooSmall");
      whole += p->second;
      // The ETag hashes the raw part digests, not their hex: two parts give 32 bytes to hash and
      // the suffix "-2".
      md5s += Md5Raw(p->second);
    }
    Object object{whole, HexOf(Md5Raw(md5s)) + "-" + std::to_string(numbers.size()), u->second.metadata};
    objects[key] = object;
    // Erased only after the object has been built, because the metadata is read through u.
    uploads_.erase(u);
    response.status = 200;
    response.body = "<CompleteMultipartUploadResult><ETag>&quot;" + object.etag + "&quot;</ETag></CompleteMultipartUploadResult>";
    return;
  }
  if (method == "PUT") {
    const std::string source = request.Header("x-amz-copy-source");
    Object object;
    if (!source.empty()) {
      const std::string path = Decode(source);
      const std::size_t cut = path.find('/', 1);
      auto fb = buckets_.find(path.substr(1, cut - 1));
      if (fb == buckets_.end() || !fb->second.count(path.substr(cut + 1))) return Error(response, 404, "NoSuchKey");
      // The copy takes bytes, ETag and metadata from the source; x-amz-meta-* headers on the
      // request are not read here. Working on a copy also lets an object be copied onto itself.
      object = fb->second.at(path.substr(cut + 1));
      objects[key] = object;
      response.status = 200;
      response.body = "<CopyObjectResult><ETag>&quot;" + object.etag + "&quot;</ETag></CopyObjectResult>";
      return;
    }
    object.bytes = body;
    object.etag = HexOf(Md5Raw(body));
    for (const auto& [n, v] : request.headers)
      if (n.rfind("x-amz-meta-", 0) == 0) object.metadata[n.substr(11)] = v;
    objects[key] = object;
    response.status = 200;
    response.headers["etag"] = "\"" + object.etag + "\"";
    return;
  }
  auto o = objects.find(key);
  if (method == "DELETE") {
    // Deleting a key that does not exist gives 204 as well.
    if (o != objects.end()) objects.erase(o);
    response.status = 204;
    return;
  }
  if (o == objects.end()) return Error(response, 404, "NoSuchKey");
  const Object& object = o->second;
  const std::string ifMatch = request.Header("if-match");
  // The header is compared as text with the quoted ETag, so the quotes must be sent.
  if (!ifMatch.empty() && ifMatch != "\"" + object.etag + "\"") return Error(response, 412, "PreconditionFailed");
  response.headers["etag"] = "\"" + object.etag + "\"";
  response.headers["content-length"] = std::to_string(object.bytes.size());
  for (const auto& [n, v] : object.metadata) response.headers["x-amz-meta-" + n] = v;
  if (method == "HEAD") {
    response.status = 200;
    return;
  }
  const std::string range = request.Header("range");
  if (range.empty()) {
    response.status = 200;
    return Deliver(http, response, object.bytes);
  }
  const std::uint64_t first = std::stoull(range.substr(6, range.find('-') - 6));
  std::uint64_t last = std::stoull(range.substr(range.find('-') + 1));
  // Must come before the clamp: for an empty object size() - 1 would wrap around. With 10 bytes,
  // "bytes=8-20" is clamped to 8-9 and returns 2 bytes, while a start of 10 answers 416.
  if (first >= object.bytes.size()) return Error(response, 416, "InvalidRange");
  last = std::min<std::uint64_t>(last, object.bytes.size() - 1);
  response.status = 206;
  Deliver(http, response, object.bytes.substr(first, last - first + 1));
}
