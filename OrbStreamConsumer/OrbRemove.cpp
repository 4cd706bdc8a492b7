/*
 * Resolves a location to a URL and has the facade release it without a transaction.
 */
#include "OrbStreamConsumer/OrbRemove.h"

#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbStreamConsumer/OrbCalls.h"

namespace orb {

Result<bool> Remove(const Location& where) {
  Result<KorOrbUrl> url = where.ToUrl();
  if (!url) return url.error();
  std::optional<Error> failure;
  const HRESULT hr = calls::Run(
      where.text(), [&] { return KorOrbUrlAndStreamManager().ReleaseURL(*url, nullptr); }, failure);
  if (failure) return std::move(*failure);
  // S_FALSE is a success code, so it passes the failure check and becomes false.
  return hr == S_OK;
}

}  // namespace orb
