#include "OrbStreamConsumer/OrbStreamInfo.h"

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbStreamConsumer/OrbCalls.h"
#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbStreamSizes.h"
#include "platform/KorArk/KorArkArray.h"

namespace orb {

namespace {

// GetSizeOfStreams answers E_FAIL for a stream it could not measure, whatever the site's reason; the
// site's QueryUrl names it: the not-found code for a missing stream, the site's code for another failure
// (a folder, for a file site). E_FAIL stays when the stream is there.
Error SizeFailure(const KorOrbUrl& url, const std::string& subject, const Error& failure) {
  if (failure.code() != E_FAIL) return failure;
  std::optional<Error> queried;
  const HRESULT hr = calls::Run(
      subject, [&] { return KorOrbUrlAndStreamManager().QueryUrl(url, nullptr); }, queried);
  if (queried) return *queried;
  return hr == S_FALSE ? Error(KorHResultFromWin32(2), subject) : failure;
}

}  // namespace

Result<bool> Exists(const Location& where) {
  Result<KorOrbUrl> url = where.ToUrl();
  if (!url) return url.error();
  std::optional<Error> failure;
  const HRESULT hr = calls::Run(
      where.text(), [&] { return KorOrbUrlAndStreamManager().QueryUrl(*url, nullptr); }, failure);
  if (failure) return std::move(*failure);
  return hr == S_OK;
}

Result<std::uint64_t> Size(const Location& where) {
  Result<KorOrbUrl> url = where.ToUrl();
  if (!url) return url.error();
  const KorArkArray<KorOrbUrl> urls{*url};
  KorOrbStreamSizes sizes;
  std::int64_t bytes = 0;
  Result<void> measured = calls::Check(where.text(), [&] {
    const HRESULT hr = KorOrbUrlAndStreamManager().GetSizeOfStreams(urls, sizes, nullptr);
    return FAILED(hr) ? hr : sizes.GetStreamSizeByte(*url, bytes, nullptr);
  });
  if (!measured) return SizeFailure(*url, where.text(), measured.error());
  if (bytes < 0) return Error(E_UNEXPECTED, where.text(), "the vault site gave a negative size");
  return static_cast<std::uint64_t>(bytes);
}

Result<std::string> Md5Hex(const Location& where) {
  Result<KorOrbUrl> url = where.ToUrl();
  if (!url) return url.error();
  KorMD5 digest;
  Result<void> computed =
      calls::Check(where.text(), [&] { return KorOrbUrlAndStreamManager().GetStreamMD5(*url, digest); });
  if (!computed) return computed.error();
  if (digest.IsEqual(KorMD5::DEFAULT_KorMD5)) {
    return Error(E_NOTIMPL, where.text(), "the vault site gives no MD5 digest of this stream");
  }
  char hex[33];
  if (FAILED(digest.ConvertToHexaString(hex, sizeof hex))) return Error(E_UNEXPECTED, where.text());
  return std::string(hex, 32);
}

}  // namespace orb
