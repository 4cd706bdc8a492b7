// The file sites' massive copiers capture their batches when stream capture is configured: the copied
// streams and their mapping file land in a numbered folder of the run directory, and capture never
// changes the copy's outcome. Each case runs in a child process (the capture settings are read once).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "OrbUtils/KorOrbUtils.h"
#include "ProtectedInterfaces/KorIOrbMassiveCopy.h"
#include "ProtectedInterfaces/KorIOrbMassiveCopy2.h"
#include "ProtectedInterfaces/KorIOrbMassiveCopyAsync.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultAccessAsync.h"
#include "platform/KorAsyncLibrary/KorAsyncExecutor.h"
#include "platform/os/KorErrno.h"
#include "platform/sysbase0/KorUuid.h"
#include "sites/KorOrbLocalFileUrl.h"
#include "tests/sites/FileSiteTestSupport.h"
#include "tests/support/KorChildProcess.h"

namespace {

using sitetest::As;
using sitetest::UrlOf;

// Runs small copy batches through the file site's copiers with capture switched on, then compares
// the capture folder with the sources. InChild prepares a folder and the environment, passes a
// Child to the check and brings the collected failures back as text. A check fills the two URL
// arrays, copies once, and then uses DumpFolder and Mapping to find what capture left behind.
// Between them the cases cover the pointer-list copy, an array copy with a failing item, a
// relative capture root and the asynchronous copy.
struct Child {
  KorTestTempFolder dir;
  // Initialised from dir, so it must stay declared after it.
  std::string root = sitetest::RealPath(dir.Root());
  KorChildFailures f;
  KorArkArray<KorOrbUrl> sources, targets;
  std::string Path(const std::string& name) const { return root + "/" + name; }
  // Appends to both arrays at once, which keeps them equally long: the copiers pair source and
  // target by index.
  void Add(const std::string& source, const std::string& target) {
    sources.Append(UrlOf(Path(source)));
    targets.Append(UrlOf(Path(target)));
  }
  // The one stream folder of the run, or "".
  std::string DumpFolder(const char* processor) const {
    // A check makes one copy in a process of its own, so its capture folder carries the number 1,
    // as in "0001_NRecordCheckoutProcessor" below the run directory.
    KorUnicodeString run = KorOrbUtils::GetNewDirectoryPath();
    return run.IsEmpty() ? "" : run.ConvertToChar() + "/0001_" + processor;
  }
};

void InChild(const std::function<void(Child&)>& check) {
  KorExpectInChild([&] {
    // Kept outside the inner block because the failures live in c. They are copied out first; then
    // the end of the block destroys c and removes its folder while the child is still running.
    std::string failures;
    {
      Child c;
      ::mkdir(c.Path("capture").c_str(), 0777);
      // Must come before check, since the first copy made there reads the capture root.
      KorApplyEnv({{"KorTemp", c.root},
                   {"NO_RUX_PAVO", std::string("1")},
                   {"NetRecordCaptureWithStreams", c.Path("capture")}});
      check(c);
      failures = c.f.Text();
    }
    return failures;
  });
}

// The massive copier (KorIOrbMassiveCopy2) of a started file site.
KorArkSR<KorIOrbMassiveCopy2> FileCopier2() {
  auto site = sitetest::StartSite("KorZanfileVaultSiteComponent");
  KorIOrbMassiveCopy* raw = nullptr;
  As<KorIOrbVaultAccess>(site, IID_KorIOrbVaultAccess)->CreateCopy(raw, nullptr);
  auto copier = KorArkSR<KorIOrbMassiveCopy>::Adopt(raw);
  KorIOrbMassiveCopy2* second = nullptr;
  // QueryInterface returns a reference of its own, which Adopt takes over below. The reference
  // held by copier is released separately when this function ends, and so is the site's.
  copier->QueryInterface(IID_KorIOrbMassiveCopy2, reinterpret_cast<void**>(&second));
  return KorArkSR<KorIOrbMassiveCopy2>::Adopt(second);
}

// Precondition: folder is an absolute path below c.root. ReadFile wants a path relative to that
// root, so the root and one slash are cut off: with root "/t", "/t/capture/r/0001_P" becomes
// "capture/r/0001_P/orburlmapping.txt".
std::string Mapping(const Child& c, const std::string& folder) {
  return c.dir.ReadFile(folder.substr(c.root.size() + 1) + "/orburlmapping.txt");
}

TEST(StreamCaptureTest, AMassiveCopyIsCapturedWithItsMappingFile) {
  InChild([](Child& c) {
    ::mkdir(c.Path("src").c_str(), 0777);
    c.dir.WriteFile("src/a.bin", sitetest::Pattern(70001, 1));
    c.dir.WriteFile("src/b.bin", "second");
    c.Add("src/a.bin", "dst/one/a.bin");
    c.Add("src/b.bin", "dst/two/a.bin");  // the same file name: captured under a generated name
    auto site = sitetest::StartSite("KorZanfileVaultSiteComponent");
    KorIOrbMassiveCopy* raw = nullptr;
    As<KorIOrbVaultAccess>(site, IID_KorIOrbVaultAccess)->CreateCopy(raw, nullptr);
    auto copier = KorArkSR<KorIOrbMassiveCopy>::Adopt(raw);
    // Starts after the copier exists, so the text compared below is only what is printed from here
    // on, and the exact match also rules out a failure message.
    testing::internal::CaptureStdout();
    KorListPtrKorOrbUrl sources, targets;
    for (int i = 0; i < c.sources.Size(); ++i) {
      // The lists hold pointers. The heap copies stay with the test, which frees them through
      // RemoveAll(FreeMemory) once the copy has returned.
      sources.Append(new KorOrbUrl(c.sources[i]));
      targets.Append(new KorOrbUrl(c.targets[i]));
    }
    c.f.Expect(copier->Copy(sources, targets, nullptr, KorIOrbMassiveCopy::ErrorBehavior(1)) == S_OK,
               "copied");
    sources.RemoveAll(KorCollec::FreeMemory);
    targets.RemoveAll(KorCollec::FreeMemory);
    const std::string said = testing::internal::GetCapturedStdout();
    c.f.Expect(said == "KorPLMxOrbMassiveCopy::Copy stream capture activated\n", "said: " + said);

    const std::string dump = c.DumpFolder("NRecordCheckoutProcessor");
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    c.f.Expect(!dump.empty() && dump.rfind(c.Path("capture/"), 0) == 0, "run directory in the root: " + dump);
    const std::string relative = dump.substr(c.root.size() + 1);
    c.f.Expect(c.dir.ReadFile(relative + "/a.bin") == sitetest::Pattern(70001, 1), "first stream captured");
    // Captured names follow the target, not the source: this source is b.bin, yet it clashes
    // because its target is also called a.bin.
    c.f.Expect(c.dir.ReadFile(relative + "/0.streamGenerated") == "second", "second under a generated name");
    KorOrbUrl one, two;
    KorOrbUrlUtils::FromNativeFilePathToUrl(KorUnicodeString(dump + "/a.bin"), one);
    KorOrbUrlUtils::FromNativeFilePathToUrl(KorUnicodeString(dump + "/0.streamGenerated"), two);
    // Two lines for each item, in batch order: the source URL, then the URL of its captured
    // stream. Comparing the whole text also rules out extra lines.
    const std::string expected =
        c.sources[0].ToUnicodeString().ConvertToChar() + "\n" + one.ToUnicodeString().ConvertToChar() + "\n" +
        c.sources[1].ToUnicodeString().ConvertToChar() + "\n" + two.ToUnicodeString().ConvertToChar() + "\n";
    c.f.Expect(Mapping(c, dump) == expected, "mapping: " + Mapping(c, dump));
  });
}

// One good item and one without a source. Capture cannot finish either, but that shows only in the
// printed messages and in the absent mapping file; the caller still gets the copy's ENOENT.
TEST(StreamCaptureTest, AFailedCaptureLeavesTheCopysResultAlone) {
  InChild([](Child& c) {
    c.dir.WriteFile("a.bin", "A");
    c.Add("a.bin", "out/a.bin");
    c.Add("missing.bin", "out/m.bin");  // fails: nothing to capture for it either
    auto copy2 = FileCopier2();
    testing::internal::CaptureStdout();
    const HRESULT hr = copy2->Copy(c.sources, c.targets, nullptr, 1);
    const std::string said = testing::internal::GetCapturedStdout();
    c.f.Expect(hr == KorHResultFromErrno(ENOENT),
               "the copy's own result: " + kor_vault_sites::ResultText(hr));
    c.f.Expect(c.dir.ReadFile("out/a.bin") == "A", "the good item copied");
    // Searched for rather than compared whole, so other output may surround the two messages, but
    // they must follow each other directly in this order.
    c.f.Expect(said.find("KorPLMxOrbCaptureServices _dumpStreams FAILED\n"
                         "KorPLMxOrbMassiveCopy::Copy Capture service failed ...\n") != std::string::npos,
               "said: " + said);
    const std::string dump = c.DumpFolder("NRecordCheckoutProcessor");
    c.f.Expect(c.dir.ReadFile(dump.substr(c.root.size() + 1) + "/a.bin") == "A", "what was captured stays");
    c.f.Expect(Mapping(c, dump).empty(), "no mapping file");
  });
}

TEST(StreamCaptureTest, ARelativeRootCapturesInsideItsRunDirectory) {
  InChild([](Child& c) {
    // The relative root is resolved against the current directory, so the child moves into its own
    // folder before it copies.
    c.f.Expect(::chdir(c.root.c_str()) == 0, "in the folder");
    KorApplyEnv({{"NetRecordCaptureWithStreams", std::string("capture")}});  // read at the first dump
    c.dir.WriteFile("a.bin", "relative");
    c.Add("a.bin", "out/a.bin");
    auto copy2 = FileCopier2();
    testing::internal::CaptureStdout();
    c.f.Expect(copy2->Copy(c.sources, c.targets, nullptr, 1) == S_OK, "copied");
    const std::string said = testing::internal::GetCapturedStdout();
    c.f.Expect(said == "KorPLMxOrbMassiveCopy::Copy stream capture activated\n", "said: " + said);
    const std::string dump = c.DumpFolder("NRecordCheckoutProcessor");
    // Path gives an absolute name, so the run directory must come out as a full path although the
    // setting was relative.
    c.f.Expect(dump.rfind(c.Path("capture/"), 0) == 0, "run directory in the root: " + dump);
    c.f.Expect(c.dir.ReadFile(dump.substr(c.root.size() + 1) + "/a.bin") == "relative", "captured");
    c.f.Expect(!Mapping(c, dump).empty(), "mapping file written");
  });
}

TEST(StreamCaptureTest, AnAsynchronousCopyIsCapturedToo) {
  InChild([](Child& c) {
    c.dir.WriteFile("a.bin", "async bytes");
    c.Add("a.bin", "async/a.bin");
    auto site = sitetest::StartSite("KorZanfileVaultSiteComponent");
    KorIOrbMassiveCopyAsync* raw = nullptr;
    As<KorIOrbVaultAccessAsync>(site, IID_KorIOrbVaultAccessAsync)->CreateCopyAsync(raw);
    auto copier = KorArkSR<KorIOrbMassiveCopyAsync>::Adopt(raw);
    testing::internal::CaptureStdout();
    auto future =
        copier->DownloadUrlsAsyncV2(c.sources, c.targets, KorUuid::Generate(), false, nullptr, std::nullopt);
    // A successful future is not enough: its value lists the items that failed, so that list has
    // to be empty as well.
    c.f.Expect(future.GetResult().IsSuccess() && future.GetResult().GetValue().Size() == 0, "copied");
    // Only ends the redirection of stdout; the text is not checked in this case.
    testing::internal::GetCapturedStdout();
    const std::string dump = c.DumpFolder("NRecordCheckoutProcessor");
    c.f.Expect(c.dir.ReadFile(dump.substr(c.root.size() + 1) + "/a.bin") == "async bytes", "captured");
  });
}

}  // namespace
