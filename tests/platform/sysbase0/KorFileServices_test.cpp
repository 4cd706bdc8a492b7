/*
 * Checks the file helpers against the real file system: expanding variables in a text, resolving,
 * joining and deleting paths, reading file information, and creating and removing folder trees.
 * System failures are expected as the HRESULT of their errno, and empty or null arguments mostly
 * as E_INVALIDARG. The tests on disk work in a temporary folder made anew for each test. One of
 * them replaces entries of the system-call table to change the tree in the middle of a removal,
 * which must never reach files outside that tree.
 */
#include "platform/sysbase0/KorFileServices.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "platform/os/KorErrno.h"
#include "tests/support/KorSysFaults.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

std::string Text(const KorUnicodeString& s) {
  return s.ConvertToChar();
}

class KorExpandStringTest : public testing::Test {
 protected:
  // KOR_T_REF holds the literal text "$KOR_T_A", which shows whether a value that was put in is
  // expanded again.
  void SetUp() override {
    ::setenv("KOR_T_A", "alpha", 1);
    ::setenv("KOR_T_EMPTY", "", 1);
    ::setenv("KOR_T_REF", "$KOR_T_A", 1);
    ::unsetenv("KOR_T_UNSET");
  }
  void TearDown() override {
    ::unsetenv("KOR_T_A");
    ::unsetenv("KOR_T_EMPTY");
    ::unsetenv("KOR_T_REF");
  }
};

TEST_F(KorExpandStringTest, ExpandsKnownReferencesAndLeavesTheRestAsWritten) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The bare form takes the longest possible name, so "$KOR_T_Ab" asks for KOR_T_Ab, which is not
  // set; braces end a name early, as in "${KOR_T_A}beta". In "50% of %KOR_T_A%" the first two
  // percent signs enclose " of ", which is no variable name, so the first stays and the second may
  // open a new reference. A value is not scanned again: "$KOR_T_REF" gives "$KOR_T_A".
  const Case cases[] = {
      {"/x/$KOR_T_A/y", "/x/alpha/y"},
      {"${KOR_T_A}beta", "alphabeta"},
      {"%KOR_T_A%\\dir", "alpha\\dir"},
      {"$KOR_T_A$KOR_T_A", "alphaalpha"},
      {"[$KOR_T_EMPTY]", "[]"},
      {"$KOR_T_UNSET/x", "$KOR_T_UNSET/x"},
      {"${KOR_T_UNSET}", "${KOR_T_UNSET}"},
      {"%KOR_T_UNSET%", "%KOR_T_UNSET%"},
      {"$KOR_T_Ab", "$KOR_T_Ab"},
      {"cost $", "cost $"},
      {"a ${KOR_T_A", "a ${KOR_T_A"},
      {"${}", "${}"},
      {"${bad name}", "${bad name}"},
      {"$1 $$", "$1 $$"},
      {"50% of %KOR_T_A%", "50% of alpha"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"$KOR_T_REF", "$KOR_T_A"},
      {"no reference", "no reference"},
      {"caf\xC3\xA9/$KOR_T_A", "caf\xC3\xA9/alpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    KorUnicodeString text(c.in);
    EXPECT_EQ(KorExpandString(&text), S_OK);
    EXPECT_EQ(Text(text), c.out);
  }
  // Text that holds nothing to expand is still a success; only a null pointer is refused.
  EXPECT_EQ(KorExpandString(nullptr), E_INVALIDARG);
}

TEST_F(KorExpandStringTest, PercentNamesWithANulOrAnEqualsSignNameNoVariable) {
  ::setenv("KOR_T_EQ", "p=q", 1);
  // getenv would read these as KOR_T_A, or as the tail of KOR_T_EQ's value.
  const std::string cases[] = {std::string("%KOR_T_A\0junk%", 14), "%KOR_T_EQ=p%", "%=%"};
  // The first case is built with its length of 14, because a plain C string would end at the NUL
  // inside it. None of these names may reach getenv as it stands, so the texts come back
  // unchanged.
  for (const std::string& in : cases) {
    SCOPED_TRACE(in);
    KorUnicodeString text(in);
    EXPECT_EQ(KorExpandString(&text), S_OK);
    EXPECT_EQ(text, KorUnicodeString(in));
  }
  ::unsetenv("KOR_T_EQ");
}

// Expansion has to work on the UTF-16 units themselves. A round trip of the whole text through
// UTF-8 would lose a surrogate that has no partner.
TEST_F(KorExpandStringTest, KeepsCodeUnitsOutsideReferencesAsTheyAre) {
  // Lone surrogates around references are kept, not turned into U+FFFD.
  const std::u16string in =
      std::u16string(1, char16_t{0xD800}) + u"/$KOR_T_A/%KOR_T_UNSET%" + char16_t{0xDC01};
  const std::u16string out = std::u16string(1, char16_t{0xD800}) + u"/alpha/%KOR_T_UNSET%" + char16_t{0xDC01};
  KorUnicodeString text(in);
  EXPECT_EQ(KorExpandString(&text), S_OK);
  EXPECT_EQ(text.Units(), out);
}

class KorFileServicesOnDisk : public testing::Test {
 protected:
  KorTestTempFolder dir_;
};

TEST_F(KorFileServicesOnDisk, RealPathResolvesExistingPathsAndCopiesMissingOnes) {
  ASSERT_EQ(::mkdir(dir_.Path("real").c_str(), 0755), 0);
  dir_.WriteFile("real/f", "x");
  ASSERT_EQ(::symlink(dir_.Path("real").c_str(), dir_.Path("link").c_str()), 0);
  // The temporary folder may itself lie below a link, so expected paths start from its resolved
  // form. realpath allocates the result with malloc, hence the free as deleter.
  std::unique_ptr<char, decltype(&std::free)> root(::realpath(dir_.Root().c_str(), nullptr), &std::free);
  ASSERT_TRUE(root);

  struct Case {
    std::string in;
    HRESULT hr;
    std::string out;
  };
  // A path that cannot be resolved is no error: it is copied as written and marked by S_FALSE.
  // This holds for a missing folder, for a path that goes on below a file, and for a Windows path.
  const Case cases[] = {
      {dir_.Path("link/f"), S_OK, std::string(root.get()) + "/real/f"},
      {dir_.Path("real/../real/./f"), S_OK, std::string(root.get()) + "/real/f"},
      {dir_.Path("missing/f"), S_FALSE, dir_.Path("missing/f")},
      {dir_.Path("real/f/below"), S_FALSE, dir_.Path("real/f/below")},
      {"C:\\dir\\a.txt", S_FALSE, "C:\\dir\\a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    KorUnicodeString in(c.in);
    KorUnicodeString* out = nullptr;
    EXPECT_EQ(KorGetRealPath(&in, &out), c.hr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Text(*out), c.out);
    // The caller owns the result, with S_FALSE as much as with S_OK.
    delete out;
  }
}

TEST(KorGetRealPath, RefusesMissingOrEmptyPaths) {
  // Starts non-null so that the clearing on refusal can be seen; the address is never read.
  KorUnicodeString* out = reinterpret_cast<KorUnicodeString*>(&out);
  EXPECT_EQ(KorGetRealPath(nullptr, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  KorUnicodeString empty;
  EXPECT_EQ(KorGetRealPath(&empty, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
}

TEST_F(KorFileServicesOnDisk, DeletesFilesButNotFolders) {
  std::string file = dir_.WriteFile("f", "x");
  // Mode 0 asks only whether the path exists; the answer is 0 or -1, as with the system's access.
  EXPECT_EQ(KorFileAccess(KorUnicodeString(file), 0), 0);
  EXPECT_EQ(KorDeleteFile(KorUnicodeString(file)), S_OK);
  EXPECT_EQ(KorFileAccess(KorUnicodeString(file), 0), -1);
  EXPECT_EQ(KorDeleteFile(KorUnicodeString(file)), KorHResultFromErrno(ENOENT));
  // A folder is refused with EISDIR and must still be there afterwards, which the next line
  // checks.
  EXPECT_EQ(KorDeleteFile(KorUnicodeString(dir_.Root())), KorHResultFromErrno(EISDIR));
  EXPECT_EQ(KorFileAccess(KorUnicodeString(dir_.Root()), 0), 0);
  EXPECT_EQ(KorDeleteFile(KorUnicodeString("")), E_INVALIDARG);
  EXPECT_EQ(KorFileAccess(KorUnicodeString(""), 0), -1);
}

TEST_F(KorFileServicesOnDisk, StatTellsFilesFromFolders) {
  dir_.WriteFile("f", "12345");
  KorFileInfo info;
  ASSERT_EQ(KorFileStat(KorUnicodeString(dir_.Path("f")), &info), S_OK);
  EXPECT_EQ(info.size, 5u);
  // The top four bits of the mode tell the kind of entry: 0x8000 for a regular file and, below,
  // 0x4000 for a folder.
  EXPECT_EQ(info.mode & 0xF000u, 0x8000u);
  EXPECT_GT(info.modified, 0);
  ASSERT_EQ(KorGetFileInfo(KorUnicodeString(dir_.Root()), &info), S_OK);
  EXPECT_EQ(info.mode & 0xF000u, 0x4000u);
  // A failed call must leave the caller's structure alone, shown by a size set in advance.
  KorFileInfo untouched;
  untouched.size = 77;
  EXPECT_EQ(KorFileStat(KorUnicodeString(dir_.Path("missing")), &untouched), KorHResultFromErrno(ENOENT));
  EXPECT_EQ(untouched.size, 77u);
}

TEST_F(KorFileServicesOnDisk, CreatesAndRemovesFolderTreesWithoutFollowingLinks) {
  KorTestTempFolder outside;
  std::string kept = outside.WriteFile("kept", "x");
  KorUnicodeString top(dir_.Path("top"));
  EXPECT_EQ(KorCreateDirectory(top), S_OK);
  EXPECT_EQ(KorCreateDirectory(top), KorHResultFromErrno(EEXIST));
  EXPECT_EQ(KorCreateDirectory(KorUnicodeString(dir_.Path("no/such"))), KorHResultFromErrno(ENOENT));
  ASSERT_EQ(KorCreateDirectory(KorUnicodeString(dir_.Path("top/sub"))), S_OK);
  dir_.WriteFile("top/sub/f", "x");
  dir_.WriteFile("top/g", "x");
  // A link inside the tree that leads to a folder outside it. The removal must delete the link
  // itself and not go through it, so `kept` has to survive.
  ASSERT_EQ(::symlink(outside.Root().c_str(), dir_.Path("top/out").c_str()), 0);

  EXPECT_EQ(KorRemoveDirectoryR(top), S_OK);
  EXPECT_EQ(KorFileAccess(top, 0), -1);
  EXPECT_EQ(KorFileAccess(KorUnicodeString(kept), 0), 0);
  EXPECT_EQ(KorRemoveDirectoryR(top), KorHResultFromErrno(ENOENT));
  // A plain file is not taken for a tree of one entry, and the root folder and an empty path are
  // refused before anything is removed.
  EXPECT_EQ(KorRemoveDirectoryR(KorUnicodeString(kept)), KorHResultFromErrno(ENOTDIR));
  EXPECT_EQ(KorRemoveDirectoryR(KorUnicodeString("/")), E_INVALIDARG);
  EXPECT_EQ(KorRemoveDirectoryR(KorUnicodeString("")), E_INVALIDARG);
}

// Set by FolderSwapper: the folder that, once it has been looked at as a folder, is replaced by a
// symbolic link to `g_swapTarget` (another process racing the removal).
std::string g_swapFolder;
// Both are globals because the table's entries are plain function pointers and cannot carry state
// of their own.
std::string g_swapTarget;

// Works once: the exchange empties g_swapFolder before the rename, so later looks at the same path
// find nothing to do. The real folder is kept beside the link as "<name>.moved".
void SwapIfLookedAt(const std::string& path, const struct stat* info) {
  if (g_swapFolder.empty() || path != g_swapFolder || !S_ISDIR(info->st_mode)) return;
  const std::string folder = std::exchange(g_swapFolder, std::string());
  ASSERT_EQ(::rename(folder.c_str(), (folder + ".moved").c_str()), 0);
  ASSERT_EQ(::symlink(g_swapTarget.c_str(), folder.c_str()), 0);
}

// `path` with its folder part resolved (links, "..") as the system reports it under /proc.
std::string Canonical(const std::string& path) {
  // Only the folder part is resolved. Resolving the last name too would follow a link at that
  // place and answer its target instead of the entry itself.
  const std::size_t slash = path.rfind('/');
  char* folder = ::realpath(path.substr(0, slash).c_str(), nullptr);
  // When the folder part cannot be resolved, the path is used as given.
  if (folder == nullptr) return path;
  std::string out = std::string(folder) + path.substr(slash);
  std::free(folder);
  return out;
}

class FolderSwapper {
 public:
  FolderSwapper(const std::string& folder, const std::string& target) {
    g_swapFolder = Canonical(folder);
    g_swapTarget = target;
    // The real call runs first and the swap follows, so the caller gets information that says
    // "folder" while the path already leads to a link. That is the moment between looking and
    // acting which the removal has to survive.
    calls_.Table().lstat = [](const char* path, struct stat* info) {
      const int rc = KorSysCallDefaults().lstat(path, info);
      if (rc == 0) SwapIfLookedAt(Canonical(path), info);
      return rc;
    };
    calls_.Table().fstatat = [](int dir, const char* name, struct stat* info, int flags) {
      const int rc = KorSysCallDefaults().fstatat(dir, name, info, flags);
      // Here the entry is given by an open folder and a name, so a full path is built from them to
      // compare with g_swapFolder.
      if (rc == 0) SwapIfLookedAt(Canonical(KorPathAt(dir, name)), info);
      return rc;
    };
  }
  // Disarms a swap that never took place.
  ~FolderSwapper() { g_swapFolder.clear(); }

 private:
  KorSysCallOverride calls_;
};

TEST_F(KorFileServicesOnDisk, RemovingATreeNeverFollowsAFolderSwappedForALink) {
  // The swap is tried one and two levels below the removed folder, since each level is entered by
  // a separate step.
  for (const char* swapped : {"top/sub", "top/sub/inner"}) {
    SCOPED_TRACE(swapped);
    KorTestTempFolder outside;
    const std::string kept = outside.WriteFile("kept", "user data");
    // Built again in each round, because the round before ends by deleting what was left.
    ASSERT_EQ(::system(("mkdir -p '" + dir_.Path("top/sub/inner") + "'").c_str()), 0);
    dir_.WriteFile("top/sub/f", "x");
    dir_.WriteFile("top/sub/inner/g", "x");
    HRESULT hr;
    {
      // The inner block limits the replaced calls to the removal itself; the checks and the
      // clean-up after it use the system as it is.
      FolderSwapper swapper(dir_.Path(swapped), outside.Root());
      hr = KorRemoveDirectoryR(KorUnicodeString(dir_.Path("top")));
    }
    EXPECT_TRUE(FAILED(hr));  // the moved folder is still there: the removal is not complete
    EXPECT_EQ(KorFileAccess(KorUnicodeString(kept), 0), 0) << "a file outside the tree was removed";
    ASSERT_EQ(::system(("rm -rf '" + dir_.Path("top") + "'").c_str()), 0);
  }
}

TEST_F(KorFileServicesOnDisk, OpensWritesAndClosesTextFiles) {
  KorUnicodeString path(dir_.Path("trace.plmql"));
  std::FILE* f = KorFOpen(path, "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(KorFWrite("line\n", 5, f), 5u);
  // Closing writes out what stdio has buffered, so it must come before the file is read back.
  EXPECT_EQ(KorFClose(f), S_OK);
  EXPECT_EQ(dir_.ReadFile("trace.plmql"), "line\n");
  EXPECT_EQ(KorFOpen(KorUnicodeString(dir_.Path("no/such")), "w"), nullptr);
  EXPECT_EQ(KorFClose(nullptr), E_INVALIDARG);
}

TEST(KorMakePath, JoinsWithExactlyOneSeparator) {
  struct Case {
    const char* folder;
    const char* name;
    const char* out;
  };
  // Separators at the joint are reduced to one, also when the folder is "/" itself. An empty part
  // adds no separator: "" and "b" stay the relative "b", and "/a" with an empty name stays "/a".
  const Case cases[] = {{"/a", "b", "/a/b"},
                        {"/a/", "b", "/a/b"},
                        {"/a", "/b", "/a/b"},
                        {"/", "b", "/b"},
                        {"", "b", "b"},
                        {"/a", "", "/a"},
                        {"/tmp", "PLM_LocalResult", "/tmp/PLM_LocalResult"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
    EXPECT_EQ(Text(KorMakePath(KorUnicodeString(c.folder), KorUnicodeString(c.name))), c.out);
  }
}

TEST(KorGetTemporaryDirectory, UsesTmpdirElseTmp) {
  // Runs in a child process so the changes to TMPDIR do not reach other tests. The variable is
  // changed between calls, so an answer remembered from the first call would fail; the exit code
  // is 0 only if all three answers are right.
  EXPECT_EXIT(
      {
        ::setenv("TMPDIR", "/var/kor-test", 1);
        bool set = Text(KorGetTemporaryDirectory()) == "/var/kor-test";
        ::setenv("TMPDIR", "", 1);
        bool empty = Text(KorGetTemporaryDirectory()) == "/tmp";
        ::unsetenv("TMPDIR");
        bool unset = Text(KorGetTemporaryDirectory()) == "/tmp";
        std::exit(set && empty && unset ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(KorGetOperatingSystem, AnswersTheSlashForm) {
  EXPECT_EQ(KorGetOperatingSystem(), 0);
}

}  // namespace
