// Path services of KorOrbUtils.
#include "OrbUtils/KorOrbUtils.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/os/KorErrno.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

std::string U8(const KorUnicodeString& s) {
  return s.ConvertToChar();
}

// Gives an empty string when the path cannot be resolved. Expected values go through it because
// the temporary folder may itself be reached through a link.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

TEST(KorOrbUtilsTest, FilterLongPathKeepsThePrefixOfLongPathsOnly) {
  // Written with escapes, this is the four characters \\?\. The limit applies to what is left once
  // they are removed: 258 characters are given back bare, while 259 keep the prefix. In the UNC
  // case the prefix is also removed from the middle of the path.
  const std::string prefix = "\\\\?\\";
  struct Case {
    std::string path;
    std::string filtered;
  } cases[] = {
      {prefix + "C:\\dir\\a.txt", "C:\\dir\\a.txt"},
      {prefix + "UNC\\server\\share\\" + prefix + "a", "UNC\\server\\share\\a"},
      {"C:\\dir\\a.txt", "C:\\dir\\a.txt"},
      {"/home/user/a.txt", "/home/user/a.txt"},
      {"", ""},
      {prefix + "C:\\" + std::string(296, 'x'), prefix + "C:\\" + std::string(296, 'x')},  // 300 characters
      {prefix + std::string(258, 'y'), std::string(258, 'y')},  // just below the limit once filtered
      {prefix + std::string(259, 'y'), prefix + std::string(259, 'y')},
  };
  for (const Case& c : cases) {
    // The long cases would flood the trace, so it shows the first 30 characters. The size tells
    // apart the cases that begin alike.
    SCOPED_TRACE(c.path.substr(0, 30) + " (" + std::to_string(c.path.size()) + ")");
    KorUnicodeString path(c.path);
    KorOrbUtils::FilterLongPath(path);
    EXPECT_EQ(U8(path), c.filtered);
  }
}

TEST(KorOrbUtilsTest, FromUrlToPathGivesTheFilteredNativePath) {
  struct Case {
    const char* url;
    const char* path;
  } cases[] = {
      {"file://tmp/dir/a.txt", "/tmp/dir/a.txt"},
      {"file://tmp/dir/a.txt?v=1", "/tmp/dir/a.txt?v=1"},
      {"file://tmp/\\\\?\\a.txt", "/tmp/a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    KorArkFilePath out("stale");
    // A failure ends the test here, since the path below would have no meaning without a
    // successful conversion.
    ASSERT_EQ(KorOrbUtils::FromUrlToPath(KorOrbUrl(KorUnicodeString(c.url)), out), S_OK);
    EXPECT_EQ(out.GetPath().str(), c.path);
  }
}

TEST(KorOrbUtilsTest, FromUrlToPathRefusesAnUnsetUrl) {
  // An empty text, a text without a scheme, and a separator with nothing before it all leave the
  // URL unset. The output must then keep its earlier value.
  for (const char* text : {"", "no url", "://site/x"}) {
    SCOPED_TRACE(text);
    KorArkFilePath out("untouched");
    EXPECT_EQ(KorOrbUtils::FromUrlToPath(KorOrbUrl(KorUnicodeString(text)), out), E_INVALIDARG);
    EXPECT_EQ(out.GetPath().str(), "untouched");
  }
}

TEST(KorOrbUtilsTest, DeleteHardLinkDeletesFilesAndLinksOnly) {
  KorTestTempFolder dir;
  const std::string file = dir.WriteFile("a.txt", "x");
  const std::string target = dir.WriteFile("target.txt", "y");
  // The link points to a file of its own, so the test can see that deleting the link leaves the
  // target in place.
  ASSERT_EQ(::symlink(target.c_str(), dir.Path("link").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.Path("folder").c_str(), 0700), 0);

  EXPECT_EQ(KorOrbUtils::DeleteHardLink(KorUnicodeString(file)), 0);
  EXPECT_NE(::access(file.c_str(), F_OK), 0);
  EXPECT_EQ(KorOrbUtils::DeleteHardLink(KorUnicodeString(dir.Path("link"))), 0);
  EXPECT_EQ(::access(target.c_str(), F_OK), 0);                        // the link goes, its target stays
  EXPECT_EQ(KorOrbUtils::DeleteHardLink(KorUnicodeString(file)), -1);  // no longer there
  // A folder gives -1 and must still exist afterwards. The missing file above and the empty path
  // below give the same -1, so the result does not tell these cases apart.
  EXPECT_EQ(KorOrbUtils::DeleteHardLink(KorUnicodeString(dir.Path("folder"))), -1);
  EXPECT_EQ(::access(dir.Path("folder").c_str(), F_OK), 0);
  EXPECT_EQ(KorOrbUtils::DeleteHardLink(KorUnicodeString("")), -1);
}

TEST(KorOrbUtilsTest, ExpandPathResolvesThenExpands) {
  KorTestTempFolder dir;
  dir.WriteFile("a.txt", "x");
  ASSERT_EQ(::symlink(dir.Path("a.txt").c_str(), dir.Path("link").c_str()), 0);
  // The variable must be set before the table is built and used, and it is removed at the end so
  // that later tests in this process do not see it.
  ASSERT_EQ(::setenv("KOR_URLUTILS_TEST_DIR", dir.Root().c_str(), 1), 0);
  ::unsetenv("KOR_URLUTILS_TEST_UNSET");
  // Resolving comes first and expanding second. The link is therefore resolved, but a path that
  // starts with a variable is not resolved again after expansion, so dir.Root() is expected as it
  // stands. Three spellings of a variable are accepted, and an unset one stays in the text.
  struct Case {
    std::string path;
    std::string expanded;
  } cases[] = {
      {dir.Path("link"), RealPath(dir.Path("a.txt"))},
      {"$KOR_URLUTILS_TEST_DIR/a.txt", dir.Root() + "/a.txt"},
      {"${KOR_URLUTILS_TEST_DIR}/none", dir.Root() + "/none"},
      {"%KOR_URLUTILS_TEST_DIR%/none", dir.Root() + "/none"},
      {"$KOR_URLUTILS_TEST_UNSET/none", "$KOR_URLUTILS_TEST_UNSET/none"},
      // nothing there: the platform gives the path back as it was
      {dir.Path("missing"), dir.Path("missing")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    KorUnicodeString path(c.path);
    // Success is expected for paths that do not exist as well, because the missing file passes
    // through unchanged.
    EXPECT_EQ(KorOrbUtils::ExpandPath(&path), S_OK);
    EXPECT_EQ(U8(path), c.expanded);
  }
  ::unsetenv("KOR_URLUTILS_TEST_DIR");
}

TEST(KorOrbUtilsTest, ExpandPathAnswersTheResolutionFailure) {
  KorUnicodeString empty;
  // An empty path and a null pointer are both refused with the same code.
  EXPECT_EQ(KorOrbUtils::ExpandPath(&empty), E_INVALIDARG);
  EXPECT_EQ(KorOrbUtils::ExpandPath(nullptr), E_INVALIDARG);

  // A link to itself cannot be resolved: its failure is answered and nothing is expanded.
  KorTestTempFolder dir;
  ASSERT_EQ(::symlink(dir.Path("loop").c_str(), dir.Path("loop").c_str()), 0);
  ASSERT_EQ(::setenv("KOR_URLUTILS_TEST_DIR", "expanded", 1), 0);
  // The variable in this path is set, so finding the text unchanged proves that expansion was
  // skipped, not that there was nothing to expand.
  const std::string given = dir.Path("loop") + "/$KOR_URLUTILS_TEST_DIR";
  KorUnicodeString path(given);
  EXPECT_EQ(KorOrbUtils::ExpandPath(&path), KorHResultFromErrno(ELOOP));
  EXPECT_EQ(U8(path), given);
  ::unsetenv("KOR_URLUTILS_TEST_DIR");
}

TEST(KorOrbUtilsTest, GetRealPathLnkTurnsEverySuccessIntoSOk) {
  KorTestTempFolder dir;
  dir.WriteFile("a.txt", "x");
  ASSERT_EQ(::symlink(dir.Path("a.txt").c_str(), dir.Path("link").c_str()), 0);
  struct Case {
    std::string path;
    std::string real;
  } cases[] = {
      {dir.Path("link"), RealPath(dir.Path("a.txt"))},
      {dir.Path("missing"), dir.Path("missing")},  // the platform passes it through with S_FALSE
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const KorUnicodeString path(c.path);
    // On success the call fills this pointer with a string that the caller owns, hence the delete
    // at the end of each pass.
    KorUnicodeString* real = nullptr;
    EXPECT_EQ(KorOrbUtils::GetRealPathLnk(&path, &real, nullptr), S_OK);
    // Stops the test before the pointer is read, as a null here would crash the whole run.
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(U8(*real), c.real);
    delete real;
  }
  const KorUnicodeString empty;
  KorUnicodeString* real = nullptr;
  // On failure the pointer stays null, so there is nothing to delete.
  EXPECT_EQ(KorOrbUtils::GetRealPathLnk(&empty, &real, nullptr), E_INVALIDARG);
  EXPECT_EQ(real, nullptr);
}

}  // namespace
