/*
 * Exercises the replaceable table of system calls and the helpers built on it. Tests swap entries
 * through KorSysCallOverride, or let KorSysFaultInjector count and fail calls between Arm and
 * Disarm, and then look at the return value and errno of the KorOs helpers. Replacements that need
 * the real call take it from KorSysCallDefaults, because the current table would lead back to
 * themselves.
 */
#include "platform/os/KorSysCalls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os/KorPosix.h"
#include "tests/support/KorSysFaults.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

TEST(KorSysCallsTest, TableStartsAsTheSystemAndNamesEveryEntry) {
  EXPECT_EQ(KorSysCalls().read, KorSysCallDefaults().read);
  EXPECT_STREQ(KorSysCallName(KorSysCall::kOpen), "open");
  EXPECT_STREQ(KorSysCallName(KorSysCall::kCopyFileRange), "copy_file_range");
  EXPECT_STREQ(KorSysCallName(KorSysCall::kGetEGid), "getegid");
  EXPECT_STREQ(KorSysCallName(KorSysCall::kCount), "?");
}

TEST(KorSysCallsTest, OverrideIsSeenByTheHelpersAndRestored) {
  {
    KorSysCallOverride calls;
    // A lambda without captures converts to a plain function pointer, which is what the table
    // holds.
    calls.Table().access = [](const char*, int) {
      errno = EACCES;
      return -1;
    };
    EXPECT_EQ(KorOs::Access("/", F_OK), -1);
    EXPECT_EQ(errno, EACCES);
  }
  // The override ended with the block above, so this call reaches the system again.
  EXPECT_EQ(KorOs::Access("/", F_OK), 0);
}

// Reads and writes that move at most 3 bytes and are interrupted every other time.
int g_step = 0;
ssize_t ChoppyRead(int fd, void* buffer, std::size_t count) {
  // The counter is shared by reads and writes: steps 2, 4, 6 and so on fail, and the odd ones move
  // data.
  if (++g_step % 2 == 0) {
    errno = EINTR;
    return -1;
  }
  return KorSysCallDefaults().read(fd, buffer, count < 3 ? count : 3);
}
ssize_t ChoppyWrite(int fd, const void* buffer, std::size_t count) {
  if (++g_step % 2 == 0) {
    errno = EINTR;
    return -1;
  }
  return KorSysCallDefaults().write(fd, buffer, count < 3 ? count : 3);
}

TEST(KorPosixTest, FullTransfersContinueShortAndInterruptedCalls) {
  KorTestTempFolder dir;
  const std::string text = "the quick brown fox jumps over the lazy dog";
  KorSysCallOverride calls;
  calls.Table().read = ChoppyRead;
  calls.Table().write = ChoppyWrite;
  {
    KorOs::Fd out(KorOs::Open(dir.Path("f").c_str(), O_WRONLY | O_CREAT, 0600));
    ASSERT_TRUE(out.IsOpen());
    EXPECT_EQ(KorOs::WriteAll(out.Get(), text.data(), text.size()), 0);
  }
  KorOs::Fd in(KorOs::Open(dir.Path("f").c_str(), O_RDONLY));
  // Ten bytes more than the text, so ReadFull has to meet the end of the file and report the 43
  // bytes it got, not the 53 asked for.
  std::string back(text.size() + 10, '\0');
  EXPECT_EQ(KorOs::ReadFull(in.Get(), back.data(), back.size()), static_cast<ssize_t>(text.size()));
  back.resize(text.size());
  EXPECT_EQ(back, text);
  // Shows that the replacements were really used: 43 bytes in pieces of 3 need 15 successful
  // writes with 14 interruptions between them, 29 steps before reading even starts.
  EXPECT_GT(g_step, 20);
}

TEST(KorPosixTest, AWriteThatMovesNothingIsAnError) {
  KorTestTempFolder dir;
  KorSysCallOverride calls;
  // Zero is neither progress nor an error. A loop that just continued would never end, so the
  // helper has to give up and set EIO itself, as this call sets no errno.
  calls.Table().pwrite = [](int, const void*, std::size_t, off_t) -> ssize_t { return 0; };
  KorOs::Fd out(KorOs::Open(dir.Path("f").c_str(), O_WRONLY | O_CREAT, 0600));
  std::size_t written = 99;
  EXPECT_EQ(KorOs::PWriteAll(out.Get(), "abc", 3, 0, &written), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(written, 0u);
}

TEST(KorPosixTest, ListFolderSortsAndSkipsDotEntries) {
  KorTestTempFolder dir;
  dir.WriteFile("b", "");
  dir.WriteFile("a", "");
  dir.WriteFile(".hidden", "");
  std::vector<std::string> names;
  ASSERT_EQ(KorOs::ListFolder(dir.Root().c_str(), names), 0);
  // Only "." and ".." are left out; a hidden file stays and sorts first because '.' comes before
  // the letters.
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a", "b"}));
  EXPECT_EQ(KorOs::ListFolder(dir.Path("missing").c_str(), names), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(KorPosixTest, ListFolderReportsAReadFailure) {
  KorTestTempFolder dir;
  dir.WriteFile("a", "");
  KorSysFaultInjector faults;
  // The first readdir call succeeds, so the listing breaks off midway. readdir returns null both
  // at the end and on failure, and only errno tells them apart.
  faults.FailNthOf(KorSysCall::kReadDir, 2);
  faults.Arm();
  std::vector<std::string> names{"stale"};
  EXPECT_EQ(KorOs::ListFolder(dir.Root().c_str(), names), -1);
  EXPECT_EQ(errno, EIO);
  faults.Disarm();
  // Neither the old content nor a partial listing may remain after a failure.
  EXPECT_TRUE(names.empty());
}

TEST(KorPosixTest, MakeFoldersMakesEveryMissingLevel) {
  KorTestTempFolder dir;
  EXPECT_EQ(KorOs::MakeFolders(dir.Path("a/b/c")), 0);
  // Levels that already exist as folders count as success.
  EXPECT_EQ(KorOs::MakeFolders(dir.Path("a/b/c")), 0);
  dir.WriteFile("file", "");
  // A file as the last level gives EEXIST; a file further up the path gives ENOTDIR.
  EXPECT_EQ(KorOs::MakeFolders(dir.Path("file")), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(KorOs::MakeFolders(dir.Path("file/x")), -1);
  EXPECT_EQ(errno, ENOTDIR);
}

TEST(KorSysFaultInjectorTest, FailsTheNthCallAndTracesTheRun) {
  KorTestTempFolder dir;
  const std::string path = dir.WriteFile("f", "abc");
  KorSysFaultInjector faults;
  // Asking for 8 bytes of a 3-byte file forces a second read that finds the end, and Fd closes the
  // file on leaving the lambda.
  auto run = [&] {
    KorOs::Fd fd(KorOs::Open(path.c_str(), O_RDONLY));
    char buffer[8];
    return fd.IsOpen() && KorOs::ReadFull(fd.Get(), buffer, sizeof buffer) == 3;
  };
  faults.Arm();
  EXPECT_TRUE(run());
  EXPECT_EQ(faults.Disarm(), 4u);  // open, read, read (end), close
  EXPECT_EQ(faults.TraceText(), "open, read, read, close");
  EXPECT_FALSE(faults.FailedCall().has_value());

  // Counting starts at 1 over calls of every kind: open is 1, the first read is 2. The trace marks
  // the failed call with '!', and the close after it shows that the descriptor is still released.
  faults.FailNth(2, EIO);
  faults.Arm();
  EXPECT_FALSE(run());
  faults.Disarm();
  EXPECT_EQ(faults.FailedCall(), KorSysCall::kRead);
  EXPECT_EQ(faults.TraceText(), "open, read!, close");

  // No errno is given, so the injector picks one that suits the call, EMFILE for open. errno is
  // cleared first so that a leftover value cannot pass the check.
  faults.FailNthOf(KorSysCall::kOpen, 1);
  faults.Arm();
  errno = 0;
  EXPECT_FALSE(run());
  EXPECT_EQ(errno, EMFILE);
  faults.Disarm();
}

TEST(KorSysFaultInjectorTest, CallsThatCannotFailPassTheFaultOn) {
  KorSysFaultInjector faults;
  // getpid is call 1 but has no way to report failure, so the fault waits for the next call,
  // access.
  faults.FailNth(1);
  faults.Arm();
  const pid_t pid = KorOs::GetPid();
  const int rc = KorOs::Access("/", F_OK);
  faults.Disarm();
  EXPECT_EQ(pid, ::getpid());
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(faults.FailedCall(), KorSysCall::kAccess);
}

}  // namespace

namespace {

TEST(KorPosixTest, CurrentFolderOfAnyLength) {
  char expected[4096];
  ASSERT_NE(::getcwd(expected, sizeof expected), nullptr);
  std::string folder;
  ASSERT_TRUE(KorOs::CurrentFolder(folder));
  EXPECT_EQ(folder, expected);
  KorSysCallOverride calls;  // a small buffer is refused once: the helper asks again with more room
  calls.Table().getcwd = [](char* buffer, std::size_t size) -> char* {
    if (size < 1024) {
      errno = ERANGE;
      return nullptr;
    }
    return KorSysCallDefaults().getcwd(buffer, size);
  };
  std::string again;
  ASSERT_TRUE(KorOs::CurrentFolder(again));
  EXPECT_EQ(again, expected);
}

}  // namespace
