// Prints the text of an error the library publishes, which comes from its shipped message catalog.
#include <cstdio>

#include "OrbStreamConsumer/OrbError.h"
#include "OrbUtils/KorOrbPublishError.h"

int main() {
  const HRESULT hr = KorOrbPublishError("ERR_UrlAndStreamManager.UrlReleaseFailed", E_FAIL, "check", 1);
  std::printf("%s\n", orb::Error::FromLastCall(hr, "").reason().c_str());
  return 0;
}
