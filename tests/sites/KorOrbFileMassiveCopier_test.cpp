// The massive copiers of the local-file sites: parallel batches against real files, failed items, copies
// onto the source itself, stopping at the first failure, the thread-count switch and the asynchronous
// copier with and without an executor.
#include "sites/KorOrbFileMassiveCopier.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorOrbMassiveCopyStatus.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultAccessAsync.h"
#include "platform/os/KorErrno.h"
#include "sites/KorOrbFileCopyProgress.h"
#include "sites/KorOrbLocalFileUrl.h"
#include "tests/sites/FileSiteTestSupport.h"
#include "tests/support/KorChildProcess.h"
#include "tests/support/KorLogCapture.h"
#include "tests/support/KorSysFaults.h"

namespace {

using sitetest::As;
using sitetest::Exists;
using sitetest::UrlOf;

// 0x8007 marks a Win32 error carried in an HRESULT, and the low part is its number: 2 is "file not
// found". The cast is needed because the value does not fit a positive signed 32-bit number.
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070002u);
// Number 3 is "path not found", given when the folder of a target cannot be made.
constexpr HRESULT kNotADirectory = static_cast<HRESULT>(0x80070003u);

// Starts a local-file site and gathers a batch in two parallel lists, `sources_` and `targets_`,
// where equal indexes form one item. Cases either copy through the site's copier or hand the lists
// to CopyFileBatch when they need a fixed thread count or the code of each item.
class CopierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_ = sitetest::StartSite("KorZanfileVaultSiteComponent");
    root_ = sitetest::RealPath(dir_.Root());
    // The progress record is reached through a static Get and outlives a test, so without the
    // reset the counts of earlier tests in the same process would be added in.
    KorOrbFileCopyProgress::Get().Reset();
  }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  // CreateCopy hands out a raw reference, which Adopt takes over. The second interface holds a
  // reference of its own, so the first pointer may go at the return. The checks are EXPECT because
  // ASSERT needs a function returning void.
  KorArkSR<KorIOrbMassiveCopy2> Copier() {
    KorIOrbMassiveCopy* raw = nullptr;
    EXPECT_EQ(As<KorIOrbVaultAccess>(site_, IID_KorIOrbVaultAccess)->CreateCopy(raw, nullptr), S_OK);
    auto copier = KorArkSR<KorIOrbMassiveCopy>::Adopt(raw);
    KorArkSR<KorIOrbMassiveCopy2> second;
    EXPECT_EQ(copier->QueryInterface(IID_KorIOrbMassiveCopy2, second.PutVoid()), S_OK);
    return second;
  }
  // Appends to both lists in step, which keeps the indexes paired. It creates no file: a source
  // that was not written before is how a case gets a missing one.
  void Add(const std::string& source, const std::string& target) {
    sources_.Append(UrlOf(Path(source)));
    targets_.Append(UrlOf(Path(target)));
  }

  KorTestTempFolder dir_;
  std::string root_;
  // Declared after `dir_`, so the site is released before the folder object is destroyed.
  KorArkSR<KorIOrbSoftComponent> site_;
  KorArkArray<KorOrbUrl> sources_, targets_;
};

TEST_F(CopierTest, CopiesAWholeBatchIntoMissingFolders) {
  std::vector<std::string> contents;
  for (int i = 0; i < 40; ++i) {
    // Item 0 is empty, item 1 has 3145728 + 5 = 3145733 bytes, and the others grow by 997, up to
    // 38883 for item 39.
    const std::size_t size = i == 0 ? 0 : (i == 1 ? (3u << 20) + 5 : static_cast<std::size_t>(i) * 997);
    contents.push_back(sitetest::Pattern(size, static_cast<unsigned>(i)));
    dir_.WriteFile("f" + std::to_string(i), contents.back());
    // The targets rotate through three folders, none of which exists yet, so neighbouring items
    // need different folders made.
    Add("f" + std::to_string(i), "out/" + std::to_string(i % 3) + "/deep/f" + std::to_string(i));
  }
  dir_.WriteFile("stale", std::string(100000, 's'));  // a longer old target is replaced, not overlaid
  dir_.WriteFile("short", "new");
  Add("short", "stale");
  EXPECT_EQ(Copier()->Copy(sources_, targets_, nullptr, 1), S_OK);
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(dir_.ReadFile("out/" + std::to_string(i % 3) + "/deep/f" + std::to_string(i)), contents[i]);
  }
  EXPECT_EQ(dir_.ReadFile("stale"), "new");
  // 40 items from the loop and the one replacing "stale".
  EXPECT_EQ(KorOrbFileCopyProgress::Get().ItemsDone(), 41u);
  EXPECT_EQ(KorOrbFileCopyProgress::Get().ItemsFailed(), 0u);
}

TEST_F(CopierTest, FailedItemsAreNamedAndTheOthersCopied) {
  dir_.WriteFile("a", "A");
  dir_.WriteFile("c", "C");
  dir_.WriteFile("plain", "not a folder");
  Add("a", "out/a");
  Add("missing", "out/missing");  // source missing: nothing created at the target
  Add("c", "out/c");
  // "plain" is a file, so it cannot serve as the folder of the target.
  Add("a", "plain/under-a-file");  // target folder cannot be made
  KorLogCapture log;
  // Two items fail with different codes, and the batch answers with that of the later one, item 3.
  EXPECT_EQ(Copier()->Copy(sources_, targets_, nullptr, 1), kNotADirectory);
  EXPECT_EQ(dir_.ReadFile("out/a"), "A");
  EXPECT_EQ(dir_.ReadFile("out/c"), "C");
  EXPECT_FALSE(Exists(Path("out/missing")));
  const std::vector<std::string> lines = log.ErrorTexts("ORB_FILE_COPY");
  ASSERT_EQ(lines.size(), 2u);
  // Workers may finish in any order, so each expected line is searched for among all lines instead
  // of being compared by position.
  for (int i : {1, 3}) {
    SCOPED_TRACE(i);
    const std::string expected = "Copy from " + sources_[i].ToUnicodeString().ConvertToChar() + " to " +
                                 targets_[i].ToUnicodeString().ConvertToChar() +
                                 " failed: " + (i == 1 ? "0x80070002" : "0x80070003");
    bool found = false;
    for (const std::string& line : lines) found = found || line.rfind(expected, 0) == 0;
    EXPECT_TRUE(found) << expected;
  }
  const auto failures = KorOrbFileCopyProgress::Get().Failures();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(KorOrbFileCopyProgress::Get().ItemsFailed(), 2u);
  // Failed items count as done too: two copied and two failed make 4.
  EXPECT_EQ(KorOrbFileCopyProgress::Get().ItemsDone(), 4u);
}

TEST_F(CopierTest, ATargetThatIsNoLocalFileIsLoggedWithoutItsAccessKey) {
  dir_.WriteFile("a", "A");
  sources_.Append(UrlOf(Path("a")));
  targets_.Append(KorOrbUrl(KorUnicodeString("pavo:///https://u:pw@h/o/1?key=SECRET")));
  KorLogCapture log;
  const HRESULT hr = Copier()->Copy(sources_, targets_, nullptr, 1);
  EXPECT_TRUE(FAILED(hr));
  // The whole list is compared, so there is one line and nothing more in it. The user part and the
  // query of the target are gone from the logged text.
  EXPECT_EQ(log.ErrorTexts("ORB_FILE_COPY"),
            std::vector<std::string>{"Copy from " + sources_[0].ToUnicodeString().ConvertToChar() +
                                     " to pavo:///https://h/o/1 failed: " + kor_vault_sites::ResultText(hr)});
  // The progress record keeps the URL texts that the caller gave, to name its items.
  const auto failures = KorOrbFileCopyProgress::Get().Failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].target, "pavo:///https://u:pw@h/o/1?key=SECRET");
}

TEST_F(CopierTest, CopiesBetweenFileSystems) {
  // /dev/shm is a memory file system on most machines: in-kernel copies to and from it may be refused,
  // and the copy then goes through reads and writes.
  struct stat shm, here;
  // The order of the tests matters: the device numbers are compared only when both stat calls have
  // filled their structures. Equal numbers mean one file system, and then there is nothing to try.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(root_.c_str(), &here) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/dev/shm/KorOrbTest.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string other = pattern;
  const std::string bytes = sitetest::Pattern((3u << 20) + 11, 4);
  dir_.WriteFile("here.bin", bytes);
  // The batch is a round trip: the target of item 0 is the source of item 1, so each direction
  // between the file systems is crossed once.
  sources_ = KorArkArray<KorOrbUrl>{UrlOf(Path("here.bin")), UrlOf(other + "/there.bin")};
  targets_ = KorArkArray<KorOrbUrl>{UrlOf(other + "/there.bin"), UrlOf(Path("back.bin"))};
  // One worker: the second item reads what the first wrote.
  kor_vault_sites::FileCopySettings one;
  one.threads = 1;
  const std::vector<HRESULT> codes = kor_vault_sites::CopyFileBatch(sources_, targets_, one, false);
  // This folder lies outside `dir_` and has to be removed by hand. By now the bytes are back in
  // "back.bin".
  std::filesystem::remove_all(other);
  EXPECT_EQ(codes, (std::vector<HRESULT>{S_OK, S_OK}));
  EXPECT_EQ(dir_.ReadFile("back.bin"), bytes);
}

TEST_F(CopierTest, ATargetFolderThatCannotBeWrittenFailsClearly) {
  dir_.WriteFile("a", "A");
  // Root writes into any folder whatever its mode; a file system without new files stands in then.
  const bool root = ::geteuid() == 0;
  // Used when running as root, whom folder permissions do not stop.
  std::string target = "/sys/kor-orb-copier-test.bin";
  if (!root) {
    // Mode 0500 lets the owner list and enter the folder but create nothing in it, so making
    // "locked/sub" is refused.
    ASSERT_EQ(::mkdir(Path("locked").c_str(), 0500), 0);
    target = Path("locked/sub/a");
  }
  sources_.Append(UrlOf(Path("a")));
  targets_.Append(UrlOf(target));
  KorLogCapture log;
  const HRESULT hr = Copier()->Copy(sources_, targets_, nullptr, 1);
  EXPECT_TRUE(FAILED(hr));
  // The exact code is checked for the permission case alone; for the /sys target any failure will
  // do.
  if (!root) {
    EXPECT_EQ(hr, E_ACCESSDENIED);
  }
  EXPECT_FALSE(Exists(target));
  const std::vector<std::string> lines = log.ErrorTexts("ORB_FILE_COPY");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Copy from " + sources_[0].ToUnicodeString().ConvertToChar() + " to " +
                          targets_[0].ToUnicodeString().ConvertToChar() +
                          " failed: " + kor_vault_sites::ResultText(hr));
}

TEST_F(CopierTest, ACopyOntoTheSourceItselfTouchesNothing) {
  const std::string bytes = sitetest::Pattern(10000, 1);
  dir_.WriteFile("self", bytes);
  // The source gets two other names, a symbolic link and a hard link. Comparing path texts would
  // miss both, so the copier has to recognise the file itself.
  ASSERT_EQ(::symlink(Path("self").c_str(), Path("alias").c_str()), 0);
  ASSERT_EQ(::link(Path("self").c_str(), Path("hard").c_str()), 0);
  sources_.Append(UrlOf(Path("self")));
  targets_.Append(UrlOf(Path("self")));
  sources_.Append(UrlOf(Path("self")));
  targets_.Append(KorOrbUrl(KorUnicodeString("file://" + Path("alias").substr(1))));  // not resolved
  Add("hard", "self");
  struct timespec old = {1000000000, 0};  // a fixed past time: any write would move it
  const struct timespec times[2] = {old, old};
  // Set after the file is written, since the write would move the time again.
  ASSERT_EQ(::utimensat(AT_FDCWD, Path("self").c_str(), times, 0), 0);
  EXPECT_EQ(Copier()->Copy(sources_, targets_, nullptr, 1), S_OK);
  EXPECT_EQ(dir_.ReadFile("self"), bytes);
  struct stat after;
  ASSERT_EQ(::stat(Path("self").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, old.tv_sec) << "the file was written";
  // The count covers "self" and "hard"; a symbolic link does not add to it. Replacing either name
  // by a new file would bring it down to 1.
  EXPECT_EQ(after.st_nlink, 2u) << "no link was replaced";
}

// Lists of different sizes are refused whole; an item of another site goes through streams, so one that
// no site takes fails alone (the stream copy's code) and the others are copied.
TEST_F(CopierTest, MismatchedListsAreRefusedAndAForeignItemFailsAlone) {
  dir_.WriteFile("a", "A");
  Add("a", "b");
  targets_.Append(UrlOf(Path("c")));
  // One source against two targets. The first pair could be copied, yet "b" must not appear: the
  // sizes are checked before any work.
  EXPECT_EQ(Copier()->Copy(sources_, targets_, nullptr, 1), E_INVALIDARG);
  EXPECT_FALSE(Exists(Path("b")));

  KorOrbUrl source = UrlOf(Path("a")), pel(KorUnicodeString("nosite://h/v/x")), target = UrlOf(Path("t"));
  KorListPtrKorOrbUrl sourceList, targetList;
  // The lists take the addresses of local URLs, which therefore have to live until Copy returns.
  sourceList.Append(&source);
  targetList.Append(&pel);
  sourceList.Append(&source);
  targetList.Append(&target);
  KorOrbMassiveCopyStatus status;
  // With kContinueOnError the second item is still tried after the first has failed, and the
  // failure remains the result.
  EXPECT_EQ(Copier()->Copy(sourceList, targetList, &status, KorIOrbMassiveCopy::kContinueOnError), E_FAIL);
  EXPECT_EQ(dir_.ReadFile("t"), "A");
  const std::vector<KorOrbFileCopyFailure> failures = KorOrbFileCopyProgress::Get().Failures();
  // The record was not reset since the refused call above, so that call left no failure in it.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].target, "nosite://h/v/x");
  EXPECT_EQ(KorOrbFileCopyProgress::Get().BytesDone(), 1u);
}

TEST_F(CopierTest, StopOnErrorLeavesTheRestUntried) {
  dir_.WriteFile("a", "A");
  Add("missing", "x");
  Add("a", "y");
  kor_vault_sites::FileCopySettings one;
  one.threads = 1;
  // One thread fixes the order: the failure comes first, and the item never tried gets E_ABORT.
  // With several workers the second item might already be under way.
  const std::vector<HRESULT> stopped = kor_vault_sites::CopyFileBatch(sources_, targets_, one, true);
  EXPECT_EQ(stopped, (std::vector<HRESULT>{kNotFound, E_ABORT}));
  EXPECT_FALSE(Exists(Path("y")));
  const std::vector<HRESULT> all = kor_vault_sites::CopyFileBatch(sources_, targets_, one, false);
  EXPECT_EQ(all, (std::vector<HRESULT>{kNotFound, S_OK}));
  EXPECT_EQ(kor_vault_sites::BatchResult(all), kNotFound);
  // The last failure in batch order is the result: E_FAIL gives way to the later kNotFound, while
  // S_FALSE counts as success and is passed over.
  EXPECT_EQ(kor_vault_sites::BatchResult({S_OK, E_FAIL, S_FALSE, kNotFound, S_OK}), kNotFound);
}

// Items of many target folders, folders of one item and folders of many, are handed out folder by
// folder: each item is copied once, to its own target, and each code is the code of its own item.
TEST_F(CopierTest, ItemsOfManyFoldersKeepTheirOwnCodes) {
  std::vector<HRESULT> expected;
  // 2008 items in all.
  const int sizes[] = {1, 700, 3, 1, 1300, 2, 1};  // items per target folder, in batch order
  for (int folder = 0; folder < 7; ++folder) {
    for (int i = 0; i < sizes[folder]; ++i) {
      const std::string name = std::to_string(folder) + "-" + std::to_string(i);
      // Items 5, 102, 199 and so on have no source: 8 in the folder of 700 and 14 in that of 1300.
      // The single item of folder 3 is missing as well, which makes 23 failures and one folder
      // where nothing is copied.
      const bool missing = i % 97 == 5 || (folder == 3 && i == 0);
      if (!missing) dir_.WriteFile("src-" + name, name);
      Add("src-" + name, "out/d" + std::to_string(folder) + "/" + name);
      expected.push_back(missing ? kNotFound : S_OK);
    }
  }
  for (std::size_t threads : {1u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    kor_vault_sites::FileCopySettings settings;
    settings.threads = threads;
    // Files left from the run before would make a copy that did nothing look right.
    std::filesystem::remove_all(Path("out"));
    KorOrbFileCopyProgress::Get().Reset();
    EXPECT_EQ(kor_vault_sites::CopyFileBatch(sources_, targets_, settings, false), expected);
    EXPECT_EQ(KorOrbFileCopyProgress::Get().ItemsDone(), expected.size()) << "each item once";
    // `item` runs on across the folders and is the index into the batch, while `i` starts again in
    // each folder.
    for (int folder = 0, item = 0; folder < 7; ++folder) {
      for (int i = 0; i < sizes[folder]; ++i, ++item) {
        const std::string name = std::to_string(folder) + "-" + std::to_string(i);
        // Each source holds its own name, so a copy that landed at the target of another item is
        // noticed.
        if (expected[static_cast<std::size_t>(item)] == S_OK) {
          ASSERT_EQ(dir_.ReadFile("out/d" + std::to_string(folder) + "/" + name), name);
        } else {
          ASSERT_FALSE(Exists(Path("out/d" + std::to_string(folder) + "/" + name))) << name;
        }
      }
    }
  }
}

// Within a run of one folder, targets after a new one are left unlooked-at until the copy is put in
// place: those found there then meet the rules of any target (a file replaced keeping its permission
// bits, a link followed and kept, a folder refused, the source itself untouched), among new ones.
TEST_F(CopierTest, TargetsFoundAmongNewOnesMeetTheRules) {
  // The folder is made beforehand because some targets must already stand in it: 2, 4, 7 and 13 of
  // the 20.
  ASSERT_EQ(::mkdir(Path("out").c_str(), 0700), 0);
  std::vector<HRESULT> expected;
  for (int i = 0; i < 20; ++i) {
    const std::string name = std::to_string(i);
    dir_.WriteFile("src-" + name, "new " + name);
    Add("src-" + name, "out/" + name);
    // Target 7 is made a folder below and is the one item expected to be refused.
    expected.push_back(i == 7 ? static_cast<HRESULT>(0x8007010Bu) : S_OK);
  }
  // Each found target follows a new one.
  ASSERT_EQ(::chmod(dir_.WriteFile("out/2", "old 2, longer").c_str(), 0600), 0);
  // Target 4 is a hard link to its own source, so it is a copy onto itself.
  ASSERT_EQ(::link(Path("src-4").c_str(), Path("out/4").c_str()), 0);
  ASSERT_EQ(::mkdir(Path("out/7").c_str(), 0700), 0);
  dir_.WriteFile("elsewhere", "old 13");
  ASSERT_EQ(::symlink(Path("elsewhere").c_str(), Path("out/13").c_str()), 0);
  kor_vault_sites::FileCopySettings settings;
  settings.threads = 1;
  // No fault is set: the injector serves here to record the system calls of the copy.
  KorSysFaultInjector faults;
  faults.Arm();
  EXPECT_EQ(kor_vault_sites::CopyFileBatch(sources_, targets_, settings, false), expected);
  // Disarmed before the checks, so that the lstat calls made by the test itself stay out of the
  // trace.
  faults.Disarm();
  const std::vector<KorSysCall> calls = faults.Trace();
  // Looking at each target first would take at least 20 calls for the 20 items.
  EXPECT_LT(std::count(calls.begin(), calls.end(), KorSysCall::kLStat), 12) << "every target looked at first";
  // The sample takes in new targets right after a found one, such as 3, 5 and 14, where the copier
  // could have lost its place.
  for (int i : {0, 2, 3, 5, 12, 14, 19})
    EXPECT_EQ(dir_.ReadFile("out/" + std::to_string(i)), "new " + std::to_string(i));
  struct stat info {};
  ASSERT_EQ(::stat(Path("out/2").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(Path("out/4").c_str(), &info), 0);
  // The two links are "src-4" and "out/4"; a replaced target would leave 1.
  EXPECT_EQ(info.st_nlink, 2u) << "the source itself was replaced";
  ASSERT_EQ(::lstat(Path("out/7").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // lstat looks at the link itself, where stat would follow it to "elsewhere".
  ASSERT_EQ(::lstat(Path("out/13").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(dir_.ReadFile("elsewhere"), "new 13");
  // One entry for each item, so no temporary file was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("out")), {}), 20);
}

TEST(CopyThreadsTest, TheSwitchSetsTheWorkerCountWithinBounds) {
  const unsigned hardware = std::thread::hardware_concurrency();
  // hardware_concurrency gives 0 when the count is not known, which becomes 1 thread. Otherwise
  // the count is capped at 8: 6 stays 6, and 16 becomes 8.
  const std::size_t fallback = hardware == 0 ? 1 : (hardware > 8 ? 8 : hardware);
  struct Case {
    const char* value;
    std::size_t expected;
  };
  // 256 is still accepted, while 257, 0, a number with text after it and an empty value fall back
  // to the default.
  for (const Case& c : {Case{"3", 3}, Case{"256", 256}, Case{"0", fallback}, Case{"257", fallback},
                        Case{"2x", fallback}, Case{"", fallback}}) {
    SCOPED_TRACE(c.value);
    // The variable is set in a child process, so it cannot reach the other cases or tests.
    KorExpectInChild([&] {
      KorApplyEnv({{"ORB_FILE_COPY_THREADS", std::string(c.value)}});
      const std::size_t got = kor_vault_sites::DefaultCopyThreads();
      return got == c.expected ? std::string() : "got " + std::to_string(got);
    });
  }
}

TEST_F(CopierTest, AsynchronousCopyReportsEachFailedItem) {
  dir_.WriteFile("a", "A");
  Add("a", "async/a");
  Add("missing", "async/m");
  KorIOrbMassiveCopyAsync* raw = nullptr;
  ASSERT_EQ(As<KorIOrbVaultAccessAsync>(site_, IID_KorIOrbVaultAccessAsync)->CreateCopyAsync(raw), S_OK);
  auto copier = KorArkSR<KorIOrbMassiveCopyAsync>::Adopt(raw);
  // Both ways run on the same lists. The target is deleted at the start of each round, so the
  // second round has to copy it again.
  for (bool inlineExecutor : {true, false}) {
    SCOPED_TRACE(inlineExecutor ? "inline executor" : "site pool");
    ::unlink(Path("async/a").c_str());
    auto future =
        copier->DownloadUrlsAsyncV2(sources_, targets_, KorUuid::Generate(), false,
                                    inlineExecutor ? KorAsyncInlineExecutor::Get() : nullptr, std::nullopt);
    if (inlineExecutor) {
      // The inline executor does the work within the call, so the future is complete on return.
      // Without an executor, GetResult below does the waiting.
      EXPECT_TRUE(future.IsDone());
    }
    const auto& result = future.GetResult();
    // A failed item does not fail the request: the result is a success whose value lists the
    // failed items and leaves out the copied ones.
    ASSERT_TRUE(result.IsSuccess());
    ASSERT_EQ(result.GetValue().Size(), 1);
    EXPECT_EQ(result.GetValue()[0].url.ToUnicodeString(), sources_[1].ToUnicodeString());
    const std::string message = result.GetValue()[0].errorMessage.ConvertToChar();
    // The error entry carries the source as its URL, so the target and the code have to be found
    // in the message.
    EXPECT_NE(message.find(targets_[1].ToUnicodeString().ConvertToChar()), std::string::npos) << message;
    EXPECT_NE(message.find("0x80070002"), std::string::npos) << message;
    EXPECT_EQ(dir_.ReadFile("async/a"), "A");
  }
  targets_.Append(UrlOf(Path("extra")));
  // Two sources against three targets: here the request as a whole fails, and there is no list of
  // items.
  auto refused = copier->DownloadUrlsAsyncV2(sources_, targets_, KorUuid(), false, nullptr, std::nullopt);
  ASSERT_TRUE(refused.GetResult().IsFailure());
  EXPECT_EQ(refused.GetResult().GetError(), E_INVALIDARG);
}

TEST_F(CopierTest, AsynchronousCopyWithAContextCallsItBack) {
  dir_.WriteFile("a", "A");
  Add("a", "ctx/a");
  Add("missing", "ctx/m");
  KorIOrbMassiveCopyAsync* raw = nullptr;
  KorUuid id;
  ASSERT_EQ(As<KorIOrbVaultAccess>(site_, IID_KorIOrbVaultAccess)->CreateCopyAsync(raw, id), S_OK);
  auto copier = KorArkSR<KorIOrbMassiveCopyAsync>::Adopt(raw);
  EXPECT_FALSE(id.IsNull());
  std::mutex mutex;
  std::condition_variable signal;
  bool done = false;
  // -1 cannot be a list size, so it shows if the callback never stored a count.
  int failures = -1;
  KorOrbFileCopyAsyncContext context;
  // The callback may run on another thread, so it writes the shared values under the mutex. It
  // captures locals by reference, which makes the wait below necessary before the test may return.
  context.done = [&](const KorArkArray<KorOrbStreamDownloadError>& failed) {
    std::lock_guard<std::mutex> lock(mutex);
    failures = failed.Size();
    done = true;
    // Signalled with the lock held, so the test cannot wake, return and destroy the condition
    // variable while notify_all is still running.
    signal.notify_all();
  };
  // S_OK says that the copy was accepted; the missing source is reported through the callback.
  EXPECT_EQ(copier->DownloadUrlsAsync(sources_, targets_, context), S_OK);
  std::unique_lock<std::mutex> lock(mutex);
  // The predicate covers a callback that ran before the wait began, as well as spurious wake-ups.
  signal.wait(lock, [&] { return done; });
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(dir_.ReadFile("ctx/a"), "A");
}

}  // namespace
