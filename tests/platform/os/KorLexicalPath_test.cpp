// Paths as typed, made absolute and normal without the disk: the one-pass form gives what the standard
// library's lexical normalisation gives (trailing '/' removed) over a table of spellings, relative ones
// are read from the current folder, and an unreadable current folder leaves them relative.
#include "platform/os/KorLexicalPath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/support/KorSysFaults.h"

namespace {

// What the tool did before: the standard library's normal form without its trailing '/'.
std::string Reference(const std::string& path) {
  std::string text = std::filesystem::path(path).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

TEST(KorLexicalPathTest, NormalFormsAreThoseOfTheStandardLibrary) {
  struct Case {
    const char* path;
    const char* normal;
  };
  const Case cases[] = {
      {"", ""},
      {"/", "/"},
      {"//", "/"},
      {"///a//b///", "/a/b"},
      {"/a/b/c", "/a/b/c"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/a/b/../../..", "/"},
      {"/../a", "/a"},
      {"/a/..", "/"},
      {"/a/b/..", "/a"},
      {"/.a/..b/...", "/.a/..b/..."},
      {"/a/b/../../c/./d/", "/c/d"},
      {".", "."},
      {"./", "."},
      {"a", "a"},
      {"a/", "a"},
      {"a/..", "."},
      {"a/../..", ".."},
      {"../a", "../a"},
      {"../../a/../b", "../../b"},
      {"./a//./b/", "a/b"},
      {"a/b/../../../c", "../c"},
      {"\xC3\xA9/x y/\\z", "\xC3\xA9/x y/\\z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("path \"") + c.path + "\"");
    EXPECT_EQ(KorLexicalNormalPath(c.path), c.normal);
    EXPECT_EQ(KorLexicalNormalPath(c.path), Reference(c.path));
  }
}

TEST(KorLexicalPathTest, RelativePathsAreReadFromTheCurrentFolder) {
  const std::string current = std::filesystem::current_path().string();
  struct Case {
    const char* path;
    std::string absolute;
  };
  const Case cases[] = {
      {"a.txt", current + "/a.txt"},
      {"./sub//a.txt", current + "/sub/a.txt"},
      {"sub/../a.txt", current + "/a.txt"},
      {"", current},
      {"/abs/../x", "/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(KorAbsolutePath(c.path), c.absolute);
    EXPECT_EQ(KorAbsolutePath(c.path), Reference((std::filesystem::current_path() / c.path).string()));
  }
}

TEST(KorLexicalPathTest, AnUnreadableCurrentFolderLeavesTheRelativePathRelative) {
  KorSysFaultInjector faults;
  faults.FailNthOf(KorSysCall::kGetCwd, 1, ENOENT);
  faults.Arm();
  const std::string relative = KorAbsolutePath("a/./b/../c");
  const std::string absolute = KorAbsolutePath("/a/./b");
  faults.Disarm();
  EXPECT_EQ(relative, "a/c");
  EXPECT_EQ(absolute, "/a/b");
}

}  // namespace
