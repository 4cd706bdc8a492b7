#include "platform/os/KorAtomicFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/KorPosix.h"
#include "tests/support/KorSysFaults.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  KorOs::ListFolder(folder.c_str(), names);
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

HRESULT Write(const std::string& path, const std::string& bytes, KorAtomicFile::Options options = {}) {
  return KorWriteFileAtomically(path, bytes.data(), bytes.size(), options);
}

// The rules of the replaced file hold whether Begin looks at the target or leaves it to Commit
// (Options::targetLikelyNew): the tests of those rules run both ways.
class KorAtomicFileRulesTest : public ::testing::TestWithParam<bool> {
 protected:
  static KorAtomicFile::Options Options() {
    KorAtomicFile::Options options;
    options.targetLikelyNew = GetParam();
    return options;
  }
  static HRESULT Write(const std::string& path, const std::string& bytes) {
    return ::Write(path, bytes, Options());
  }
};
INSTANTIATE_TEST_SUITE_P(BeginLooks, KorAtomicFileRulesTest, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(CommitLooks, KorAtomicFileRulesTest, ::testing::Values(true));

TEST_P(KorAtomicFileRulesTest, CommitReplacesAndLeavesNothingBeside) {
  KorTestTempFolder dir;
  const std::string path = dir.WriteFile("a.txt", "old content, longer than the new one");
  ASSERT_EQ(Write(path, "new"), S_OK);
  EXPECT_EQ(dir.ReadFile("a.txt"), "new");
  EXPECT_EQ(Names(dir.Root()), std::vector<std::string>{"a.txt"});
  ASSERT_EQ(Write(dir.Path("fresh"), ""), S_OK);
  EXPECT_EQ(dir.ReadFile("fresh"), "");
}

TEST(KorAtomicFileTest, UntilCommitTheTargetIsUntouchedAndAbortRemovesTheTemporaryFile) {
  KorTestTempFolder dir;
  const std::string path = dir.WriteFile("a.txt", "old");
  {
    KorAtomicFile file;
    ASSERT_EQ(file.Begin(path, {}), S_OK);
    EXPECT_TRUE(file.Replaces());
    ASSERT_EQ(KorOs::WriteAll(file.Fd(), "partial", 7), 0);
    EXPECT_EQ(dir.ReadFile("a.txt"), "old");
    const std::string temporary = file.TemporaryPath().substr(dir.Root().size() + 1);
    EXPECT_TRUE(KorIsAtomicFileLeftover(temporary)) << temporary;
    EXPECT_EQ(temporary.rfind(".a.txt.kortmp-", 0), 0u) << temporary;
  }  // destroyed without Commit
  EXPECT_EQ(dir.ReadFile("a.txt"), "old");
  EXPECT_EQ(Names(dir.Root()), std::vector<std::string>{"a.txt"});
}

TEST_P(KorAtomicFileRulesTest, PermissionsOfNewAndReplacedFiles) {
  KorTestTempFolder dir;
  const mode_t mask = CurrentUmask();
  KorAtomicFile::Options options = Options();
  options.mode = 0751;
  ASSERT_EQ(::Write(dir.Path("new"), "x", options), S_OK);
  EXPECT_EQ(ModeOf(dir.Path("new")), 0751 & ~mask);

  const std::string kept = dir.WriteFile("kept", "old");
  ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
  options.mode = 0666;
  ASSERT_EQ(::Write(kept, "new", options), S_OK);
  EXPECT_EQ(ModeOf(kept), 0600u) << "an existing file keeps its bits";

  options.keepTargetMode = false;
  ASSERT_EQ(::Write(kept, "newer", options), S_OK);
  EXPECT_EQ(ModeOf(kept), 0666 & ~mask);
}

TEST_P(KorAtomicFileRulesTest, ALinkIsFollowedAndKept) {
  KorTestTempFolder dir;
  const std::string real = dir.WriteFile("real", "old");
  ASSERT_EQ(::symlink("real", dir.Path("link").c_str()), 0);
  ASSERT_EQ(Write(dir.Path("link"), "new"), S_OK);
  struct stat info {};
  ASSERT_EQ(::lstat(dir.Path("link").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(dir.ReadFile("real"), "new");
  ASSERT_EQ(::symlink("nowhere", dir.Path("dangling").c_str()), 0);
  EXPECT_EQ(Write(dir.Path("dangling"), "x"), static_cast<HRESULT>(0x80070002u));
  EXPECT_FALSE(KorOs::Access(dir.Path("nowhere").c_str(), F_OK) == 0);
}

TEST_P(KorAtomicFileRulesTest, TargetsThatAreNoRegularWritableFileAreRefused) {
  KorTestTempFolder dir;
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.Path("folder").c_str(), 0700), 0);
  const std::string protectedFile = dir.WriteFile("protected", "keep");
  KorSysCallOverride calls;  // refused as for any user, root included
  calls.Table().access = [](const char* path, int mode) {
    if (std::string(path).find("protected") != std::string::npos && (mode & W_OK)) {
      errno = EACCES;
      return -1;
    }
    return KorSysCallDefaults().access(path, mode);
  };
  struct Case {
    std::string path;
    HRESULT expected;
  } cases[] = {
      {dir.Path("fifo"), KOR_E_NOT_REGULAR_FILE},
      {dir.Path("folder"), static_cast<HRESULT>(0x8007010Bu)},
      {protectedFile, E_ACCESSDENIED},
      {dir.Path("missing/file"), static_cast<HRESULT>(0x80070002u)},
      {dir.Path("protected/file"), static_cast<HRESULT>(0x80070003u)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Write(c.path, "x"), c.expected);
  }
  EXPECT_EQ(dir.ReadFile("protected"), "keep");
  EXPECT_EQ(Names(dir.Root()), (std::vector<std::string>{"fifo", "folder", "protected"}));
}

TEST(KorAtomicFileTest, MissingFoldersAreMadeWhenAsked) {
  KorTestTempFolder dir;
  KorAtomicFile::Options options;
  options.createFolders = true;
  options.durability = KorAtomicFile::Durability::kAlways;
  options.syncFolder = true;
  ASSERT_EQ(Write(dir.Path("a/b/c.txt"), "x", options), S_OK);
  EXPECT_EQ(dir.ReadFile("a/b/c.txt"), "x");
}

// Every system call of a replacement fails in turn: the old file stays whole, nothing is left beside it
// and no descriptor stays open.
TEST_P(KorAtomicFileRulesTest, AFailureAtAnyCallKeepsTheOldFile) {
  KorTestTempFolder dir;
  const std::string path = dir.WriteFile("a.txt", "old");
  const int descriptors = KorOpenDescriptorCount();
  ASSERT_EQ(Write(path, "new"), S_OK);  // what a first replacement of the process keeps (its pid)
  KorSysFaultInjector faults;
  faults.Arm();
  ASSERT_EQ(Write(path, "new"), S_OK);
  const std::size_t calls = faults.Disarm();
  ASSERT_GE(calls, 5u);
  ASSERT_EQ(Write(path, "old"), S_OK);
  for (std::size_t n = 1; n <= calls; ++n) {
    faults.FailNth(n);
    faults.Arm();
    const HRESULT hr = Write(path, "new");
    faults.Disarm();
    SCOPED_TRACE(faults.TraceText());
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(dir.ReadFile("a.txt"), "old");
    EXPECT_EQ(Names(dir.Root()), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(KorOpenDescriptorCount(), descriptors);
  }
}

// A new target is written without a name beside it: nothing shows in the folder until Commit, and an
// Abort leaves nothing. Where the system makes no unnamed file, a named temporary file does the same.
TEST(KorAtomicFileTest, ANewTargetShowsNothingUntilCommit) {
  KorTestTempFolder dir;
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    KorSysFaultInjector faults;
    if (!unnamed) faults.FailNthOf(KorSysCall::kOpen, 1, EOPNOTSUPP);  // the unnamed file's open
    faults.Arm();
    {
      KorAtomicFile file;
      ASSERT_EQ(file.Begin(dir.Path("new.txt"), {}), S_OK);
      ASSERT_EQ(KorOs::WriteAll(file.Fd(), "partial", 7), 0);
      EXPECT_EQ(Names(dir.Root()).size(), unnamed ? 0u : 1u);
    }  // destroyed without Commit
    faults.Disarm();
    EXPECT_TRUE(Names(dir.Root()).empty());
    if (!unnamed) faults.FailNthOf(KorSysCall::kOpen, 1, EOPNOTSUPP);
    faults.Arm();
    KorAtomicFile file;
    ASSERT_EQ(file.Begin(dir.Path("new.txt"), {}), S_OK);
    EXPECT_FALSE(file.Replaces());
    EXPECT_EQ(file.TemporaryPath().empty(), unnamed);
    ASSERT_EQ(KorOs::WriteAll(file.Fd(), "whole", 5), 0);
    ASSERT_EQ(file.Commit(), S_OK);
    faults.Disarm();
    EXPECT_EQ(dir.ReadFile("new.txt"), "whole");
    EXPECT_EQ(Names(dir.Root()), std::vector<std::string>{"new.txt"});
    EXPECT_EQ(ModeOf(dir.Path("new.txt")), 0666 & ~CurrentUmask());
    ASSERT_EQ(::unlink(dir.Path("new.txt").c_str()), 0);
  }
}

// A kernel that does not let this process link the descriptor itself (it answers ENOENT): the unnamed
// file is linked through /proc/self/fd.
TEST(KorAtomicFileTest, AnUnnamedFileIsLinkedThroughProcWhereTheKernelRefusesTheDescriptor) {
  KorTestTempFolder dir;
  KorSysFaultInjector faults;
  faults.FailNthOf(KorSysCall::kLinkAt, 1, ENOENT);
  faults.Arm();
  EXPECT_EQ(Write(dir.Path("new.txt"), "whole"), S_OK);
  faults.Disarm();
  const std::vector<KorSysCall> calls = faults.Trace();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), KorSysCall::kLinkAt), 2) << faults.TraceText();
  EXPECT_EQ(dir.ReadFile("new.txt"), "whole");
  EXPECT_EQ(Names(dir.Root()), std::vector<std::string>{"new.txt"});
}

// What appears at a new target between Begin and Commit meets the rules of a target that was there: a
// file is replaced whole, a link is followed and kept, a folder is refused and left as it is.
TEST_P(KorAtomicFileRulesTest, WhatAppearedMeanwhileMeetsTheSameRules) {
  struct Case {
    const char* what;
    std::function<void(KorTestTempFolder&)> plant;
    HRESULT expected;
    const char* checked;  // the file whose content is then "mine" (empty: none)
  } cases[] = {
      {"file", [](KorTestTempFolder& dir) { dir.WriteFile("t", "someone else's, longer"); }, S_OK, "t"},
      {"link",
       [](KorTestTempFolder& dir) { dir.WriteFile("real", "old"), ::symlink("real", dir.Path("t").c_str()); },
       S_OK, "real"},
      {"folder", [](KorTestTempFolder& dir) { ::mkdir(dir.Path("t").c_str(), 0700); },
       static_cast<HRESULT>(0x8007010Bu), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KorTestTempFolder dir;
    KorAtomicFile file;
    ASSERT_EQ(file.Begin(dir.Path("t"), Options()), S_OK);
    ASSERT_EQ(KorOs::WriteAll(file.Fd(), "mine", 4), 0);
    c.plant(dir);
    EXPECT_EQ(file.Commit(), c.expected);
    EXPECT_EQ(file.Replaces(), SUCCEEDED(c.expected));
    if (*c.checked) {
      EXPECT_EQ(dir.ReadFile(c.checked), "mine");
    }
    struct stat info {};
    ASSERT_EQ(::lstat(dir.Path("t").c_str(), &info), 0);
    EXPECT_EQ(S_ISLNK(info.st_mode), std::string(c.what) == "link");
    EXPECT_EQ(S_ISDIR(info.st_mode), std::string(c.what) == "folder");
    for (const std::string& name : Names(dir.Root())) EXPECT_FALSE(KorIsAtomicFileLeftover(name)) << name;
  }
}

// A copy names its source: a target found to be that very file, by Begin or by Commit, is left as it
// is. A target that Begin leaves to Commit costs no look at it.
TEST_P(KorAtomicFileRulesTest, ATargetThatIsTheCopiedFileIsLeftAlone) {
  KorTestTempFolder dir;
  const std::string path = dir.WriteFile("same", "source");
  struct stat source {};
  ASSERT_EQ(::stat(path.c_str(), &source), 0);
  KorAtomicFile::Options options = Options();
  options.copyOf = KorAtomicFile::FileId{source.st_dev, source.st_ino};
  KorAtomicFile file;
  const HRESULT begun = file.Begin(path, options);
  if (!GetParam()) {
    EXPECT_EQ(begun, S_FALSE);
    EXPECT_EQ(file.Fd(), -1);
  } else {
    ASSERT_EQ(begun, S_OK);
    ASSERT_EQ(KorOs::WriteAll(file.Fd(), "other", 5), 0);
    EXPECT_EQ(file.Commit(), S_FALSE);
  }
  EXPECT_EQ(dir.ReadFile("same"), "source");
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, source.st_ino);
  EXPECT_EQ(Names(dir.Root()), std::vector<std::string>{"same"});

  KorSysFaultInjector faults;
  faults.Arm();
  KorAtomicFile fresh;
  ASSERT_EQ(fresh.Begin(dir.Path("new"), options), S_OK);
  faults.Disarm();
  const std::vector<KorSysCall> calls = faults.Trace();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), KorSysCall::kLStat), GetParam() ? 0 : 1)
      << faults.TraceText();
}

// A target that is a link into another file system than the unnamed file's: the content moves into a
// named file beside the linked file, which is replaced with its permission bits kept.
TEST(KorAtomicFileTest, ALinkIntoAnotherFileSystemIsReplacedThroughACopy) {
  KorTestTempFolder dir;
  ASSERT_EQ(::mkdir(dir.Path("other").c_str(), 0700), 0);
  const std::string real = dir.WriteFile("other/real", "old");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(::symlink("other/real", dir.Path("link").c_str()), 0);
  KorAtomicFile::Options options;
  options.targetLikelyNew = true;
  KorSysFaultInjector faults;
  faults.FailNthOf(KorSysCall::kLinkAt, 2, EXDEV);  // the temporary name beside the linked file
  faults.Arm();
  KorAtomicFile file;
  ASSERT_EQ(file.Begin(dir.Path("link"), options), S_OK);
  const std::string content(100000, 'n');
  ASSERT_EQ(KorOs::WriteAll(file.Fd(), content.data(), content.size()), 0);
  EXPECT_EQ(file.Commit(), S_OK);
  faults.Disarm();
  EXPECT_EQ(faults.FailedCall(), KorSysCall::kLinkAt) << faults.TraceText();
  EXPECT_EQ(dir.ReadFile("other/real"), content);
  EXPECT_EQ(ModeOf(real), 0640u);
  EXPECT_EQ(Names(dir.Path("other")), std::vector<std::string>{"real"});
  struct stat info {};
  ASSERT_EQ(::lstat(dir.Path("link").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// Every system call of writing a new file fails in turn: no target is left, nothing beside it, and no
// descriptor stays open.
TEST(KorAtomicFileTest, AFailureAtAnyCallLeavesNoNewFile) {
  KorTestTempFolder dir;
  const std::string path = dir.Path("sub/new.txt");
  KorAtomicFile::Options options;
  options.createFolders = true;
  options.durability = KorAtomicFile::Durability::kAlways;
  options.syncFolder = true;
  const int descriptors = KorOpenDescriptorCount();
  KorSysFaultInjector faults;
  faults.Arm();
  ASSERT_EQ(Write(path, "new", options), S_OK);
  const std::size_t calls = faults.Disarm();
  ASSERT_GE(calls, 4u);
  for (std::size_t n = 1; n <= calls; ++n) {
    ASSERT_EQ(::unlink(path.c_str()), 0);
    faults.FailNth(n);
    faults.Arm();
    const HRESULT hr = Write(path, "new", options);
    faults.Disarm();
    SCOPED_TRACE(faults.TraceText());
    // A failure after the name is made (flushing the folder) keeps the complete new file.
    if (SUCCEEDED(hr) || !Names(dir.Path("sub")).empty()) {
      EXPECT_EQ(dir.ReadFile("sub/new.txt"), "new");
      EXPECT_EQ(Names(dir.Path("sub")), std::vector<std::string>{"new.txt"});
    }
    if (SUCCEEDED(hr)) continue;  // a call whose failure has another way round (the unnamed file's open)
    EXPECT_EQ(KorOpenDescriptorCount(), descriptors);
    if (Names(dir.Path("sub")).empty()) dir.WriteFile("sub/new.txt", "");
  }
}

// A writer killed in the middle leaves the old file whole; its temporary file is recognised and removed
// once its process is gone.
TEST(KorAtomicFileTest, AKilledWriterLeavesTheOldFileAndARemovableLeftover) {
  KorTestTempFolder dir;
  const std::string path = dir.WriteFile("a.txt", "old");
  KorAtomicFileTemporaryPath(path);  // this process's id is known before the fork: the child names its own
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    KorAtomicFile file;
    if (FAILED(file.Begin(path, {})) || KorOs::WriteAll(file.Fd(), "half of the new", 15) != 0) _exit(1);
    (void)!::write(ready[1], "r", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(dir.ReadFile("a.txt"), "old");
  ASSERT_EQ(Names(dir.Root()).size(), 2u);
  int removed = 0;
  EXPECT_EQ(KorRemoveAtomicFileLeftovers(dir.Root(), 3600, &removed), S_OK);
  EXPECT_EQ(removed, 0) << "too recent";
  EXPECT_EQ(KorRemoveAtomicFileLeftovers(dir.Root(), 0, &removed), S_OK);
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(Names(dir.Root()), std::vector<std::string>{"a.txt"});
}

// Two processes replace one file many times: every state a reader sees is one whole version.
TEST(KorAtomicFileTest, ConcurrentReplacementsNeverMix) {
  KorTestTempFolder dir;
  const std::string a(64 * 1024, 'a'), b(64 * 1024, 'b');
  const std::string path = dir.WriteFile("f", a);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < 200; ++i)
      if (FAILED(Write(path, b))) _exit(1);
    _exit(0);
  }
  bool allWhole = true;
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(Write(path, a), S_OK);
    const std::string seen = dir.ReadFile("f");
    allWhole = allWhole && (seen == a || seen == b);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(allWhole);
  EXPECT_EQ(Names(dir.Root()), std::vector<std::string>{"f"});
}

TEST(KorAtomicFileTest, LeftoverNames) {
  long pid = 0;
  EXPECT_TRUE(KorIsAtomicFileLeftover(".a.txt.kortmp-123-1f", &pid));
  EXPECT_EQ(pid, 123);
  for (const char* name :
       {"a.txt.kortmp-1-1", ".kortmp-1-1", ".a.kortmp-x-1", ".a.kortmp-1-", ".a.kortmp-1-G", ".a.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(KorIsAtomicFileLeftover(name));
  }
  const std::string longName(250, 'n');
  const std::string temporary = KorAtomicFileTemporaryPath("/x/" + longName);
  EXPECT_LE(temporary.size() - 3, 255u);
  EXPECT_TRUE(KorIsAtomicFileLeftover(temporary.substr(3)));
  EXPECT_NE(KorAtomicFileTemporaryPath("/x/a"), KorAtomicFileTemporaryPath("/x/a"));
}

}  // namespace
