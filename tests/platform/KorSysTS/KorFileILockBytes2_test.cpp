/*
 * Tests the byte stream over a real file, from creation through Open, transfers and Close. Open's
 * mode decides between reading, writing in place, and a truncating write that leaves the old file
 * visible until Close. Its option can ask for an exclusive hold, which a second holder is refused
 * until the first closes or is released. The tests work in a temporary folder and check both the
 * returned codes and what the file system shows afterwards. One test replaces the flock call to
 * force a race that is hard to hit by chance.
 */
#include "platform/KorSysTS/KorFileILockBytes2.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/KorArk/KorArkSR.h"
#include "platform/os/KorAtomicFile.h"
#include "platform/os/KorErrno.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "tests/support/KorSysFaults.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

using Stream = KorArkSR<KorILockBytes2>;

constexpr HRESULT kSharingViolation = static_cast<HRESULT>(0x80070020u);

class KorFileILockBytes2Test : public testing::Test {
 protected:
  Stream Make(const std::string& name) {
    KorILockBytes2* raw = nullptr;
    EXPECT_EQ(KorCreateFileILockBytes2(KorUnicodeString(dir_.Path(name)), &raw, 0), S_OK);
    // Takes over the reference that the creation call returned instead of adding one. With an
    // extra reference the stream would outlive its handle, and the test that expects the last
    // release to drop the hold would fail.
    return Stream::Adopt(raw);
  }
  static HRESULT Write(const Stream& s, std::uint64_t offset, const std::string& bytes) {
    std::uint32_t written = 0;
    HRESULT hr = s->WriteAt(offset, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
    // A successful write must be complete. The count is checked here, so the tests themselves need
    // to compare just the returned code.
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(written, bytes.size());
    }
    return hr;
  }
  static std::string Read(const Stream& s, std::uint64_t offset, std::uint32_t count, HRESULT* hr = nullptr) {
    std::string buffer(count, '?');
    std::uint32_t read = 12345;
    HRESULT result = s->ReadAt(offset, buffer.data(), count, &read);
    if (hr) *hr = result;
    // The count is used on success alone. Its start value of 12345 would show up as a wrong length
    // if a successful read left it unset.
    buffer.resize(FAILED(result) ? 0 : read);
    return buffer;
  }
  static std::uint64_t Size(const Stream& s) {
    STATSTG st;
    EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    return st.cbSize;
  }

  KorTestTempFolder dir_;
};

TEST_F(KorFileILockBytes2Test, WriteOpensTruncateOnlyWithTheFlag) {
  struct Case {
    const char* label;
    std::uint32_t mode;
    const char* expected;
  };
  // The two pairs ask for the same access and differ in the high bits of the mode. Writing "HI"
  // over "hello world" in place changes two bytes and gives "HIllo world", while a truncating open
  // leaves just "HI".
  const Case cases[] = {
      {"copy target mode truncates", 0x80008001u, "HI"},
      {"read-write with the flag truncates", 0x80008002u, "HI"},
      {"write without the flag keeps the tail", 0x1u, "HIllo world"},
      {"read-write without the flag keeps the tail", 0x2u, "HIllo world"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    dir_.WriteFile("f", "hello world");
    Stream s = Make("f");
    ASSERT_EQ(s->Open(c.mode, 0, 0, nullptr), S_OK);
    EXPECT_EQ(Write(s, 0, "HI"), S_OK);
    EXPECT_EQ(s->Close(0), S_OK);
    EXPECT_EQ(dir_.ReadFile("f"), c.expected);
  }
}

TEST_F(KorFileILockBytes2Test, ReadOpenWithTheFlagKeepsTheFileAndRefusesWrites) {
  dir_.WriteFile("f", "hello");
  Stream s = Make("f");
  ASSERT_EQ(s->Open(0x80008000u, 0, 0, nullptr), S_OK);
  EXPECT_EQ(Read(s, 0, 5), "hello");
  // The stream itself is open, so this is not E_UNEXPECTED: the code matches what the system
  // reports for writing to a descriptor opened for reading.
  EXPECT_EQ(Write(s, 0, "X"), KorHResultFromErrno(EBADF));
  EXPECT_EQ(s->Close(0), S_OK);
  EXPECT_EQ(dir_.ReadFile("f"), "hello");
}

TEST_F(KorFileILockBytes2Test, WriteOpenCreatesTheFileButNoFolder) {
  Stream created = Make("new");
  ASSERT_EQ(created->Open(0x80008001u, 0x800000u, 0, nullptr), S_OK);
  EXPECT_EQ(Write(created, 0, "abc"), S_OK);
  EXPECT_EQ(created->Close(0), S_OK);
  EXPECT_EQ(dir_.ReadFile("new"), "abc");

  Stream deep = Make("missing/f");
  // The parent folder does not exist, and the open must report that without creating it.
  EXPECT_EQ(deep->Open(0x80008001u, 0, 0, nullptr), KorHResultFromErrno(ENOENT));
  struct stat st;
  EXPECT_NE(::stat(dir_.Path("missing").c_str(), &st), 0);

  Stream absent = Make("absent");
  EXPECT_EQ(absent->Open(0x80008000u, 0, 0, nullptr), KorHResultFromErrno(ENOENT));
  EXPECT_NE(::stat(dir_.Path("absent").c_str(), &st), 0);
}

TEST_F(KorFileILockBytes2Test, ReadsDeliverFewerBytesAtTheEnd) {
  dir_.WriteFile("f", "0123456789");
  Stream s = Make("f");
  ASSERT_EQ(s->Open(0, 0, 0, nullptr), S_OK);
  struct Case {
    std::uint64_t offset;
    std::uint32_t count;
    const char* expected;
  };
  // Reading past the end is not an error: offset 5 with count 100 gives the 5 bytes left, and
  // offsets 10 and 50 give none, still with S_OK.
  const Case cases[] = {{0, 10, "0123456789"}, {5, 100, "56789"}, {10, 4, ""}, {50, 4, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.count);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(Read(s, c.offset, c.count, &hr), c.expected);
    EXPECT_EQ(hr, S_OK);
  }
}

TEST_F(KorFileILockBytes2Test, ReadWriteStreamGrowsResizesAndReportsItsSize) {
  Stream s = Make("f");
  ASSERT_EQ(s->Open(KOR_STGM_READWRITE, 0, 0, nullptr), S_OK);
  std::string big(300001, 'b');
  // The last byte differs from the rest, so a transfer that stopped early or put the tail in the
  // wrong place would be noticed.
  big[300000] = 'E';
  EXPECT_EQ(Write(s, 0, big), S_OK);
  EXPECT_EQ(Size(s), 300001u);
  EXPECT_EQ(Read(s, 0, 300001), big);
  // Starts two bytes past the end, which leaves a gap at 300001 and 300002 that reads back as
  // zeros. The expected string is built with an explicit length because it would otherwise stop at
  // the first zero byte.
  EXPECT_EQ(Write(s, 300003, "Z"), S_OK);
  EXPECT_EQ(Read(s, 300000, 10), std::string("E\0\0Z", 4));
  EXPECT_EQ(s->SetSize(2), S_OK);
  EXPECT_EQ(Size(s), 2u);
  EXPECT_EQ(s->Flush(), S_OK);
  EXPECT_EQ(s->Close(0), S_OK);
  // Closed, Stat reads the size from the path.
  EXPECT_EQ(Size(s), 2u);
  EXPECT_EQ(dir_.ReadFile("f"), "bb");
}

TEST_F(KorFileILockBytes2Test, ExclusiveHoldMakesASecondHolderFail) {
  dir_.WriteFile("f", "content");
  Stream first = Make("f");
  Stream second = Make("f");
  Stream reader = Make("f");
  ASSERT_EQ(first->Open(KOR_STGM_READWRITE, KOR_OPEN_OPTION_EXCLUSIVE, 0, nullptr), S_OK);
  // This mode would truncate, so the open must be refused before it has any effect on the file
  // that the first stream holds.
  EXPECT_EQ(second->Open(0x80008001u, 0x2, 0, nullptr), kSharingViolation);
  // The refused open did not truncate the held file.
  EXPECT_EQ(dir_.ReadFile("f"), "content");
  EXPECT_EQ(Write(first, 0, "CON"), S_OK);
  // An open that does not ask for the hold is not hindered.
  ASSERT_EQ(reader->Open(0, 0, 0, nullptr), S_OK);
  EXPECT_EQ(Read(reader, 0, 10), "CONtent");
  EXPECT_EQ(reader->Close(0), S_OK);
  EXPECT_EQ(first->Close(0), S_OK);
  EXPECT_EQ(second->Open(0x2, 0x2, 0, nullptr), S_OK);
  EXPECT_EQ(second->Close(0), S_OK);
}

TEST_F(KorFileILockBytes2Test, LastReleaseClosesTheDescriptorAndDropsTheHold) {
  dir_.WriteFile("f", "x");
  {
    Stream holder = Make("f");
    ASSERT_EQ(holder->Open(0x2, 0x2, 0, nullptr), S_OK);
    Stream other = Make("f");
    // Both streams belong to one process and still conflict, because a flock hold belongs to the
    // open file and not to the process.
    EXPECT_EQ(other->Open(0x2, 0x2, 0, nullptr), kSharingViolation);
  }
  // No Close was called above. The end of the block released both streams, and that alone has to
  // free the hold.
  Stream later = Make("f");
  EXPECT_EQ(later->Open(0x2, 0x2, 0, nullptr), S_OK);
}

TEST_F(KorFileILockBytes2Test, ClosedStreamRefusesTransfersAndOpenStreamRefusesASecondOpen) {
  dir_.WriteFile("f", "abc");
  Stream s = Make("f");
  HRESULT hr = S_OK;
  Read(s, 0, 3, &hr);
  EXPECT_EQ(hr, E_UNEXPECTED);
  EXPECT_EQ(Write(s, 0, "x"), E_UNEXPECTED);
  EXPECT_EQ(s->SetSize(0), E_UNEXPECTED);
  EXPECT_EQ(s->Close(0), S_FALSE);
  // A refused mode leaves the stream closed, so the valid open after it can succeed.
  EXPECT_EQ(s->Open(3, 0, 0, nullptr), E_INVALIDARG);
  ASSERT_EQ(s->Open(0, 0, 0, nullptr), S_OK);
  // The second open asks for truncation, and the unchanged "abc" at the end shows that the refusal
  // came without touching the file.
  EXPECT_EQ(s->Open(0x80008001u, 0, 0, nullptr), E_UNEXPECTED);
  EXPECT_EQ(s->Close(0), S_OK);
  EXPECT_EQ(s->Close(0), S_FALSE);
  EXPECT_EQ(dir_.ReadFile("f"), "abc");
}

// The descriptors of this process open on `path`, with their fcntl flags.
std::vector<int> DescriptorFlagsOn(const std::string& path) {
  std::vector<int> flags;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // The entries are links to the open files. One that cannot be read yields an empty path and is
    // skipped, and the descriptor used for this listing points at the folder, so it does not match
    // either.
    if (std::filesystem::read_symlink(entry.path(), ec) != path) continue;
    flags.push_back(::fcntl(std::stoi(entry.path().filename().string()), F_GETFD));
  }
  return flags;
}

TEST_F(KorFileILockBytes2Test, DescriptorIsNotInheritedAndIsClosedByClose) {
  std::string path = dir_.WriteFile("f", "x");
  char resolved[PATH_MAX];
  // The links under /proc show resolved paths, so a temporary folder reached through a symbolic
  // link would not match by its plain name.
  ASSERT_NE(::realpath(path.c_str(), resolved), nullptr);
  Stream s = Make("f");
  ASSERT_EQ(s->Open(0x2, 0, 0, nullptr), S_OK);
  std::vector<int> flags = DescriptorFlagsOn(resolved);
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_TRUE(flags[0] & FD_CLOEXEC);
  EXPECT_EQ(s->Close(0), S_OK);
  EXPECT_TRUE(DescriptorFlagsOn(resolved).empty());
}

TEST_F(KorFileILockBytes2Test, StatOfAMissingFileFailsWithTheSystemCode) {
  Stream s = Make("absent");
  STATSTG st;
  EXPECT_EQ(s->Stat(&st, 1), KorHResultFromErrno(ENOENT));
}

TEST_F(KorFileILockBytes2Test, CreationRefusesBadArguments) {
  KorILockBytes2* out = nullptr;
  EXPECT_EQ(KorCreateFileILockBytes2(KorUnicodeString(""), &out), E_INVALIDARG);
  // The length of 8 keeps the embedded zero byte. A system call would stop there and use "/tmp/a",
  // a different file from the one named.
  EXPECT_EQ(KorCreateFileILockBytes2(KorUnicodeString(std::string("/tmp/a\0b", 8)), &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(KorCreateFileILockBytes2(KorUnicodeString("/tmp/x"), nullptr), E_INVALIDARG);
}

// A truncating write open replaces the whole file at Close: until then, and whenever the writer gives up,
// the old content is there whole.
TEST_F(KorFileILockBytes2Test, TruncatingOpenReplacesTheFileOnlyAtClose) {
  enum class End { kClose, kDiscard, kRelease };
  struct Case {
    const char* label;
    End end;
    const char* expected;
  } cases[] = {
      {"close publishes", End::kClose, "new"},
      {"discard keeps the old file", End::kDiscard, "old content"},
      {"release without close keeps the old file", End::kRelease, "old content"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir_.WriteFile("f", "old content");
    // Sets permissions that the check after the stream is gone can recognise, since a file put in
    // place of the old one must carry them over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    {
      Stream s = Make("f");
      ASSERT_EQ(s->Open(0x80008002u, 0x800000u, 0, nullptr), S_OK);
      EXPECT_EQ(Write(s, 0, "new"), S_OK);
      // While the stream is open, its size and reads show the new bytes, whereas the path still
      // leads to the old content.
      EXPECT_EQ(Size(s), 3u);
      EXPECT_EQ(Read(s, 0, 10), "new");
      EXPECT_EQ(dir_.ReadFile("f"), "old content");
      if (c.end != End::kRelease) {
        EXPECT_EQ(s->Close(c.end == End::kClose ? 0 : KOR_CLOSE_DISCARD), S_OK);
      }
    }
    EXPECT_EQ(dir_.ReadFile("f"), c.expected);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The folder must hold just "f" again, so neither a published nor an abandoned write may leave
    // a working file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Root()), {}), 1);
  }
}

// FIFOs and devices are refused at once, whatever the access: no open blocks.
TEST_F(KorFileILockBytes2Test, NonRegularFilesAreRefusedWithoutBlocking) {
  // A plain open of a FIFO waits for the other end, and no one opens it here, so an open that
  // blocks would hang the test.
  ASSERT_EQ(::mkfifo(dir_.Path("fifo").c_str(), 0600), 0);
  const std::string paths[] = {dir_.Path("fifo"), "/dev/null"};
  const std::uint32_t modes[] = {0x80008000u, 0x80008001u, 0x1u, 0x2u, 0x800801u};
  for (const std::string& path : paths) {
    for (std::uint32_t mode : modes) {
      SCOPED_TRACE(testing::Message() << path << " mode " << std::hex << mode);
      KorILockBytes2* raw = nullptr;
      ASSERT_EQ(KorCreateFileILockBytes2(KorUnicodeString(path), &raw), S_OK);
      Stream s = Stream::Adopt(raw);
      // Pairs the last mode with the exclusive option, so that the refusal is also checked on the
      // path that seeks a hold.
      const std::uint32_t option = mode == 0x800801u ? KOR_OPEN_OPTION_EXCLUSIVE : 0;
      EXPECT_EQ(s->Open(mode, option, 0, nullptr), KOR_E_NOT_REGULAR_FILE);
    }
  }
  // A folder gets the system's own EISDIR and not the code used for FIFOs and devices.
  ASSERT_EQ(::mkdir(dir_.Path("d").c_str(), 0700), 0);
  Stream d = Make("d");
  EXPECT_EQ(d->Open(0, 0, 0, nullptr), KorHResultFromErrno(EISDIR));
}

// An exclusive open that got its hold on a file that was meanwhile replaced under its name holds and
// writes the new file, never the one that is gone.
TEST_F(KorFileILockBytes2Test, ExclusiveOpenHoldsTheFileTheNameNamesOnceHeld) {
  const std::string path = dir_.WriteFile("f", "old");
  dir_.WriteFile("replacement", "new");
  // Static storage lets the replacement function below use these strings without a capture.
  static std::string s_from, s_to;
  s_from = dir_.Path("replacement");
  s_to = path;
  KorSysCallOverride calls;
  calls.Table().flock = [](int fd, int operation) {
    if (!s_from.empty()) ::rename(s_from.c_str(), s_to.c_str());  // replaced while the hold was sought
    // Clearing the name limits the swap to the first call. If the open tries again, its second
    // flock finds the file unchanged and can settle on it.
    s_from.clear();
    return KorSysCallDefaults().flock(fd, operation);
  };
  Stream s = Make("f");
  ASSERT_EQ(s->Open(0x800801u, KOR_OPEN_OPTION_EXCLUSIVE, 0, nullptr), S_OK);
  EXPECT_EQ(Size(s), 3u);
  EXPECT_EQ(Write(s, 3, "+x"), S_OK);
  EXPECT_EQ(s->Close(0), S_OK);
  // Both parts matter: "new" shows that the replacement was the file written, and "+x" at offset 3
  // shows that the write reached the file the name now leads to.
  EXPECT_EQ(dir_.ReadFile("f"), "new+x");
}

// A name that is not UTF-8 reaches the system byte for byte.
TEST_F(KorFileILockBytes2Test, NativeNamesKeepTheirBytes) {
  const std::string name = "bad\xff\xfe.txt";
  Stream s = Make(name);
  ASSERT_EQ(s->Open(0x80008001u, 0, 0, nullptr), S_OK);
  EXPECT_EQ(Write(s, 0, "x"), S_OK);
  EXPECT_EQ(s->Close(0), S_OK);
  EXPECT_EQ(dir_.ReadFile(name), "x");
  // These bytes are the UTF-8 form of the replacement character, so a file under this name would
  // mean that the invalid bytes were converted on the way.
  EXPECT_NE(::access(dir_.Path("bad\xef\xbf\xbd\xef\xbf\xbd.txt").c_str(), F_OK), 0);
  KorILockBytes2* raw = nullptr;
  // A lone surrogate has no valid UTF-8 form, so such a name is refused at creation instead of
  // being changed into another.
  const char16_t lone[] = {u'/', u't', 0xD800};
  EXPECT_EQ(KorCreateFileILockBytes2(KorUnicodeString(lone, 3), &raw), E_INVALIDARG);
}

TEST_F(KorFileILockBytes2Test, AnswersItsInterfaces) {
  Stream s = Make("f");
  void* out = nullptr;
  EXPECT_EQ(s->QueryInterface(IID_KorILockBytes2, &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(s.get()));
  // QueryInterface added a reference on success. The returned pointer equals s, so releasing
  // through s gives back that extra reference and leaves the handle's own.
  s->Release();
  EXPECT_EQ(s->QueryInterface(IID_KorBaseUnknown, &out), S_OK);
  static_cast<KorBaseUnknown*>(out)->Release();
}

}  // namespace
