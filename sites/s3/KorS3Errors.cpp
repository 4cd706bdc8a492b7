/*
 * Turns what went wrong with an S3 request into an HRESULT. ParseS3Error pulls the S3 code out of
 * an error body, MapS3Error weighs that code together with the HTTP status, and MapTransportError
 * covers the requests that got no answer at all.
 */
#include "sites/s3/KorS3Errors.h"

#include "sites/s3/KorS3Xml.h"

namespace kor_s3 {

HRESULT MapS3Error(long status, const std::string& code) {
  if (status == 404) return code == "NoSuchBucket" ? kNoBucket : kNotFound;
  if (status == 401 || status == 403) return E_ACCESSDENIED;
  if (status == 409) return code == "BucketNotEmpty" ? kNotEmpty : kConflict;
  if (status == 412) return kChanged;
  // Must come before the general 4xx test, which would turn a 400 with this code into
  // E_INVALIDARG.
  if (code == "BadDigest") return kBadDigest;
  if (code == "SlowDown" || status == 503) return kBusy;
  if (status == 501) return E_NOTIMPL;
  if (status >= 400 && status < 500) return E_INVALIDARG;
  return E_FAIL;
}

HRESULT MapTransportError(TransportError error) {
  switch (error) {
    case TransportError::kNone:
      return S_OK;
    case TransportError::kConnect:
      return kRefused;
    case TransportError::kTimeout:
      return kTimedOut;
    case TransportError::kReset:
      return kReset;
    case TransportError::kTls:
      return kTlsFailure;
    case TransportError::kAborted:
      return E_ABORT;
    case TransportError::kUnavailable:
      return kNoTransport;
    case TransportError::kOther:
      break;
  }
  return E_FAIL;
}

void ParseS3Error(const std::string& body, std::string& code, std::string& message) {
  // Cleared first, so a body that is not an Error document leaves no text from an earlier call.
  code.clear();
  message.clear();
  XmlElement root;
  if (!ParseXml(body, root) || root.name != "Error") return;
  code = ChildText(&root, "Code");
  message = ChildText(&root, "Message");
}

}  // namespace kor_s3
