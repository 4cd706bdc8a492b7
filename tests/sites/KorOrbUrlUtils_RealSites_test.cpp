// Local file access end to end, through the real vault sites: the file site, the large-file site
// (which offers no file access of its own) and the temporary cache site. Each case runs in a child
// process with "KorTemp" set to the test's folder, so that the sites' folders are the test's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "OrbStreamConsumer/KorOrbPLMAndVaultSiteManager.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorOrbUrl.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "sites/KorOrbTemporaryCacheFileVaultSite.h"
#include "tests/sites/FileSiteTestSupport.h"
#include "tests/support/KorChildProcess.h"
#include "tests/support/KorLogCapture.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

// Asks RetrieveFileAccess for a local path to a 70000-byte file and checks which file the answer
// names. A URL with file access of its own gives back the original path, one without is copied
// into the cache folder, and with no cache site registered the call fails. The fixture writes the
// file in the parent, so it is in place when the child starts. Environment and site registration
// are set up inside the child and end with it.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class RealSitesFileAccessTest : public ::testing::Test {
 protected:
  // temp_ is built from dir_, so dir_ must stay declared before it.
  RealSitesFileAccessTest() : temp_(sitetest::RealPath(dir_.Root())) {
    bytes_ = sitetest::Pattern(70000, 3);
    dir_.WriteFile("doc.bin", bytes_);
  }

  // Follows the cache site's own naming: with KorTemp at /t and user id 1000 the folder is
  // /t/KorOrbTemporaryCache-1000.
  std::string CacheFolder() const { return temp_ + "/KorOrbTemporaryCache-" + std::to_string(::geteuid()); }

  KorTestTempFolder dir_;
  std::string temp_;
  std::string bytes_;
};

TEST_F(RealSitesFileAccessTest, FileUrlGivesItsOwnPath) {
  KorExpectInChild([&] {
    KorApplyEnv({{"KorTemp", temp_}});
    KorChildFailures failures;
    int index = 0;
    // Registered although it must stay unused: getting the original path back shows that direct
    // access wins even when a copy would be possible.
    failures.Expect(KorOrbRegisterTemporaryCacheFileSite(index) == S_OK, "cache site registered");
    KorUnicodeString path;
    const HRESULT hr = KorOrbUrlUtils::RetrieveFileAccess(sitetest::UrlOf(temp_ + "/doc.bin"), path);
    failures.Expect(hr == S_OK, "S_OK");
    failures.Expect(path.ConvertToChar() == temp_ + "/doc.bin", "own path: " + path.ConvertToChar());
    return failures.Text();
  });
}

TEST_F(RealSitesFileAccessTest, UrlWithoutFileAccessIsCopiedIntoTheTemporaryCache) {
  KorExpectInChild([&] {
    KorApplyEnv({{"KorTemp", temp_}});
    KorChildFailures failures;
    int index = 0;
    failures.Expect(KorOrbRegisterTemporaryCacheFileSite(index) == S_OK, "cache site registered");
    const KorOrbUrl url = sitetest::UrlOf(temp_ + "/doc.bin", "FileLF");
    // Premise of the case: a URL with file access of its own would never reach the copying branch.
    failures.Expect(KorOrbUrlAndStreamManager().SupportFileAccess(url) != S_OK, "no file access of its own");
    KorUnicodeString path;
    failures.Expect(KorOrbUrlUtils::RetrieveFileAccess(url, path) == S_OK, "S_OK");
    const std::string copy = path.ConvertToChar();
    failures.Expect(copy.rfind(CacheFolder() + "/", 0) == 0, "a file of the cache folder: " + copy);
    failures.Expect(ReadAll(copy) == bytes_, "the same bytes");
    KorUnicodeString again;
    // Copies are not reused. A second request for the same URL gives another path, so callers must
    // keep the first one if they need it again.
    failures.Expect(KorOrbUrlUtils::RetrieveFileAccess(url, again) == S_OK && !(again == path), "a new copy");
    return failures.Text();
  });
}

// Uses the same FileLF URL as the case before, but leaves out the registration, so there is
// nowhere to put a copy.
TEST_F(RealSitesFileAccessTest, WithoutTheCacheSiteNothingIsCopied) {
  KorExpectInChild([&] {
    KorApplyEnv({{"KorTemp", temp_}});
    KorChildFailures failures;
    // A recognisable start value, which shows that a failed call does not write to its output.
    KorUnicodeString path("untouched");
    const HRESULT hr =
        KorOrbUrlUtils::RetrieveFileAccess(sitetest::UrlOf(temp_ + "/doc.bin", "FileLF"), path);
    failures.Expect(FAILED(hr), "a failure");
    failures.Expect(path.ConvertToChar() == "untouched", "path untouched");
    return failures.Text();
  });
}

}  // namespace
