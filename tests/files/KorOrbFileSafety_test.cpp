// What users trust the local-file sites with: a failure never loses or mixes a file, copies never widen
// its permissions, names keep their bytes, special files never block, codes tell what went wrong.
// Real files in a folder per test, reached through the facades and the real file sites.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/os/KorAtomicFile.h"
#include "platform/os/KorErrno.h"
#include "platform/sysbase0/KorFileServices.h"
#include "sites/KorOrbNativeFile.h"
#include "sites/KorOrbTemporaryCacheFileVaultSite.h"
#include "tests/files/FileSafetySupport.h"
#include "tests/support/KorLogCapture.h"
#include "tests/support/KorSysFaults.h"

namespace {

using filetest::Exists;
using filetest::Folder;
using filetest::ModeOf;
using filetest::UrlOf;

// A Win32 code in HRESULT form: facility 7 and code 0x20, the sharing violation. It is the answer
// expected when the file lock cannot be had, in place of the plain errno mapping the other
// failures get.
constexpr HRESULT kSharingViolation = static_cast<HRESULT>(0x80070020u);

// KorTemp of the whole program: a folder of its own, made before the registry reads it.
class KorTempEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<KorTestTempFolder>();
    ::setenv("KorTemp", folder_->Root().c_str(), 1);
    ::setenv("NO_RUX_PAVO", "1", 1);
  }
  // Removes the folder after the last test, while the program is still running normally, instead
  // of leaving it to the destruction of globals.
  void TearDown() override { folder_.reset(); }

 private:
  std::unique_ptr<KorTestTempFolder> folder_;
};
// Registration is a side effect of initialising this variable, so it happens before main runs any
// test. GoogleTest owns the environment from then on; the pointer must not be deleted here.
[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new KorTempEnvironment);

HRESULT Append(const std::string& path, const std::string& bytes) {
  // data() of the const parameter would give a pointer to const, so the call gets a writable copy
  // that lives until it returns.
  std::string copy = bytes;
  return KorOrbUrlAndStreamManager().AppendBufferInUrl(UrlOf(path), copy.data(),
                                                       static_cast<unsigned>(copy.size()));
}

// Source i goes to target i, so both lists must have the same length. A path may appear twice
// among the sources, as in the permission test.
HRESULT CopyMany(const std::vector<std::string>& from, const std::vector<std::string>& to) {
  KorArkArray<KorOrbUrl> sources, targets;
  for (const std::string& path : from) sources.Append(UrlOf(path));
  for (const std::string& path : to) targets.Append(UrlOf(path));
  return KorOrbUrlAndStreamManager().CopyUrlsToUrls(sources, targets, nullptr);
}

// Replaces the stream of `path` through its connection, as `orb put` does.
HRESULT Put(const std::string& path, const std::string& bytes) {
  KorOrbURLConnection connection;
  HRESULT hr = KorOrbUrlAndStreamManager().OpenConnection(UrlOf(path), connection, nullptr);
  if (FAILED(hr)) return hr;
  KorILockBytes2* raw = nullptr;
  connection.GetILockBytes2(raw);
  // Adopt takes over the pointer just handed out, so the early returns below need no release by
  // hand. The result of GetILockBytes2 is not looked at; the null check after this line catches a
  // connection that gave no stream.
  KorArkSR<KorILockBytes2> stream = KorArkSR<KorILockBytes2>::Adopt(raw);
  if (!stream) return E_FAIL;
  hr = stream->Open(KOR_STGM_WRITE | KOR_STGM_TRUNCATE, 0, 0, nullptr);
  if (FAILED(hr)) return hr;
  std::uint32_t written = 0;
  hr = stream->WriteAt(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
  // Close runs after a failed write too, but then with the discard flag, so that the old content
  // stays. The write's error wins over the one from Close; after a good write the result of Close
  // is the result of the put, because replacing the file can still fail there.
  const HRESULT closed = stream->Close(FAILED(hr) ? KOR_CLOSE_DISCARD : 0);
  return FAILED(hr) ? hr : closed;
}

// Waits for a forked child and answers its exit code (-1 when it did not exit).
int Reap(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// ---- 1. A failed append removes nothing -------------------------------------------------------------

TEST(AppendTest, AFailedAppendLeavesTheFileAsItWas) {
  struct Case {
    const char* label;
    KorSysCall call;  // failed with `err` on its every call during the append
    int err;
  } cases[] = {
      {"read-only file", KorSysCall::kOpen, EACCES},
      {"full file system", KorSysCall::kPWrite, ENOSPC},
      {"file-size limit", KorSysCall::kPWrite, EFBIG},
      {"held by another append", KorSysCall::kFlock, EWOULDBLOCK},
  };
  KorLogCapture quiet;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Folder dir;
    const std::string path = dir.Write("f", "what was there");
    KorSysFaultInjector faults;
    // The file is written before the faults are armed and read after they are disarmed, so the
    // injected error meets the append alone and not the test's own file work.
    faults.FailAll(c.call, c.err);
    faults.Arm();
    const auto start = std::chrono::steady_clock::now();
    const HRESULT hr = Append(path, "more");
    faults.Disarm();
    EXPECT_TRUE(FAILED(hr));
    // EWOULDBLOCK means that another holder has the lock, so it has a code of its own; the other
    // errors are expected as the direct translation of their errno.
    EXPECT_EQ(hr, c.err == EWOULDBLOCK ? kSharingViolation : KorHResultFromErrno(c.err));
    // In the flock case the lock never comes free, so an append that waited without limit would
    // hang here. The bound allows some waiting and retrying but demands that the append gives up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(dir.Read("f"), "what was there");
  }
}

TEST(AppendTest, APartlyWrittenAppendIsCutBack) {
  Folder dir;
  const std::string path = dir.Write("f", "0123456789");
  KorSysCallOverride calls;
  // Simulates a disk that fills up during the write. If the writer carries on after each short
  // write, it asks for 6, 4 and then 2 bytes: "ab" and "cd" land, and the third call fails. The
  // file is then 14 bytes long and must be cut back to its first 10.
  calls.Table().pwrite = [](int fd, const void* buffer, std::size_t count, off_t offset) -> ssize_t {
    if (count > 2) return KorSysCallDefaults().pwrite(fd, buffer, 2, offset);  // two bytes land, then full
    errno = ENOSPC;
    return -1;
  };
  KorLogCapture quiet;
  EXPECT_EQ(Append(path, "abcdef"), KorHResultFromErrno(ENOSPC));
  EXPECT_EQ(dir.Read("f"), "0123456789");
}

TEST(AppendTest, AFailedAppendToANewFileLeavesNoFile) {
  Folder dir;
  KorSysFaultInjector faults;
  // The write fails once the append has already had to create the file, so the append must take
  // away the empty file it made itself. That differs from the cases above, where the file existed
  // before and must stay.
  faults.FailAll(KorSysCall::kPWrite, ENOSPC);
  faults.Arm();
  KorLogCapture quiet;
  EXPECT_EQ(Append(dir.Path("new"), "bytes"), KorHResultFromErrno(ENOSPC));
  faults.Disarm();
  EXPECT_FALSE(Exists(dir.Path("new")));
}

TEST(AppendTest, ARealFileSizeLimitFailsTheAppendAndKeepsTheFile) {
  Folder dir;
  const std::string path = dir.Write("f", std::string(1000, 'x'));
  // The limit holds for a whole process, and an unprivileged process cannot raise its hard limit
  // again, so it is set in a child and the test program keeps its own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The file holds 1000 bytes, so 24 of the 100 appended ones fit below 1024 before the kernel
    // answers EFBIG. SIGXFSZ is ignored above because its default action would end the child
    // before the error could be returned.
    struct rlimit limit = {1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    KorLogCapture quiet;
    const HRESULT hr = Append(path, std::string(100, 'y'));
    // _exit leaves at once: the child neither unwinds into the test runner nor destroys `dir`,
    // which the parent still reads, nor flushes buffers it inherited.
    _exit(hr == KorHResultFromErrno(EFBIG) ? 0 : 1);
  }
  EXPECT_EQ(Reap(child), 0);
  EXPECT_EQ(dir.Read("f"), std::string(1000, 'x'));
}

// ---- 2. Concurrent appends keep every byte ----------------------------------------------------------

// 8 processes append 50 records each; every append that answers success has its record in the file,
// whole, and the file holds nothing else.
TEST(AppendTest, ConcurrentAppendsFromProcessesKeepEveryRecordWhole) {
  Folder dir;
  const std::string path = dir.Path("log");
  constexpr int kProcesses = 8, kAppends = 50;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      KorLogCapture quiet;
      int done = 0;
      for (int i = 0; i < kAppends; ++i) {
        std::string record = "P" + std::to_string(p) + "-" + std::to_string(i) + ":";
        // Each record is 999 bytes: a unique prefix such as "P3-17:", filled up to 997 with the
        // process's own letter ('d' for process 3), then "|\n". The fixed length lets the check
        // below step through the file without parsing it.
        record.resize(997, static_cast<char>('a' + p));
        record += "|\n";
        if (SUCCEEDED(Append(path, record))) ++done;
      }
      // The number of successful appends travels as the exit code; at most 50, it fits into the 8
      // bits.
      _exit(done);
    }
    children.push_back(child);
  }
  int succeeded = 0;
  for (pid_t child : children) succeeded += Reap(child);
  EXPECT_EQ(succeeded, kProcesses * kAppends) << "appends wait for each other";
  const std::string content = dir.Read("log");
  // Measured against the appends that reported success, not against the 400 attempted: a failed
  // append must leave no bytes, and a successful one must not lose any. With all 400 done the file
  // has 399600 bytes.
  ASSERT_EQ(content.size(), static_cast<std::size_t>(succeeded) * 999);
  std::map<std::string, int> seen;
  for (std::size_t at = 0; at < content.size(); at += 999) {
    const std::string record = content.substr(at, 999);
    // Two records written into each other would shift or overwrite the end mark at this fixed
    // place.
    EXPECT_EQ(record.substr(997), "|\n") << "record at " << at;
    ++seen[record.substr(0, record.find(':'))];
  }
  // The prefixes are unique, so a record that was lost and replaced by a second copy of another
  // would make this count too small even though the file size is right.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(succeeded));
}

// ---- 3. Whole-file replacement ----------------------------------------------------------------------

TEST(ReplaceTest, CopyPutAndMassiveCopyKeepTheOldTargetWhenTheyFail) {
  struct Case {
    const char* label;
    KorSysCall write;  // the call that moves the bytes: it fails after the target was opened
    // The size chooses the way a massive copy works: the 100 and 4096 byte sources go through read
    // and write, the 700000 byte one through copy_file_range. A changed threshold can make a case
    // miss its fault, and the copy then succeeds where ENOSPC is expected.
    std::size_t sourceSize;
    std::function<HRESULT(const Folder&)> run;
  } cases[] = {
      {"copy", KorSysCall::kPWrite, 700000,
       [](const Folder& d) {
         return KorOrbUrlAndStreamManager().CopyUrlToUrl(UrlOf(d.Path("src")), UrlOf(d.Path("dst")), nullptr,
                                                         1);
       }},
      {"put", KorSysCall::kPWrite, 700000, [](const Folder& d) { return Put(d.Path("dst"), "new content"); }},
      {"massive copy", KorSysCall::kCopyFileRange, 700000,
       [](const Folder& d) { return CopyMany({d.Path("src")}, {d.Path("dst")}); }},
      {"massive copy, small file read", KorSysCall::kRead, 100,
       [](const Folder& d) { return CopyMany({d.Path("src")}, {d.Path("dst")}); }},
      {"massive copy, small file written", KorSysCall::kWrite, 4096,
       [](const Folder& d) { return CopyMany({d.Path("src")}, {d.Path("dst")}); }},
  };
  KorLogCapture quiet;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Folder dir;
    dir.Write("src", std::string(c.sourceSize, 'n'));
    dir.Write("dst", "old target");
    KorSysFaultInjector faults;
    faults.FailNthOf(c.write, 1, ENOSPC);
    faults.Arm();
    EXPECT_EQ(c.run(dir), KorHResultFromErrno(ENOSPC));
    faults.Disarm();
    EXPECT_EQ(dir.Read("dst"), "old target");
    // The exact list also shows that the failed run cleaned up its temporary file.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"dst", "src"}));
  }
}

// Several processes copy their own tree into one folder at the same time: each file ends as one version,
// whole, never a mix.
TEST(ReplaceTest, ConcurrentMassiveCopiesIntoOneFolderNeverMixVersions) {
  Folder dir;
  constexpr int kWriters = 4, kFiles = 30;
  std::vector<std::string> versions;
  for (int w = 0; w < kWriters; ++w) {
    // The versions differ in letter and in length (200000, 201000, 202000 and 203000 bytes), so a
    // file mixed from two of them, or cut short, equals none of them.
    versions.push_back(std::string(200000 + 1000 * w, static_cast<char>('A' + w)));
    for (int f = 0; f < kFiles; ++f)
      dir.Write("tree" + std::to_string(w) + "_" + std::to_string(f), versions[w]);
  }
  ASSERT_EQ(::mkdir(dir.Path("out").c_str(), 0755), 0);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::vector<std::string> from, to;
      for (int f = 0; f < kFiles; ++f) {
        from.push_back(dir.Path("tree" + std::to_string(w) + "_" + std::to_string(f)));
        to.push_back(dir.Path("out/f" + std::to_string(f)));
      }
      KorLogCapture quiet;
      bool ok = true;
      // Repeating the copy makes it likely that the processes really overlap. After a failure `ok`
      // stays false and the remaining rounds are skipped.
      for (int round = 0; round < 5; ++round) ok = ok && SUCCEEDED(CopyMany(from, to));
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) EXPECT_EQ(Reap(child), 0);
  for (int f = 0; f < kFiles; ++f) {
    const std::string content = dir.Read("out/f" + std::to_string(f));
    // Which writer comes last is not fixed, so any complete version is accepted.
    EXPECT_NE(std::find(versions.begin(), versions.end(), content), versions.end()) << "f" << f;
  }
  EXPECT_EQ(dir.Names("out").size(), static_cast<std::size_t>(kFiles)) << "no temporary file left";
}

// A copy killed in the middle leaves the old target whole; the temporary file it leaves is recognised.
TEST(ReplaceTest, ACopyKilledInTheMiddleLeavesTheOldTarget) {
  Folder dir;
  dir.Write("src", std::string(4 << 20, 'n'));
  dir.Write("dst", "old target");
  // The pipe tells the parent that the child is inside the copy, so the kill needs no guessed
  // delay.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The replacement below captures nothing, so it reaches the descriptor through a static. It is
    // initialised in the child, after the fork.
    static int s_ready = ready[1];
    KorSysCallOverride calls;  // the copy stops for good after its first megabyte
    // The first call is held to 1 MiB of the 4 MiB source. The second reports through the pipe and
    // then sleeps, so the kill finds a partly written temporary file.
    calls.Table().copy_file_range = [](int in, off_t* inAt, int out, off_t* outAt, std::size_t,
                                       unsigned flags) {
      static int s_calls = 0;
      if (s_calls++ > 0) {
        (void)!::write(s_ready, "r", 1);
        for (;;) ::pause();
      }
      return KorSysCallDefaults().copy_file_range(in, inAt, out, outAt, 1 << 20, flags);
    };
    CopyMany({dir.Path("src")}, {dir.Path("dst")});
    // Reached only when the copy returns instead of stopping in its second call.
    _exit(3);
  }
  ::close(ready[1]);
  char byte = 0;
  // The parent has closed its own writing end, so if the child exits without reporting, read gives
  // 0 and the test fails here instead of waiting forever.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  // -1 confirms death by signal. Waiting also makes sure that the child is gone before the folder
  // is examined.
  EXPECT_EQ(Reap(child), -1);
  EXPECT_EQ(dir.Read("dst"), "old target");
  std::vector<std::string> names = dir.Names();
  ASSERT_EQ(names.size(), 3u);
  // The leftover is expected first in the list, so its name must sort before "dst" and "src".
  EXPECT_TRUE(KorIsAtomicFileLeftover(names[0])) << names[0];
  int removed = 0;
  EXPECT_EQ(KorRemoveAtomicFileLeftovers(dir.Root(), 0, &removed), S_OK);
  EXPECT_EQ(removed, 1);
}

// ---- 4. Permissions ---------------------------------------------------------------------------------

TEST(PermissionTest, CopiesTakeTheSourcesBitsAndPutsTheUsualOnes) {
  Folder dir;
  const mode_t mask = filetest::Umask();
  dir.Write("secret", "s", 0600);
  dir.Write("tool", "t", 0755);
  dir.Write("kept", "k", 0640);
  ASSERT_EQ(CopyMany({dir.Path("secret"), dir.Path("tool"), dir.Path("secret")},
                     {dir.Path("secret.copy"), dir.Path("tool.copy"), dir.Path("kept")}),
            S_OK);
  // New copies get the source's bits less the umask. With a umask of 022, 0600 and 0755 stay as
  // they are; with 077 the tool's copy becomes 0700.
  EXPECT_EQ(ModeOf(dir.Path("secret.copy")), 0600 & ~mask);
  EXPECT_EQ(ModeOf(dir.Path("tool.copy")), 0755 & ~mask);
  EXPECT_EQ(ModeOf(dir.Path("kept")), 0640u) << "a replaced file keeps its bits";
  EXPECT_EQ(dir.Read("kept"), "s");
  ASSERT_EQ(Put(dir.Path("put.new"), "p"), S_OK);
  // A put has no source file to take bits from, so a new file starts from 0666: 0644 under a umask
  // of 022. The put over "secret" below must keep 0600 and not fall back to this default.
  EXPECT_EQ(ModeOf(dir.Path("put.new")), 0666 & ~mask);
  ASSERT_EQ(Put(dir.Path("secret"), "replaced"), S_OK);
  EXPECT_EQ(ModeOf(dir.Path("secret")), 0600u);
}

// ---- 5. Native names round-trip ---------------------------------------------------------------------

TEST(NativeNameTest, NamesThatAreNotUtf8ReachTheirOwnFileOnly) {
  Folder dir;
  const std::string bad = dir.Write("bad\xff", "the real one");
  const std::string other = dir.Write("bad\xfe", "another");
  // These three bytes are the UTF-8 form of U+FFFD, the replacement character. A conversion that
  // swaps undecodable bytes for it would turn both names above into this one, and the copy or the
  // release would hit the decoy.
  const std::string decoy = dir.Write("bad\xef\xbf\xbd", "the decoy");
  // Through the URL's text form and back, as a tool or a list file carries it.
  const KorOrbUrl url(UrlOf(bad).ToUnicodeString());
  std::string native;
  KorUnicodeString path;
  ASSERT_EQ(KorOrbUrlUtils::FromUrlToNativeFilePath(url, path, 0), S_OK);
  ASSERT_TRUE(path.ToNative(native));
  EXPECT_EQ(native, bad);

  KorLogCapture quiet;
  EXPECT_EQ(CopyMany({bad}, {dir.Path("out")}), S_OK);
  EXPECT_EQ(dir.Read("out"), "the real one");
  EXPECT_EQ(KorOrbUrlAndStreamManager().ReleaseURL(UrlOf(other), nullptr), S_OK);
  EXPECT_FALSE(Exists(other));
  EXPECT_EQ(dir.Read("bad\xef\xbf\xbd"), "the decoy");
  EXPECT_EQ(CopyMany({dir.Path("out")}, {dir.Path("bad\xfe.copy")}), S_OK);
  EXPECT_EQ(dir.Read("bad\xfe.copy"), "the real one");
}

TEST(NativeNameTest, AUrlThatNamesNoNativeFileFailsAndTouchesNothing) {
  Folder dir;
  dir.Write("a\xef\xbf\xbd", "decoy");
  KorUnicodeString text = UrlOf(dir.Path("a")).ToUnicodeString();
  // A lone high surrogate has no UTF-8 form. If it were replaced by U+FFFD, the release would
  // delete the decoy "a\xef\xbf\xbd"; the conversion must fail instead.
  const char16_t lone[] = {0xD800};
  text += KorUnicodeString(lone, 1);
  KorLogCapture quiet;
  EXPECT_TRUE(FAILED(KorOrbUrlAndStreamManager().ReleaseURL(KorOrbUrl(text), nullptr)));
  EXPECT_EQ(dir.Read("a\xef\xbf\xbd"), "decoy");
}

// ---- 6. FIFOs and devices never block -----------------------------------------------------------------

TEST(SpecialFileTest, FifosAndDevicesFailAtOnce) {
  Folder dir;
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0600), 0);
  const std::string data = dir.Write("data", "bytes");
  ::alarm(60);  // a blocking open would hang the test: end it instead
  KorOrbUrlAndStreamManager streams;
  KorLogCapture quiet;
  // Both kinds are tried as source and as target of each operation. Opening a FIFO in blocking
  // mode waits for the other end, which never comes here.
  for (const std::string& special : {dir.Path("fifo"), std::string("/dev/null")}) {
    SCOPED_TRACE(special);
    KorMD5 digest;
    EXPECT_EQ(streams.GetStreamMD5(UrlOf(special), digest), KOR_E_NOT_REGULAR_FILE);
    EXPECT_EQ(streams.CheckStreamIntegrity(UrlOf(special)), KOR_E_NOT_REGULAR_FILE);
    EXPECT_EQ(CopyMany({special}, {dir.Path("copy")}), KOR_E_NOT_REGULAR_FILE);
    EXPECT_EQ(streams.CopyUrlToUrl(UrlOf(special), UrlOf(dir.Path("copy")), nullptr, 1),
              KOR_E_NOT_REGULAR_FILE);
    EXPECT_EQ(CopyMany({data}, {special}), KOR_E_NOT_REGULAR_FILE);
    EXPECT_EQ(streams.CopyUrlToUrl(UrlOf(data), UrlOf(special), nullptr, 1), KOR_E_NOT_REGULAR_FILE);
    EXPECT_EQ(Append(special, "x"), KOR_E_NOT_REGULAR_FILE);
    EXPECT_EQ(Put(special, "x"), KOR_E_NOT_REGULAR_FILE);
  }
  ::alarm(0);
  EXPECT_FALSE(Exists(dir.Path("copy")));
  struct stat info {};
  // lstat looks at the name itself. A replacement through a temporary file and a rename would have
  // put a regular file in the FIFO's place without any error.
  ASSERT_EQ(::lstat(dir.Path("fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO is still a FIFO";
}

// ---- 7. Sources whose size says nothing ---------------------------------------------------------------

TEST(SourceSizeTest, ASourceThatStatesNoSizeIsReadToItsEnd) {
  Folder dir;
  std::string expected;
  ASSERT_TRUE(KorOs::ReadWholeFile("/proc/version", expected));
  ASSERT_FALSE(expected.empty());
  struct stat info {};
  ASSERT_EQ(::stat("/proc/version", &info), 0);
  ASSERT_EQ(info.st_size, 0) << "the point of the test: a size of 0 with content";
  // A copy that trusted the stated size of 0 would produce an empty file and report success.
  EXPECT_EQ(CopyMany({"/proc/version"}, {dir.Path("version")}), S_OK);
  EXPECT_EQ(dir.Read("version"), expected);
}

// The source's stated size is off by `delta` bytes: it ended early (more stated than held: the copy
// fails and the old target stays) or it grew after its size was read (less stated: all of it is copied).
// Small sources (one read) and large ones (in-kernel copy) both.
TEST(SourceSizeTest, ASourceEndingBeforeItsStatedSizeFailsOneThatGrewIsCopiedWhole) {
  // The fstat replacement captures nothing, so the path and the offset of the current case reach
  // it through statics, set anew for each case.
  static std::string s_source;
  static off_t s_delta;
  const std::string tiny = "a source of 25 bytes long";
  const std::string large = std::string(300000, 'l') + tiny;
  struct Case {
    const char* name;
    const std::string& content;
    // Stated size minus real size. For the 25-byte source, 100 states 125 bytes, -3 states 22 and
    // -24 states 1. The "stated 4096" case subtracts the 300025 real bytes, so a large file first
    // looks like a small one.
    off_t delta;
    HRESULT expected;
  } cases[] = {
      {"small, ends 100 bytes early", tiny, 100, static_cast<HRESULT>(0x80070026u)},
      {"small, ends 1 byte early", tiny, 1, static_cast<HRESULT>(0x80070026u)},
      {"small, grew by 3 bytes", tiny, -3, S_OK},
      {"small, grew by all but 1 byte", tiny, -24, S_OK},
      {"small, stated 4096, grew past it", large, 4096 - static_cast<off_t>(large.size()), S_OK},
      {"large, ends 100 bytes early", large, 100, static_cast<HRESULT>(0x80070026u)},
      {"large, grew by 3 bytes", large, -3, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder dir;
    dir.Write("src", c.content);
    dir.Write("dst", "old target");
    s_source = dir.Path("src");
    s_delta = c.delta;
    KorSysCallOverride calls;
    calls.Table().fstat = [](int fd, struct stat* info) {
      const int rc = KorSysCallDefaults().fstat(fd, info);
      struct stat named {};
      // Only the source's descriptor gets the false size, recognised by its inode; the target and
      // other files keep theirs. The direct ::stat call does not pass through the replaced table.
      if (rc == 0 && ::stat(s_source.c_str(), &named) == 0 && named.st_ino == info->st_ino)
        info->st_size += s_delta;
      return rc;
    };
    KorLogCapture quiet;
    EXPECT_EQ(CopyMany({dir.Path("src")}, {dir.Path("dst")}), c.expected);
    EXPECT_EQ(dir.Read("dst"), SUCCEEDED(c.expected) ? c.content : "old target");
  }
}

// A source is opened non-blocking (a FIFO must not hang the open) and stays so while the in-kernel copy
// works; a file system that answers EAGAIN to it, or a copy that falls back to read(), gets a blocking
// descriptor and the whole content.
TEST(SourceSizeTest, ANonBlockingSourceIsMadeBlockingWhereACallNeedsIt) {
  struct Case {
    const char* name;
    bool rangeCopies;  // copy_file_range works between the files (else EXDEV: read and write)
    std::size_t size;
  } cases[] = {{"in-kernel copy answering EAGAIN", true, 100000},
               {"read and write copy", false, 100000},
               {"small source, read at once", true, 16}};
  static bool s_rangeCopies;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder dir;
    const std::string content(c.size, 'n');
    dir.Write("src", content);
    dir.Write("dst", "old target");
    s_rangeCopies = c.rangeCopies;
    KorSysCallOverride calls;
    calls.Table().copy_file_range = [](int in, off_t* inAt, int out, off_t* outAt, std::size_t count,
                                       unsigned flags) -> ssize_t {
      if (!s_rangeCopies) {
        // EXDEV makes the kernel copy unavailable, so the copy has to fall back to read and write.
        errno = EXDEV;
        return -1;
      }
      // Refuses until the copy has cleared O_NONBLOCK on the source; then the real call runs. A
      // copy that took EAGAIN as final would fail, and one that retried without clearing the flag
      // would never end.
      if ((::fcntl(in, F_GETFL) & O_NONBLOCK) != 0) {
        errno = EAGAIN;
        return -1;
      }
      return KorSysCallDefaults().copy_file_range(in, inAt, out, outAt, count, flags);
    };
    calls.Table().read = [](int fd, void* buffer, std::size_t count) -> ssize_t {
      struct stat info {};
      // Limited to regular files, so reads from pipes and the like behave as usual.
      if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0) {
        errno = EAGAIN;
        return -1;
      }
      return KorSysCallDefaults().read(fd, buffer, count);
    };
    EXPECT_EQ(CopyMany({dir.Path("src")}, {dir.Path("dst")}), S_OK);
    EXPECT_EQ(dir.Read("dst"), content);
  }
}

// ---- 8. Codes that tell what went wrong ---------------------------------------------------------------

TEST(CodeTest, LongPathsLinkLoopsAndSquattedFoldersHaveTheirOwnCodes) {
  Folder dir;
  // "a" points to "b" and "b" to "a", so resolving either gives ELOOP. Link targets need not exist
  // when a link is made.
  ASSERT_EQ(::symlink("b", dir.Path("a").c_str()), 0);
  ASSERT_EQ(::symlink("a", dir.Path("b").c_str()), 0);
  KorOrbUrlAndStreamManager streams;
  KorLogCapture quiet;
  KorMD5 digest;
  // A name of 300 bytes is above the usual limit of 255 for one path component. The expected code
  // is Win32 error 206, file name too long; the loop below gives 1921, name cannot be resolved.
  EXPECT_EQ(streams.GetStreamMD5(UrlOf(dir.Path(std::string(300, 'n'))), digest),
            static_cast<HRESULT>(0x800700CEu));
  EXPECT_EQ(streams.GetStreamMD5(UrlOf(dir.Path("a")), digest), static_cast<HRESULT>(0x80070781u));
  EXPECT_EQ(CopyMany({dir.Path("a")}, {dir.Path("c")}), static_cast<HRESULT>(0x80070781u));
}

TEST(CodeTest, ASquattedTemporaryCacheFolderIsAccessDenied) {
  const std::string folder =
      std::string(std::getenv("KorTemp")) + "/KorOrbTemporaryCache-" + std::to_string(::geteuid());
  // An earlier test may have made this folder, and symlink fails if the name is taken.
  KorRemoveDirectoryR(KorUnicodeString(folder));
  ASSERT_EQ(::symlink("/", folder.c_str()), 0);  // someone else's folder under our name
  int index = 0;
  KorLogCapture quiet;
  ASSERT_EQ(KorOrbRegisterTemporaryCacheFileSite(index), S_OK);
  KorOrbUrl created;
  // Registering the site succeeds; the refusal comes when the first file is to be created. The
  // link is removed afterwards because KorTemp is shared by the whole program, and later tests
  // would run into it.
  EXPECT_EQ(KorOrbUrlAndStreamManager().CreateUrlFromUrlPattern(index, KorOrbUrl(), created, nullptr),
            E_ACCESSDENIED);
  ::unlink(folder.c_str());
}

// ---- 9. Sparse files stay sparse ----------------------------------------------------------------------

TEST(SparseTest, HolesStayHoles) {
  Folder dir;
  const std::string path = dir.Path("sparse");
  {
    KorOs::Fd fd(KorOs::Open(path.c_str(), O_WRONLY | O_CREAT, 0644));
    ASSERT_TRUE(fd.IsOpen());
    const std::string block(4096, 'd');
    // Blocks at 0, at 2.5 GiB and in the last 4 KiB before 5 GiB, with holes between. off_t{5}
    // keeps the shifts in 64 bits; as int they would overflow.
    for (off_t at : {off_t{0}, off_t{5} << 29, (off_t{5} << 30) - 4096})
      ASSERT_EQ(KorOs::PWriteAll(fd.Get(), block.data(), block.size(), at), 0);
  }
  struct stat source {};
  ASSERT_EQ(::stat(path.c_str(), &source), 0);
  ASSERT_EQ(source.st_size, off_t{5} << 30);
  ASSERT_EQ(CopyMany({path}, {dir.Path("copy")}), S_OK);
  struct stat copy {};
  ASSERT_EQ(::stat(dir.Path("copy").c_str(), &copy), 0);
  EXPECT_EQ(copy.st_size, source.st_size);
  // st_blocks counts units of 512 bytes. The data needs 24 of them; the 1 MiB bound leaves room
  // for file system overhead yet is far below a filled-in copy.
  EXPECT_LE(copy.st_blocks * 512, 1 << 20) << "a 5 GiB copy of 12 KiB of data";
  KorOs::Fd fd(KorOs::Open(dir.Path("copy").c_str(), O_RDONLY));
  std::string block(4096, '\0');
  for (off_t at : {off_t{0}, off_t{5} << 29, (off_t{5} << 30) - 4096}) {
    ASSERT_EQ(KorOs::PReadFull(fd.Get(), block.data(), block.size(), at), 4096);
    EXPECT_EQ(block, std::string(4096, 'd')) << at;
  }
  // 1 MiB lies inside the first hole, so it must read as zeros.
  ASSERT_EQ(KorOs::PReadFull(fd.Get(), block.data(), block.size(), 1 << 20), 4096);
  EXPECT_EQ(block, std::string(4096, '\0'));
}

}  // namespace
