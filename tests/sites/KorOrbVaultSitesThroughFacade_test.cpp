// The vault sites reached the way applications reach them: through the registry and the URL and stream
// facade. Each case runs in a child process with "KorTemp" set to the test's folder, so that the
// registry made there (and the large-file site's working folder) belong to the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "OrbCoreSession/KorOrbPLMAndVaultSiteSessionManager.h"
#include "OrbStreamConsumer/KorOrbPLMAndVaultSiteManager.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorMD5.h"
#include "ProtectedInterfaces/KorOrbStreamDownloadError.h"
#include "platform/sysbase0/KorUuid.h"
#include "tests/sites/FileSiteTestSupport.h"
#include "tests/support/KorChildProcess.h"
#include "tests/support/KorLogCapture.h"

namespace {

using sitetest::Exists;
using sitetest::UrlOf;

class FacadeTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = sitetest::RealPath(dir_.Root()); }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  // Runs `check` in a child whose KorTemp is the test's folder and where the remote fetch site is off.
  void InChild(const std::function<std::string(KorChildFailures&)>& check) {
    KorExpectInChild([&] {
      KorApplyEnv({{"KorTemp", root_}, {"NO_RUX_PAVO", std::string("1")}});
      KorChildFailures failures;
      std::string extra = check(failures);
      return failures.Text() + extra;
    });
  }

  KorTestTempFolder dir_;
  std::string root_;
};

TEST_F(FacadeTest, BuiltInSitesRegisterWithoutALogLine) {
  InChild([&](KorChildFailures& f) {
    KorLogCapture log;
    auto* registry = KorOrbPLMAndVaultSiteSessionManager::GetSessionManager();
    f.Expect(registry->FileVaultSiteIndex() == 1, "File registered");
    f.Expect(registry->FileNoCacheVaultSiteIndex() == 2, "FileNoCache registered");
    f.Expect(registry->LargeFileVaultSiteIndex() == 3, "FileLF registered");
    f.Expect(log.Records().empty(), "no log line, got " + std::to_string(log.Records().size()));
    struct stat info;
    f.Expect(::stat((root_ + "/LargeFileWorkingDir").c_str(), &info) == 0, "working folder made");
    return std::string();
  });
}

TEST_F(FacadeTest, StreamCopiesHonourMissingSourcesAndCopiesOntoThemselves) {
  dir_.WriteFile("a.bin", sitetest::Pattern(700001, 5));
  InChild([&](KorChildFailures& f) {
    KorOrbUrlAndStreamManager streams;
    const KorOrbUrl source = UrlOf(Path("a.bin"));
    const KorOrbUrl noCache = UrlOf(Path("b.bin"), "FileNoCache");
    f.Expect(streams.CopyUrlToUrl(source, noCache, nullptr, 0) == S_OK, "copy into a FileNoCache URL");
    f.Expect(dir_.ReadFile("b.bin") == dir_.ReadFile("a.bin"), "same bytes");
    f.Expect(FAILED(streams.CopyUrlToUrl(UrlOf(Path("none")), UrlOf(Path("c.bin")), nullptr, 1)),
             "missing source");
    f.Expect(!Exists(Path("c.bin")), "no target made for a missing source");
    f.Expect(streams.CopyUrlToUrl(source, source, nullptr, 1) == S_OK, "onto itself");
    f.Expect(dir_.ReadFile("a.bin") == sitetest::Pattern(700001, 5), "source untouched");
    KorMD5 a, b;
    f.Expect(
        streams.GetStreamMD5(source, a) == S_OK && streams.GetStreamMD5(noCache, b) == S_OK && a.IsEqual(b),
        "digests through the facade agree");
    return std::string();
  });
}

TEST_F(FacadeTest, MassiveCopyMovesEveryOtherItemWhenSomeFail) {
  dir_.WriteFile("x", "X");
  dir_.WriteFile("y", "Y");
  dir_.WriteFile("file", "a file, not a folder");
  InChild([&](KorChildFailures& f) {
    KorArkArray<KorOrbUrl> sources{UrlOf(Path("x")), UrlOf(Path("missing")), UrlOf(Path("y")),
                                   UrlOf(Path("x"))};
    KorArkArray<KorOrbUrl> targets{UrlOf(Path("out/x")), UrlOf(Path("out/m")), UrlOf(Path("out/deeper/y")),
                                   UrlOf(Path("file/x"))};
    KorOrbUrlAndStreamManager streams;
    const HRESULT hr = streams.CopyUrlsToUrls(sources, targets, nullptr);
    f.Expect(hr == static_cast<HRESULT>(0x80070003u), "the last failure: " + std::to_string(hr));
    f.Expect(dir_.ReadFile("out/x") == "X" && dir_.ReadFile("out/deeper/y") == "Y", "the others copied");
    f.Expect(!Exists(Path("out/m")), "nothing made for the missing source");

    auto future = streams.DownloadUrlsAsyncV2(sources, targets, KorUuid::Generate(), false, nullptr);
    const auto& result = future.GetResult();
    f.Expect(result.IsSuccess() && result.GetValue().Size() == 2, "two failed items reported");
    if (result.IsSuccess() && result.GetValue().Size() == 2) {
      f.Expect(result.GetValue()[0].url == sources[1] && result.GetValue()[1].url == sources[3],
               "the failed items' sources, in order");
    }
    return std::string();
  });
}

TEST_F(FacadeTest, HardLinkUrlsLandTheStreamInTheWorkingFolder) {
  dir_.WriteFile("big.bin", sitetest::Pattern(123456, 9));
  InChild([&](KorChildFailures& f) {
    KorOrbUrlAndStreamManager streams;
    const KorOrbUrl source = UrlOf(Path("big.bin"), "FileLF");
    f.Expect(streams.SupportLargeFile(source) == S_OK, "the large-file site takes FileLF URLs");
    KorOrbUrl created;
    const HRESULT hr =
        streams.CreateHardLinkW(source, KorOrbUrl(KorUnicodeString("pel://h/v/doc/big.bin")), created);
    f.Expect(hr == S_OK, "CreateHardLinkW: " + std::to_string(hr));
    KorUnicodeString path;
    f.Expect(streams.ConvertHardLinkUrlToPath(created, path) == S_OK, "path of the hard-link URL");
    f.Expect(path == KorUnicodeString(root_ + "/LargeFileWorkingDir/v/doc/big.bin"),
             "in the working folder: " + path.ConvertToChar());
    f.Expect(dir_.ReadFile("LargeFileWorkingDir/v/doc/big.bin") == dir_.ReadFile("big.bin"), "same bytes");
    struct stat a, b;
    f.Expect(::stat(Path("big.bin").c_str(), &a) == 0 && ::stat(path.ConvertToChar().c_str(), &b) == 0 &&
                 a.st_ino == b.st_ino,
             "a hard link");
    return std::string();
  });
}

}  // namespace
