// How S3 answers become result codes. The mapping (HTTP status, S3 error code) -> HRESULT:
//   404 NoSuchKey, NoSuchUpload -> 0x80070002 (not found)     404 NoSuchBucket -> 0x80070003
//   403, 401 (AccessDenied, SignatureDoesNotMatch, ...) -> E_ACCESSDENIED
//   409 BucketNotEmpty -> 0x80070091    other 409 -> 0x800700B7 (already exists / conflict)
//   412 PreconditionFailed (the object changed) -> 0x800703EE
//   400 BadDigest -> 0x80070017 (data error)    other 400, 411, 416 -> E_INVALIDARG
//   501 NotImplemented -> E_NOTIMPL    503, SlowDown -> 0x800700AA (busy)    other 5xx -> E_FAIL
//   no answer: refused -> 0x800704C9, timed out -> 0x800705B4, reset -> 0x80070040, TLS -> 0x80090325,
//   no transport (libcurl cannot be loaded) -> 0x8007007E
#pragma once

#include <string>

#include "platform/sysbase0/KorResult.h"
#include "sites/s3/KorS3Http.h"

namespace kor_s3 {

constexpr HRESULT kNotFound = KorHResultFromWin32(2);
constexpr HRESULT kNoBucket = KorHResultFromWin32(3);
constexpr HRESULT kBadDigest = KorHResultFromWin32(23);
constexpr HRESULT kNotEmpty = KorHResultFromWin32(145);
constexpr HRESULT kBusy = KorHResultFromWin32(170);
constexpr HRESULT kConflict = KorHResultFromWin32(183);
constexpr HRESULT kChanged = KorHResultFromWin32(1006);
constexpr HRESULT kRefused = KorHResultFromWin32(1225);
constexpr HRESULT kTimedOut = KorHResultFromWin32(1460);
constexpr HRESULT kReset = KorHResultFromWin32(64);
constexpr HRESULT kTlsFailure = static_cast<HRESULT>(0x80090325u);
constexpr HRESULT kNoTransport = KorHResultFromWin32(126);  // ERROR_MOD_NOT_FOUND

HRESULT MapS3Error(long status, const std::string& code);
HRESULT MapTransportError(TransportError error);

// The <Code> and <Message> of an S3 error body (empty when the body holds none).
void ParseS3Error(const std::string& body, std::string& code, std::string& message);

}  // namespace kor_s3
