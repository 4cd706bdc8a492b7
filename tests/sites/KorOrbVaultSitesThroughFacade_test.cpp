// The vault sites reached the way applications reach them: through the registry and the URL and stream
// facade. Each case runs in a child process with "KorTemp" set to the test's folder, so that the
// registry made there (and the large-file site's working folder) belong to the test.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "OrbCoreSession/KorOrbPLMAndVaultSiteSessionManager.h"
#include "OrbStreamConsumer/KorOrbPLMAndVaultSiteManager.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorMD5.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorOrbStreamDownloadError.h"
#include "platform/sysbase0/KorUuid.h"
#include "sites/KorOrbFileCopyProgress.h"
#include "tests/sites/FileSiteTestSupport.h"
#include "tests/support/KorChildProcess.h"
#include "tests/support/KorFakeRegisteredSite.h"
#include "tests/support/KorLogCapture.h"

namespace {

using sitetest::Exists;
using sitetest::UrlOf;

// What a case works with in its child: a fresh folder (also KorTemp) and the failures it collects.
struct ChildCase {
  // root_ is initialised from this folder, so it must stay declared first. That also makes it the
  // last member destroyed.
  KorTestTempFolder dir_;
  std::string root_ = sitetest::RealPath(dir_.Root());
  KorChildFailures f;
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
};

// The fixture keeps no state in the parent. A case gets a new ChildCase in a new process, so a
// registry or an environment made by one case cannot reach the next.
class FacadeTest : public ::testing::Test {
 protected:
  // Runs `check` in a child whose KorTemp is a folder of its own (removed before the child ends) and where
  // the remote fetch site is off.
  void InChild(const std::function<void(ChildCase&)>& check) {
    KorExpectInChild([&] {
      // Outlives c on purpose: the messages sit in c.f and must be copied out before the inner
      // block destroys c and its folder.
      std::string failures;
      {
        ChildCase c;
        // Needs c for the folder name, and must come before check, where the registry is first
        // made and reads these settings.
        KorApplyEnv({{"KorTemp", c.root_}, {"NO_RUX_PAVO", std::string("1")}});
        check(c);
        failures = c.f.Text();
      }
      return failures;
    });
  }
};

TEST_F(FacadeTest, BuiltInSitesRegisterWithoutALogLine) {
  InChild([&](ChildCase& c) {
    // Must exist before GetSessionManager, because the first call makes the registry and any
    // complaint about a built-in site would be logged then.
    KorLogCapture log;
    auto* registry = KorOrbPLMAndVaultSiteSessionManager::GetSessionManager();
    // The numbers pin the registration order File, FileNoCache, FileLF in a registry that was just
    // made in this child.
    c.f.Expect(registry->FileVaultSiteIndex() == 1, "File registered");
    c.f.Expect(registry->FileNoCacheVaultSiteIndex() == 2, "FileNoCache registered");
    c.f.Expect(registry->LargeFileVaultSiteIndex() == 3, "FileLF registered");
    c.f.Expect(log.Records().empty(), "no log line, got " + std::to_string(log.Records().size()));
    struct stat info;
    // ENOENT tells an absent folder from an lstat that failed for another reason.
    c.f.Expect(::lstat((c.root_ + "/LargeFileWorkingDir").c_str(), &info) != 0 && errno == ENOENT,
               "no working folder before a large file needs it");
  });
}

TEST_F(FacadeTest, StreamCopiesHonourMissingSourcesAndCopiesOntoThemselves) {
  InChild([&](ChildCase& c) {
    c.dir_.WriteFile("a.bin", sitetest::Pattern(700001, 5));
    KorOrbUrlAndStreamManager streams;
    const KorOrbUrl source = UrlOf(c.Path("a.bin"));
    const KorOrbUrl noCache = UrlOf(c.Path("b.bin"), "FileNoCache");
    c.f.Expect(streams.CopyUrlToUrl(source, noCache, nullptr, 0) == S_OK, "copy into a FileNoCache URL");
    c.f.Expect(c.dir_.ReadFile("b.bin") == c.dir_.ReadFile("a.bin"), "same bytes");
    c.f.Expect(FAILED(streams.CopyUrlToUrl(UrlOf(c.Path("none")), UrlOf(c.Path("c.bin")), nullptr, 1)),
               "missing source");
    // Failing is not enough: a copy that created its target first and left it behind would be
    // caught here.
    c.f.Expect(!Exists(c.Path("c.bin")), "no target made for a missing source");
    // Sets access and modification time to the same second, far in the past. A copy that rewrote
    // the file with identical bytes would pass the content check but would move st_mtime, which is
    // compared below.
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};  // any write would move it
    ::utimensat(AT_FDCWD, c.Path("a.bin").c_str(), past, 0);
    c.f.Expect(streams.CopyUrlToUrl(source, source, nullptr, 1) == S_OK, "onto itself");
    c.f.Expect(c.dir_.ReadFile("a.bin") == sitetest::Pattern(700001, 5), "source untouched");
    struct stat after;
    c.f.Expect(::stat(c.Path("a.bin").c_str(), &after) == 0 && after.st_mtim.tv_sec == past[0].tv_sec,
               "source not written");
    KorMD5 a, b;
    // The two digests come through different sites, file and FileNoCache, and from different files
    // with equal contents. The && order makes sure both are filled before they are compared.
    c.f.Expect(
        streams.GetStreamMD5(source, a) == S_OK && streams.GetStreamMD5(noCache, b) == S_OK && a.IsEqual(b),
        "digests through the facade agree");
  });
}

// Items 0 and 2 can be copied. Item 1 has no source, and item 3 wants a folder where the plain
// file "file" already stands. The batch must carry on past both failures.
TEST_F(FacadeTest, MassiveCopyMovesEveryOtherItemWhenSomeFail) {
  InChild([&](ChildCase& c) {
    c.dir_.WriteFile("x", "X");
    c.dir_.WriteFile("y", "Y");
    c.dir_.WriteFile("file", "a file, not a folder");
    KorArkArray<KorOrbUrl> sources{UrlOf(c.Path("x")), UrlOf(c.Path("missing")), UrlOf(c.Path("y")),
                                   UrlOf(c.Path("x"))};
    KorArkArray<KorOrbUrl> targets{UrlOf(c.Path("out/x")), UrlOf(c.Path("out/m")),
                                   UrlOf(c.Path("out/deeper/y")), UrlOf(c.Path("file/x"))};
    KorOrbUrlAndStreamManager streams;
    const HRESULT hr = streams.CopyUrlsToUrls(sources, targets, nullptr);
    // 0x80070003 is the HRESULT form of Win32 error 3, path not found, which belongs to item 3.
    // The missing source of item 1 would give error 2, so this value shows that the last failure
    // is the one returned.
    c.f.Expect(hr == static_cast<HRESULT>(0x80070003u), "the last failure: " + std::to_string(hr));
    c.f.Expect(c.dir_.ReadFile("out/x") == "X" && c.dir_.ReadFile("out/deeper/y") == "Y",
               "the others copied");
    c.f.Expect(!Exists(c.Path("out/m")), "nothing made for the missing source");

    // Runs the same arrays again, so the two good items now meet targets that already exist and
    // must still succeed.
    auto future = streams.DownloadUrlsAsyncV2(sources, targets, KorUuid::Generate(), false, nullptr);
    const auto& result = future.GetResult();
    c.f.Expect(result.IsSuccess() && result.GetValue().Size() == 2, "two failed items reported");
    // Expect only records a failure and goes on, so the size is tested again before the entries
    // are indexed.
    if (result.IsSuccess() && result.GetValue().Size() == 2) {
      c.f.Expect(result.GetValue()[0].url == sources[1] && result.GetValue()[1].url == sources[3],
                 "the failed items' sources, in order");
    }
  });
}

// Local files copied to another site (the batch goes to the file sites' copier, the source's): the local
// pair is copied as a file, the others through streams into the other site, every item counted in the
// copiers' progress and the failed one named; a target whose source is missing keeps its bytes.
TEST_F(FacadeTest, AMassiveCopyFromLocalFilesReachesAnotherSite) {
  InChild([&](ChildCase& c) {
    c.dir_.WriteFile("a", sitetest::Pattern(700001, 3));
    c.dir_.WriteFile("empty", "");
    c.dir_.WriteFile("local", "stays on this machine");
    KorFakeUrlStreams streams;
    streams.Add("other://store/a");
    streams.Add("other://store/empty");
    // Given old contents, so that opening this target for an item without a source would show as
    // lost bytes.
    streams.Add("other://store/m", "old m");
    KorFakeRegisteredSite other(
        "FacadeTestOtherSite", KorFakeVaultSiteConfig().Prefix("other:///").Answer({IID_KorIOrbVaultAccess}));
    // Connects the fake site to the in-memory streams, which lets the test read back both the
    // bytes and the operations after the copy.
    other.Configure().openConnection = streams.OpenConnectionHook();
    const auto remote = [](const std::string& name) {
      return KorOrbUrl(KorUnicodeString("other://store/" + name));
    };
    KorArkArray<KorOrbUrl> sources{UrlOf(c.Path("a")), UrlOf(c.Path("local")), UrlOf(c.Path("empty")),
                                   UrlOf(c.Path("missing"))};
    KorArkArray<KorOrbUrl> targets{remote("a"), UrlOf(c.Path("out/local")), remote("empty"), remote("m")};
    // The progress object is shared by the whole process, so it is cleared to make the counts
    // below those of this batch alone.
    KorOrbFileCopyProgress::Get().Reset();
    const HRESULT hr = KorOrbUrlAndStreamManager().CopyUrlsToUrls(sources, targets, nullptr);
    c.f.Expect(hr == KorHResultFromWin32(2), "the missing source's failure: " + std::to_string(hr));
    c.f.Expect(streams.Get("other://store/a")->Contents() == sitetest::Pattern(700001, 3), "a file went up");
    // Nothing is written between Open and Close, yet both must happen: an empty source still has
    // to reach its target as an empty stream.
    c.f.Expect(streams.Get("other://store/empty")->OpNames() == std::vector<std::string>{"Open", "Close"},
               "an empty file published");
    c.f.Expect(streams.Get("other://store/m")->Contents() == "old m", "a failed item keeps its target");
    c.f.Expect(c.dir_.ReadFile("out/local") == "stays on this machine", "the local pair copied as a file");
    const KorOrbFileCopyProgress& progress = KorOrbFileCopyProgress::Get();
    // ItemsDone includes the failed item: four are done and one of those failed.
    c.f.Expect(progress.ItemsDone() == 4 && progress.ItemsFailed() == 1, "every item counted");
    // 700001 bytes from "a" plus the 21 characters of "local". The empty file and the missing one
    // add nothing.
    c.f.Expect(progress.BytesDone() == 700001 + 21, "bytes: " + std::to_string(progress.BytesDone()));
    // A failure recorded here carries the target's URL, while the asynchronous download's result
    // names failed items by their source.
    const std::vector<KorOrbFileCopyFailure> failures = progress.Failures();
    c.f.Expect(failures.size() == 1 && failures[0].target == "other://store/m", "the failed item named");
  });
}

TEST_F(FacadeTest, HardLinkUrlsLandTheStreamInTheWorkingFolder) {
  InChild([&](ChildCase& c) {
    c.dir_.WriteFile("big.bin", sitetest::Pattern(123456, 9));
    KorOrbUrlAndStreamManager streams;
    const KorOrbUrl source = UrlOf(c.Path("big.bin"), "FileLF");
    c.f.Expect(streams.SupportLargeFile(source) == S_OK, "the large-file site takes FileLF URLs");
    KorOrbUrl created;
    // Only the path of the pel URL decides the place: the host "h" is dropped, and v/doc/big.bin
    // is kept with its folders below the working folder.
    const HRESULT hr =
        streams.CreateHardLinkW(source, KorOrbUrl(KorUnicodeString("pel://h/v/doc/big.bin")), created);
    c.f.Expect(hr == S_OK, "CreateHardLinkW: " + std::to_string(hr));
    KorUnicodeString path;
    c.f.Expect(streams.ConvertHardLinkUrlToPath(created, path) == S_OK, "path of the hard-link URL");
    // No folder was configured for the large-file site, and its working folder comes out directly
    // under KorTemp.
    c.f.Expect(path == KorUnicodeString(c.root_ + "/LargeFileWorkingDir/v/doc/big.bin"),
               "in the working folder: " + path.ConvertToChar());
    c.f.Expect(c.dir_.ReadFile("LargeFileWorkingDir/v/doc/big.bin") == c.dir_.ReadFile("big.bin"),
               "same bytes");
    struct stat a, b;
    // Equal bytes would also fit a copy; only the shared inode proves the link. The inode numbers
    // are read only after both stat calls have succeeded.
    c.f.Expect(::stat(c.Path("big.bin").c_str(), &a) == 0 && ::stat(path.ConvertToChar().c_str(), &b) == 0 &&
                   a.st_ino == b.st_ino,
               "a hard link");
  });
}

}  // namespace
