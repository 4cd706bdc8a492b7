// The one way the simple entry point calls the library: the thread's last error is cleared first, so
// that a failure is reported with the error the call itself published (orb::Error::FromLastCall).
// Internal to the library: not installed, not exported.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "OrbCoreSession/KorOrbPLMAndVaultSiteSessionManager.h"
#include "OrbStreamConsumer/OrbError.h"
#include "OrbStreamConsumer/OrbLocation.h"
#include "OrbStreamConsumer/OrbResult.h"
#include "platform/sysbase0/KorError.h"

namespace orb::calls {

// Runs `call` (answering an HRESULT) and answers its code; a failure is turned into `failure`.
template <class Call>
HRESULT Run(const std::string& subject, Call&& call, std::optional<Error>& failure) {
  // The registry is made first, so that what its start-up publishes is not taken for the call's error.
  [[maybe_unused]] static const bool started =
      KorOrbPLMAndVaultSiteSessionManager::GetSessionManager() != nullptr;
  KorError::ClearLastError();
  const HRESULT hr = std::forward<Call>(call)();
  if (FAILED(hr)) failure = Error::FromLastCall(hr, subject);
  return hr;
}

// The same as a Result<void>.
template <class Call>
Result<void> Check(const std::string& subject, Call&& call) {
  std::optional<Error> failure;
  Run(subject, std::forward<Call>(call), failure);
  if (failure) return std::move(*failure);
  return {};
}

}  // namespace orb::calls
