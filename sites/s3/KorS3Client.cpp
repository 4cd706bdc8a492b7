/*
 * Speaks the S3 REST protocol over an exchangeable transport: operations describe their requests
 * as Calls, and Execute builds, signs, sends and retries them and turns the final answer into an
 * HRESULT. Build runs anew for each attempt, so each one carries a fresh date and signature. Where
 * an answer's XML matters, its root element must have the expected name, because a store can
 * report an error inside a 200 answer. Calls share one changing value, the clock offset learned
 * from the server's own date.
 */
#include "sites/s3/KorS3Client.h"

#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>

#include "platform/KorArk/KorArkHex.h"
#include "platform/KorArk/KorArkLog.h"
#include "sites/KorOrbMd5.h"
#include "sites/s3/KorS3Errors.h"
#include "sites/s3/KorS3Xml.h"

namespace kor_s3 {
namespace {

// Build sends this as the payload hash of a call without a body.
constexpr char kEmptyHash[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Content-MD5 wants the Base64 of the 16 raw digest bytes, not of their hexadecimal text.
std::string Base64Md5(const char* data, std::size_t size) {
  KorOrbMd5 md5;
  md5.Update(data, size);
  unsigned char digest[KorMD5::MD5_SIZE];
  md5.Final(digest);
  return KorArk::BytesToBase64(digest, sizeof digest);
}

// A size as the store writes it (Content-Length, a listing's <Size>): decimal digits only. False for
// anything else (missing, signed, spaced, past 64 bits), which must not pass for a size.
bool ParseSize(const std::string& text, std::uint64_t& size) {
  // from_chars into an unsigned type takes neither a sign nor leading spaces.
  const char* end = text.data() + text.size();
  // from_chars stops at the first character that is no digit, hence the test that it reached the
  // end: "12a" parses as 12 but stops at the "a" and is refused. Empty text and values past 64
  // bits come back with an error code.
  const std::from_chars_result parsed = std::from_chars(text.data(), end, size);
  return parsed.ec == std::errc() && parsed.ptr == end;
}

// ETags are kept bare inside the program, and the calls that send one put the quotes back. A weak
// tag such as W/"abc" does not begin with a quote and stays as it is.
std::string Unquote(std::string etag) {
  if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"') etag = etag.substr(1, etag.size() - 2);
  return etag;
}

// Working byte by byte suits UTF-8, since no byte of a multibyte character equals one of these
// five.
std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// The document's root element when it is `name`; null otherwise (an <Error> in a 200 answer included).
const XmlElement* Root(XmlElement& document, const std::string& body, const char* name) {
  // The pointer returned is the caller's own `document`, so it is valid just as long as that
  // variable.
  return ParseXml(body, document) && document.name == name ? &document : nullptr;
}

// Status 0 means that no HTTP answer came; this is worth repeating unless TLS failed, the transfer
// was aborted or the transport is unavailable. Of the answers, 429 and the 5xx are repeated except
// 501, which a repeat would not change. Any other status is repeated only for a code that names
// passing trouble, such as a 400 with RequestTimeout.
bool Retryable(const HttpResponse& response, const std::string& code) {
  if (response.status == 0)
    return response.error != TransportError::kTls && response.error != TransportError::kAborted &&
           response.error != TransportError::kUnavailable;
  if (response.status >= 500 || response.status == 429) return response.status != 501;
  return code == "SlowDown" || code == "RequestTimeout" || code == "InternalError";
}

// Seconds since the epoch of an HTTP date ("Fri, 24 May 2013 00:00:00 GMT"), or -1.
long long HttpDate(const std::string& text) {
  // The format ends before "GMT", which strptime leaves unread; timegm then takes the fields as
  // UTC whatever the local time zone is.
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S", &tm);
  return end ? static_cast<long long>(timegm(&tm)) : -1;
}

// Sleeps for a random time between 0 and a ceiling that doubles with each attempt up to the cap.
// With a base of 100 and a cap of 2000, attempts 0, 1 and 2 have ceilings of 100, 200 and 400, and
// attempt 5 has 3200, cut to 2000. A base or cap of 0 means no wait.
void Wait(const Config& config, int attempt) {
  // One generator for each thread needs no lock and keeps parallel requests from retrying in step.
  thread_local std::mt19937_64 random{std::random_device{}()};
  // The shift stops at 20, so a high attempt count cannot shift past the width of the type.
  long long ceiling = config.backoffBaseMs << std::min(attempt, 20);
  ceiling = std::min<long long>(ceiling, config.backoffCapMs);
  if (ceiling <= 0) return;
  std::uniform_int_distribution<long long> draw(0, ceiling);
  std::this_thread::sleep_for(std::chrono::milliseconds(draw(random)));
}

}  // namespace

std::string S3UrlText(const std::string& bucket, const std::string& key) { return "s3://" + bucket + "/" + key; }

// Head also applies this to the stored MD5, so after a successful Head `md5` is either empty or 32
// hexadecimal digits.
bool IsMd5Etag(const std::string& etag) {
  if (etag.size() != 32) return false;
  for (char c : etag) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

Client::Client(Config config, std::shared_ptr<Transport> transport)
    : config_(std::move(config)), transport_(std::move(transport)) {
  const std::size_t separator = config_.endpoint.find("://");
  scheme_ = config_.endpoint.substr(0, separator);
  host_ = config_.endpoint.substr(separator == std::string::npos ? 0 : separator + 3);
}

// The path, query and headers that are signed must be the ones sent, because the store computes
// the signature again from what it receives.
HttpRequest Client::Build(const Call& call) const {
  // For bucket "b", key "a/c" and host "h", path style addresses h/b/a/c and the other style
  // b.h/a/c. A call without a bucket goes to the plain host.
  const std::string host = config_.pathStyle || call.bucket.empty() ? host_ : call.bucket + "." + host_;
  std::string path = "/";
  // The slash after the bucket is added only when a key follows, so a call on the bucket itself
  // goes to "/b".
  if (config_.pathStyle && !call.bucket.empty()) path += UriEncode(call.bucket, false) + (call.key.empty() ? "" : "/");
  path += UriEncode(call.key, true);
  // Shifted by the learned offset, because the store refuses requests dated too far from its own
  // clock.
  const std::string date = AmzDate(std::time(nullptr) + offset_.load());
  SignRequest sign;
  sign.method = call.method;
  sign.canonicalUri = path;
  sign.query = call.query;
  sign.amzDate = date;
  sign.region = config_.region;
  // The signature does not cover a body's hash; the content-md5 header added below, which is
  // signed, ties the body to the request. What counts is the pointer, not the size: an empty body
  // with a non-null pointer takes this path too.
  sign.payloadHash = call.body ? "UNSIGNED-PAYLOAD" : kEmptyHash;
  sign.headers = call.headers;
  sign.headers.emplace_back("host", host);
  sign.headers.emplace_back("x-amz-date", date);
  sign.headers.emplace_back("x-amz-content-sha256", sign.payloadHash);
  if (call.body) sign.headers.emplace_back("content-md5", Base64Md5(call.body, call.bodySize));
  if (!config_.sessionToken.empty()) sign.headers.emplace_back("x-amz-security-token", config_.sessionToken);
  // The signature covers the headers collected so far, so one that must be signed has to be added
  // above this line.
  const Signature signature = SignV4(sign, {config_.accessKey, config_.secretKey});

  HttpRequest request;
  request.method = call.method;
  const std::string query = CanonicalQuery(call.query);
  request.url = scheme_ + "://" + host + path + (query.empty() ? "" : "?" + query);
  // `host` is signed but not listed again, since the request's URL already names it.
  for (const auto& header : sign.headers) {
    if (header.first != "host") request.headers.push_back(header);
  }
  request.headers.emplace_back("Authorization", signature.authorization);
  request.body = call.body ? call.body : nullptr;
  request.bodySize = call.bodySize;
  request.sink = call.sink;
  return request;
}

HRESULT Client::Execute(const Call& call, HttpResponse& response) const {
  std::string code, message;
  // One clock correction per call: a store that goes on refusing the date cannot keep the loop
  // running.
  bool skewFixed = false;
  for (int attempt = 0;; ++attempt) {
    // A retry delivers the body from its start, so the sink must drop what it holds. If it cannot,
    // the loop ends and the previous attempt's failure, still in `response`, is reported.
    if (attempt > 0 && call.sink && !call.sink->Reset()) break;
    transport_->Send(Build(call), response);
    if (response.status >= 200 && response.status < 300) return S_OK;
    ParseS3Error(response.body, code, message);
    if (response.status == 403 && code == "RequestTimeTooSkewed" && !skewFixed) {
      const long long server = HttpDate(response.headers.count("date") ? response.headers["date"] : "");
      if (server > 0) {
        // A server date of 10:20:00 against a local 10:00:00 stores 1200 seconds. Later calls on
        // this client use the offset too and need no correction of their own.
        offset_.store(static_cast<long>(server - std::time(nullptr)));
        skewFixed = true;
        // Cancels the loop's increment, so the corrected request goes out at once and does not
        // count against maxAttempts.
        --attempt;
        continue;
      }
    }
    // With maxAttempts 3, attempts 0, 1 and 2 are sent, with a wait after the first two only.
    if (attempt + 1 >= config_.maxAttempts || !Retryable(response, code)) break;
    Wait(config_, attempt);
  }
  const HRESULT hr = response.status == 0 ? MapTransportError(response.error) : MapS3Error(response.status, code);
  // Operations for which some failures are ordinary clear this flag and call Log themselves once
  // they have looked at the code.
  if (call.logFailure) Log(call, response, hr);
  return hr;
}

void Client::Log(const Call& call, const HttpResponse& response, HRESULT hr) const {
  std::string code, message;
  ParseS3Error(response.body, code, message);
  // "0x", eight digits and the closing NUL take 11 of these bytes.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(hr));
  std::string text = std::string("S3 ") + call.what + " " + S3UrlText(call.bucket, call.key) + " failed: ";
  if (response.status == 0) {
    text += "no answer from " + config_.endpoint + " (" + response.errorText + ")";
  } else {
    text += "HTTP " + std::to_string(response.status) + (code.empty() ? "" : " " + code);
  }
  KorArk::LogError(1, "KorOrbS3VaultSite", __LINE__, "ORB_S3", text + " [" + hex + "]");
}

HRESULT Client::Head(const std::string& bucket, const std::string& key, ObjectInfo& info) const {
  Call call{"HEAD", "HEAD", bucket, key};
  call.logFailure = false;  // a missing object is an ordinary answer
  HttpResponse response;
  // The answer to a HEAD has no body, so there is no S3 error code to read and the result rests on
  // the HTTP status.
  const HRESULT hr = Execute(call, response);
  if (FAILED(hr)) {
    if (hr != kNotFound && hr != kNoBucket) Log(call, response, hr);
    return hr;
  }
  info = ObjectInfo{};
  // Reads stop at this size: an answer without a readable one would make the object read as empty.
  if (!ParseSize(response.headers["content-length"], info.size)) {
    Log(call, response, E_FAIL);
    return E_FAIL;
  }
  info.etag = Unquote(response.headers["etag"]);
  const std::string md5 = response.headers["x-amz-meta-md5"];
  // Metadata is free text set by whoever stored the object, so it is taken only when it has the
  // form of an MD5; otherwise `md5` stays empty.
  if (IsMd5Etag(md5)) info.md5 = md5;
  return S_OK;
}

namespace {
// Writes into a caller's buffer, never past its end.
class BufferSink final : public BodySink {
 public:
  BufferSink(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}
  bool Write(const char* data, std::size_t size) override {
    // Compares with the room left rather than adding the sizes, which might overflow; used_ never
    // passes capacity_, so the subtraction cannot wrap. A chunk that does not fit is refused
    // whole, as when a store sends more than the range asked for.
    if (size > capacity_ - used_) return false;
    std::memcpy(buffer_ + used_, data, size);
    used_ += size;
    return true;
  }
  // The next attempt overwrites the buffer from its start, and Used() counts only that attempt's
  // bytes.
  bool Reset() override {
    used_ = 0;
    return true;
  }
  std::size_t Used() const { return used_; }

 private:
  char* buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};
}  // namespace

HRESULT Client::GetRange(const std::string& bucket, const std::string& key, std::uint64_t offset,
                         std::size_t count, const std::string& etag, char* buffer, std::size_t& got) const {
  got = 0;
  // An empty range cannot be written in the header: its last byte would come before its first.
  if (count == 0) return S_OK;
  BufferSink sink(buffer, count);
  Call call{"GET", "GET", bucket, key};
  // Both ends of an HTTP range are included: offset 100 and count 50 give "bytes=100-149".
  call.headers.emplace_back("range", "bytes=" + std::to_string(offset) + "-" + std::to_string(offset + count - 1));
  if (!etag.empty()) call.headers.emplace_back("if-match", "\"" + etag + "\"");
  call.sink = &sink;
  call.logFailure = false;
  HttpResponse response;
  const HRESULT hr = Execute(call, response);
  // Must come before the FAILED test, since Execute returns an error code for a 416. The caller
  // sees S_OK with `got` 0, which marks the end of the object.
  if (response.status == 416) return S_OK;  // past the end
  if (FAILED(hr)) {
    Log(call, response, hr);
    return hr;
  }
  // At offset 0 a full answer is acceptable, because its bytes begin where the range does; at any
  // other offset they would be the wrong ones.
  if (response.status != 206 && offset != 0) return E_FAIL;  // a store that ignored the range
  // Less than `count` when the range reaches past the object's last byte.
  got = sink.Used();
  return S_OK;
}

// Streams the whole object into the sink. A retry calls the sink's Reset, so a sink that cannot
// take back what it has passed on must return false there, which ends the retries.
HRESULT Client::Get(const std::string& bucket, const std::string& key, const std::string& etag,
                    BodySink& sink) const {
  Call call{"GET", "GET", bucket, key};
  if (!etag.empty()) call.headers.emplace_back("if-match", "\"" + etag + "\"");
  call.sink = &sink;
  HttpResponse response;
  return Execute(call, response);
}

namespace {
void AddMetadata(HeaderList& headers, const Metadata& metadata) {
  for (const auto& [name, value] : metadata) headers.emplace_back("x-amz-meta-" + name, value);
}
}  // namespace

HRESULT Client::Put(const std::string& bucket, const std::string& key, const char* data, std::size_t size,
                    const Metadata& metadata, std::string& etag) const {
  // Build takes a null body for "no body", so an empty object needs an address to point at; with
  // size 0 the byte itself is not part of the content.
  static const char kNothing = 0;
  Call call{"PUT", "PUT", bucket, key};
  call.body = data ? data : &kNothing;
  call.bodySize = size;
  AddMetadata(call.headers, metadata);
  HttpResponse response;
  const HRESULT hr = Execute(call, response);
  if (SUCCEEDED(hr)) etag = Unquote(response.headers["etag"]);
  return hr;
}

HRESULT Client::CreateMultipart(const std::string& bucket, const std::string& key, const Metadata& metadata,
                                std::string& uploadId) const {
  Call call{"CreateMultipartUpload", "POST", bucket, key, {{"uploads", ""}}};
  // The metadata goes with the request that starts the upload; the part and completion requests
  // carry none.
  AddMetadata(call.headers, metadata);
  HttpResponse response;
  HRESULT hr = Execute(call, response);
  if (FAILED(hr)) return hr;
  XmlElement document;
  uploadId = ChildText(Root(document, response.body, "InitiateMultipartUploadResult"), "UploadId");
  // Without an id no part could be sent and the upload could not be aborted, so a success without
  // one counts as a failure.
  return uploadId.empty() ? E_FAIL : S_OK;
}

HRESULT Client::UploadPart(const std::string& bucket, const std::string& key, const std::string& uploadId,
                           int number, const char* data, std::size_t size, std::string& etag) const {
  // An empty part needs a non-null body pointer for the same reason as in Put.
  static const char kNothing = 0;
  Call call{"UploadPart", "PUT", bucket, key, {{"partNumber", std::to_string(number)}, {"uploadId", uploadId}}};
  call.body = data ? data : &kNothing;
  call.bodySize = size;
  HttpResponse response;
  const HRESULT hr = Execute(call, response);
  // The caller must keep this with the part's number, as Complete lists both for each part.
  if (SUCCEEDED(hr)) etag = Unquote(response.headers["etag"]);
  return hr;
}

HRESULT Client::UploadPartCopy(const std::string& bucket, const std::string& key, const std::string& uploadId,
                               int number, const std::string& sourceBucket, const std::string& sourceKey,
                               const std::string& sourceEtag, std::uint64_t first, std::uint64_t last,
                               std::string& etag) const {
  Call call{"UploadPartCopy", "PUT", bucket, key, {{"partNumber", std::to_string(number)}, {"uploadId", uploadId}}};
  call.headers.emplace_back("x-amz-copy-source", "/" + UriEncode(sourceBucket, false) + "/" + UriEncode(sourceKey, true));
  // `first` and `last` are both included: 0 and 8388607 copy 8388608 bytes.
  call.headers.emplace_back("x-amz-copy-source-range", "bytes=" + std::to_string(first) + "-" + std::to_string(last));
  // Makes the copy fail if the source was replaced after its ETag was read, so one upload cannot
  // mix parts of two contents.
  if (!sourceEtag.empty()) call.headers.emplace_back("x-amz-copy-source-if-match", "\"" + sourceEtag + "\"");
  HttpResponse response;
  HRESULT hr = Execute(call, response);
  if (FAILED(hr)) return hr;
  XmlElement document;
  const auto* root = Root(document, response.body, "CopyPartResult");
  // Unlike UploadPart, a copied part reports its ETag in the XML body and not in a header.
  etag = Unquote(ChildText(root, "ETag"));
  return root ? S_OK : E_FAIL;
}

HRESULT Client::Complete(const std::string& bucket, const std::string& key, const std::string& uploadId,
                         const std::vector<CompletedPart>& parts, std::string& etag) const {
  std::string body = "<CompleteMultipartUpload>";
  // Parts are written in the order given. S3 wants ascending part numbers, so the caller must pass
  // them sorted.
  for (const CompletedPart& part : parts)
    body += "<Part><PartNumber>" + std::to_string(part.number) + "</PartNumber><ETag>\"" + XmlEscape(part.etag) +
            "\"</ETag></Part>";
  body += "</CompleteMultipartUpload>";
  Call call{"CompleteMultipartUpload", "POST", bucket, key, {{"uploadId", uploadId}}};
  // Points into `body`, which must stay alive and unchanged until Execute has made its last
  // attempt.
  call.body = body.data();
  call.bodySize = body.size();
  HttpResponse response;
  HRESULT hr = Execute(call, response);
  if (FAILED(hr)) return hr;
  XmlElement document;
  const auto* root = Root(document, response.body, "CompleteMultipartUploadResult");
  if (!root) {  // a 200 answer holding an <Error>
    std::string code, message;
    ParseS3Error(response.body, code, message);
    // The code is mapped with 500 because the answer's own status, 200, does not describe a
    // failure. Execute saw a success and logged nothing, hence the Log call that follows.
    hr = code.empty() ? E_FAIL : MapS3Error(500, code);
    Log(call, response, hr);
    return hr;
  }
  etag = Unquote(ChildText(root, "ETag"));
  return S_OK;
}

HRESULT Client::Abort(const std::string& bucket, const std::string& key, const std::string& uploadId) const {
  Call call{"AbortMultipartUpload", "DELETE", bucket, key, {{"uploadId", uploadId}}};
  HttpResponse response;
  const HRESULT hr = Execute(call, response);
  // An upload the store does not know is already gone, so aborting twice gives S_OK.
  return hr == kNotFound ? S_OK : hr;
}

HRESULT Client::Copy(const std::string& sourceBucket, const std::string& sourceKey, const std::string& bucket,
                     const std::string& key, std::string& etag) const {
  Call call{"CopyObject", "PUT", bucket, key};
  call.headers.emplace_back("x-amz-copy-source", "/" + UriEncode(sourceBucket, false) + "/" + UriEncode(sourceKey, true));
  // COPY makes the new object keep the source's metadata, the stored MD5 included.
  call.headers.emplace_back("x-amz-metadata-directive", "COPY");
  HttpResponse response;
  HRESULT hr = Execute(call, response);
  if (FAILED(hr)) return hr;
  XmlElement document;
  const auto* root = Root(document, response.body, "CopyObjectResult");
  // A 200 answer without the expected root does not prove that a copy was made, so it fails and
  // leaves `etag` alone.
  if (!root) {
    hr = E_FAIL;
    Log(call, response, hr);
    return hr;
  }
  etag = Unquote(ChildText(root, "ETag"));
  return S_OK;
}

HRESULT Client::Delete(const std::string& bucket, const std::string& key) const {
  Call call{"DELETE", "DELETE", bucket, key};
  HttpResponse response;
  return Execute(call, response);
}

HRESULT Client::DeleteMany(const std::string& bucket, const std::vector<std::string>& keys,
                           std::vector<std::string>& failed) const {
  HRESULT result = S_OK;
  // S3 takes at most 1000 keys in one request: 2500 keys go out as 1000, 1000 and 500. An empty
  // list sends nothing and gives S_OK.
  for (std::size_t start = 0; start < keys.size(); start += 1000) {
    const std::size_t end = std::min(keys.size(), start + 1000);
    // Quiet has the store list only the keys it could not delete, so the answer is read for Error
    // elements alone.
    std::string body = "<Delete><Quiet>true</Quiet>";
    for (std::size_t i = start; i < end; ++i) body += "<Object><Key>" + XmlEscape(keys[i]) + "</Key></Object>";
    body += "</Delete>";
    Call call{"DeleteObjects", "POST", bucket, "", {{"delete", ""}}};
    call.body = body.data();
    call.bodySize = body.size();
    // Reports every key of the batch as failed. The loop still goes on to the next batch, so
    // `failed` collects over all of them while `result` holds the latest failure.
    const auto failBatch = [&](HRESULT hr) {
      failed.insert(failed.end(), keys.begin() + static_cast<long>(start),
                    keys.begin() + static_cast<long>(end));
      result = hr;
    };
    HttpResponse response;
    const HRESULT hr = Execute(call, response);
    if (FAILED(hr)) {
      failBatch(hr);
      continue;
    }
    XmlElement document;
    const auto* root = Root(document, response.body, "DeleteResult");
    if (!root) {
      // An empty answer reports no failure. Any other answer that is no DeleteResult (an <Error> in a
      // 200 answer, text that is not XML) does not say which keys went: the whole batch failed.
      if (response.body.find_first_not_of(" \t\r\n") == std::string::npos) continue;
      std::string code, message;
      ParseS3Error(response.body, code, message);
      failBatch(code.empty() ? E_FAIL : MapS3Error(500, code));
      continue;
    }
    for (const XmlElement& e : root->Children("Error")) {
      failed.push_back(ChildText(&e, "Key"));
      // An Error element carries a code but no HTTP status, so 500 is passed to have it mapped as
      // a failure.
      result = MapS3Error(500, ChildText(&e, "Code"));
    }
  }
  return result;
}

HRESULT Client::List(const std::string& bucket, const std::string& prefix, const std::string& delimiter,
                     const std::string& token, int maxKeys, ListPage& page) const {
  Call call{"ListObjectsV2", "GET", bucket, "", {{"list-type", "2"}, {"max-keys", std::to_string(maxKeys)}}};
  if (!prefix.empty()) call.query.emplace_back("prefix", prefix);
  if (!delimiter.empty()) call.query.emplace_back("delimiter", delimiter);
  if (!token.empty()) call.query.emplace_back("continuation-token", token);
  HttpResponse response;
  HRESULT hr = Execute(call, response);
  if (FAILED(hr)) return hr;
  XmlElement document;
  const auto* root = Root(document, response.body, "ListBucketResult");
  if (!root) return E_FAIL;
  // The page is replaced only once the answer has proved to be a listing. An entry with an
  // unreadable size then ends the call with the page partly filled.
  page = ListPage{};
  for (const XmlElement& c : root->Children("Contents")) {
    ListEntry entry;
    entry.key = ChildText(&c, "Key");
    entry.etag = Unquote(ChildText(&c, "ETag"));
    if (!ParseSize(ChildText(&c, "Size"), entry.size)) return E_FAIL;
    page.objects.push_back(std::move(entry));
  }
  for (const XmlElement& p : root->Children("CommonPrefixes"))
    page.prefixes.push_back(ChildText(&p, "Prefix"));
  // On the last page nextToken stays empty, which is how ListAll knows where to stop.
  if (ChildText(root, "IsTruncated") == "true") {
    page.nextToken = ChildText(root, "NextContinuationToken");
    if (page.nextToken.empty()) return E_FAIL;  // truncated with no way on
  }
  return S_OK;
}

// Fetches the pages one after another, since each token comes from the page before: 2300 keys take
// at least three requests. Entries are appended to `out`, which keeps the pages already read when
// a later one fails.
HRESULT Client::ListAll(const std::string& bucket, const std::string& prefix, std::vector<ListEntry>& out) const {
  std::string token;
  do {
    ListPage page;
    // The empty delimiter turns off grouping, so keys at every depth below the prefix come back as
    // objects.
    const HRESULT hr = List(bucket, prefix, "", token, 1000, page);
    if (FAILED(hr)) return hr;
    out.insert(out.end(), page.objects.begin(), page.objects.end());
    token = page.nextToken;
  } while (!token.empty());
  return S_OK;
}

HRESULT Client::ListUploads(const std::string& bucket, const std::string& prefix,
                            std::vector<std::pair<std::string, std::string>>& out) const {
  Call call{"ListMultipartUploads", "GET", bucket, "", {{"uploads", ""}}};
  if (!prefix.empty()) call.query.emplace_back("prefix", prefix);
  HttpResponse response;
  HRESULT hr = Execute(call, response);
  if (FAILED(hr)) return hr;
  XmlElement document;
  const auto* root = Root(document, response.body, "ListMultipartUploadsResult");
  if (!root) return E_FAIL;
  // Each pair holds the key and the upload id, which together with the bucket are what Abort
  // needs.
  for (const XmlElement& u : root->Children("Upload"))
    out.emplace_back(ChildText(&u, "Key"), ChildText(&u, "UploadId"));
  return S_OK;
}

HRESULT Client::CreateBucket(const std::string& bucket) const {
  Call call{"CreateBucket", "PUT", bucket, ""};
  // Declared outside the `if` because call.body points into it until Execute returns.
  std::string body;
  // us-east-1 is the default of S3 and is not accepted as a LocationConstraint, so for that region
  // the request has no body.
  if (config_.region != "us-east-1") {
    body = "<CreateBucketConfiguration><LocationConstraint>" + XmlEscape(config_.region) +
           "</LocationConstraint></CreateBucketConfiguration>";
    call.body = body.data();
    call.bodySize = body.size();
  }
  call.logFailure = false;
  HttpResponse response;
  const HRESULT hr = Execute(call, response);
  std::string code, message;
  ParseS3Error(response.body, code, message);
  // A bucket the caller already owns counts as created, so the call can be repeated. Logging waits
  // until this case has been ruled out.
  if (response.status == 409 && code == "BucketAlreadyOwnedByYou") return S_OK;
  if (FAILED(hr)) Log(call, response, hr);
  return hr;
}

// S3 refuses to delete a bucket that still holds objects, so the caller must empty it first.
HRESULT Client::DeleteBucket(const std::string& bucket) const {
  Call call{"DeleteBucket", "DELETE", bucket, ""};
  HttpResponse response;
  return Execute(call, response);
}

}  // namespace kor_s3
