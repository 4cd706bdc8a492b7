/*
 * Checks a path class in two ways: as text, where paths are split, joined and normalised whether
 * or not they exist, and against entries made in a temporary folder, where real files are queried,
 * created and listed. The disk tests set up their entries with direct system calls, so the class
 * is not used to prove itself. Failures come back as HRESULTs, and S_FALSE means that the folder
 * was already there. The listing tests rely on a default-constructed iterator being the end
 * position.
 */
#include "platform/KorSysTS/QenSysPath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/KorSysTS/QenSysDirectoryIterator.h"
#include "platform/os/KorErrno.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

std::string Text(const KorUnicodeString& s) {
  return s.ConvertToChar();
}

TEST(QenSysPath, NormalisesTextAndFindsParentNameAndExtension) {
  struct Case {
    const char* path;
    const char* normalised;
    const char* parent;
    const char* name;
    const char* extension;
  };
  // Repeated, trailing and "." separators vanish, but ".." stays, as "../x" shows. A relative path
  // with a single name has the parent ".", and the parent of "." is "..", while the root is its
  // own parent. A leading dot starts a name, not an extension, so ".profile" has none. A backslash
  // is an ordinary character here, which makes "C:\dir\a.txt" one single name.
  const Case cases[] = {
      {"/home//user/a.txt", "/home/user/a.txt", "/home/user", "a.txt", "txt"},
      {"/a/b/", "/a/b", "/a", "b", ""},
      {"/a/./b", "/a/b", "/a", "b", ""},
      {"/a", "/a", "/", "a", ""},
      {"/", "/", "/", "", ""},
      {"//", "/", "/", "", ""},
      {"a", "a", ".", "a", ""},
      {"a/b.log", "a/b.log", "a", "b.log", "log"},
      {"./", ".", "..", "", ""},
      {"../x", "../x", "..", "x", ""},
      {"/d/.profile", "/d/.profile", "/d", ".profile", ""},
      {"C:\\dir\\a.txt", "C:\\dir\\a.txt", ".", "C:\\dir\\a.txt", "txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    QenSysPath p(c.path);
    // Starts with other text so that a call that returns S_OK without writing its result is
    // noticed.
    KorUnicodeString out("stale");
    EXPECT_EQ(p.GetAsString(out), S_OK);
    EXPECT_EQ(Text(out), c.normalised);
    // The raw text stays as it was given, "/home//user/a.txt" included; normalising shows up only
    // in what GetAsString returns.
    EXPECT_EQ(Text(p.GetRawString()), c.path);
    EXPECT_EQ(Text(p.GetParent().GetAsString()), c.parent);
    EXPECT_EQ(Text(p.GetName()), c.name);
    EXPECT_EQ(Text(p.GetExtension()), c.extension);
  }
}

TEST(QenSysPath, RefusesEmptyTextAndTextWithNul) {
  // The explicit length 6 keeps the NUL and the "x" in the string; without it the literal would
  // end after "/tmp".
  const KorUnicodeString invalid[] = {KorUnicodeString(""), KorUnicodeString(std::string("/tmp\0x", 6))};
  for (const KorUnicodeString& text : invalid) {
    // The length, 0 or 6, names the case, since the texts themselves would be hard to tell apart
    // in a message.
    SCOPED_TRACE(testing::PrintToString(text.GetLengthInChar()));
    QenSysPath p;
    EXPECT_EQ(p.Set(text), E_INVALIDARG);
    EXPECT_FALSE(p.IsValid());
    KorUnicodeString out("stale");
    EXPECT_EQ(p.GetAsString(out), E_INVALIDARG);
    // On failure the output is emptied, not left at its earlier value.
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_FALSE(p.Exists(1));
    EXPECT_EQ(p.MakeDir(), E_INVALIDARG);
    EXPECT_FALSE(p.GetParent().IsValid());
  }
  // "/tmp\0x" must not be taken for "/tmp".
  EXPECT_TRUE(QenSysPath("/tmp").Exists(1));
}

// Only a leading slash makes a path absolute, so a drive letter still counts as relative.
TEST(QenSysPath, TellsRelativeFromAbsolute) {
  EXPECT_FALSE(QenSysPath("/a").IsRelative());
  EXPECT_TRUE(QenSysPath("a/b").IsRelative());
  EXPECT_TRUE(QenSysPath("C:\\a").IsRelative());
}

// Both sides may bring a slash: "/a/" and "/b" join to "/a/b", and the root does not become "//x".
// A refused empty part leaves the path as it was.
TEST(QenSysPath, AppendsWithOneSeparator) {
  QenSysPath p("/a/");
  EXPECT_EQ(p.Append("/b"), S_OK);
  EXPECT_EQ(Text(p.GetRawString()), "/a/b");
  QenSysPath root("/");
  EXPECT_EQ(root.Append("x"), S_OK);
  EXPECT_EQ(Text(root.GetRawString()), "/x");
  EXPECT_EQ(p.Append(""), E_INVALIDARG);
  EXPECT_EQ(Text(p.GetRawString()), "/a/b");
}

// GoogleTest builds a new fixture object for each test, so entries made in dir_ by one test are
// not shared through it with another.
class QenSysPathOnDisk : public testing::Test {
 protected:
  KorTestTempFolder dir_;
};

// Links are followed: one to a folder counts as a folder, and one whose target is missing counts
// as not existing. A name below a regular file is likewise reported as absent, not as an error.
TEST_F(QenSysPathOnDisk, TellsFilesFoldersLinksAndMissingPaths) {
  dir_.WriteFile("f.txt", "x");
  ASSERT_EQ(::mkdir(dir_.Path("sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(dir_.Path("sub").c_str(), dir_.Path("link").c_str()), 0);
  ASSERT_EQ(::symlink(dir_.Path("nowhere").c_str(), dir_.Path("dangling").c_str()), 0);
  struct Case {
    const char* name;
    bool exists, directory, file;
  };
  const Case cases[] = {{"f.txt", true, false, true},     {"sub", true, true, false},
                        {"link", true, true, false},      {"dangling", false, false, false},
                        {"missing", false, false, false}, {"f.txt/below", false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QenSysPath p(KorUnicodeString(dir_.Path(c.name)));
    EXPECT_EQ(p.Exists(0), c.exists);
    EXPECT_EQ(p.IsDirectory(0), c.directory);
    EXPECT_EQ(p.IsRegularFile(1), c.file);
    EXPECT_EQ(p.CanRead(0), c.exists);
    // The static forms take the text directly and must agree with the member functions.
    EXPECT_EQ(QenSysPath::Exists(KorUnicodeString(dir_.Path(c.name))), c.exists);
    EXPECT_EQ(QenSysPath::IsDirectory(KorUnicodeString(dir_.Path(c.name))), c.directory);
  }
}

TEST_F(QenSysPathOnDisk, CanWriteFollowsPermissions) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  // Mode 0500 lets the owner read and enter the folder but not create entries in it.
  ASSERT_EQ(::mkdir(dir_.Path("ro").c_str(), 0500), 0);
  QenSysPath ro(KorUnicodeString(dir_.Path("ro")));
  EXPECT_TRUE(ro.CanRead(0));
  EXPECT_FALSE(ro.CanWrite(0));
  EXPECT_TRUE(QenSysPath(KorUnicodeString(dir_.Root())).CanWrite(0));
}

// mkdir answers EEXIST for a folder and a file alike, so MakeDir has to tell them apart: a folder
// gives S_FALSE, a file stays an error. A missing parent is an error too and is not created on the
// way.
TEST_F(QenSysPathOnDisk, MakeDirCreatesOneLevelAndTellsWhatWasThere) {
  QenSysPath sub(KorUnicodeString(dir_.Path("sub")));
  EXPECT_EQ(sub.MakeDir(), S_OK);
  EXPECT_TRUE(sub.IsDirectory(1));
  EXPECT_EQ(sub.MakeDir(), S_FALSE);

  QenSysPath deep(KorUnicodeString(dir_.Path("x/y")));
  EXPECT_EQ(deep.MakeDir(), KorHResultFromErrno(ENOENT));
  EXPECT_FALSE(QenSysPath(KorUnicodeString(dir_.Path("x"))).Exists(1));

  dir_.WriteFile("file", "x");
  EXPECT_EQ(QenSysPath(KorUnicodeString(dir_.Path("file"))).MakeDir(), KorHResultFromErrno(EEXIST));
}

TEST_F(QenSysPathOnDisk, MakeDirRecursiveCreatesTheChain) {
  // The doubled and the trailing slash add no levels: the chain is a, b and c.
  QenSysPath deep(KorUnicodeString(dir_.Path("a//b/c/")));
  EXPECT_EQ(deep.MakeDirRecursive(), S_OK);
  EXPECT_TRUE(QenSysPath(KorUnicodeString(dir_.Path("a/b/c"))).IsDirectory(1));
  EXPECT_EQ(deep.MakeDirRecursive(), S_FALSE);

  dir_.WriteFile("file", "x");
  // A regular file in the middle of the chain is reported as EEXIST, where a plain mkdir of
  // "file/sub" would answer ENOTDIR.
  EXPECT_EQ(QenSysPath(KorUnicodeString(dir_.Path("file/sub"))).MakeDirRecursive(),
            KorHResultFromErrno(EEXIST));
}

TEST_F(QenSysPathOnDisk, IteratesEntriesInNameOrderWithTypesAndTimes) {
  // Created in reverse, so that a listing in creation order would fail the check on names.
  dir_.WriteFile("b.log", "1");
  dir_.WriteFile("a.txt", "22");
  ASSERT_EQ(::mkdir(dir_.Path("c").c_str(), 0755), 0);
  // The listing reports this entry as a link, unlike IsDirectory, which follows it to the folder.
  ASSERT_EQ(::symlink(dir_.Path("c").c_str(), dir_.Path("d").c_str()), 0);
  QenSysPath folder(KorUnicodeString(dir_.Root()));
  std::vector<std::string> names;
  std::vector<QenSysEntryType> types;
  for (QenSysDirectoryIterator it = folder.Begin(); it != folder.End(); ++it) {
    names.push_back(Text(it->GetName()));
    types.push_back(it->GetType());
    EXPECT_TRUE(it->HasTimes());
    EXPECT_GT(it->GetLastModificationTime(), 0);
    EXPECT_EQ(Text(it->GetPath().GetRawString()), dir_.Path(Text(it->GetName())));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.log", "c", "d"}));
  EXPECT_EQ(types,
            (std::vector<QenSysEntryType>{QenSysEntryType::kRegularFile, QenSysEntryType::kRegularFile,
                                          QenSysEntryType::kDirectory, QenSysEntryType::kSymbolicLink}));
}

// A loop from such an iterator simply runs zero times, so a caller that must tell an empty folder
// from a failed opening has to ask GetOpenResult.
TEST_F(QenSysPathOnDisk, IteratorOfEmptyMissingOrFileFolderIsAtEnd) {
  ASSERT_EQ(::mkdir(dir_.Path("empty").c_str(), 0755), 0);
  dir_.WriteFile("file", "x");
  struct Case {
    const char* name;
    HRESULT open;
  };
  const Case cases[] = {
      {"empty", S_OK}, {"missing", KorHResultFromErrno(ENOENT)}, {"file", KorHResultFromErrno(ENOTDIR)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QenSysDirectoryIterator it{QenSysPath(KorUnicodeString(dir_.Path(c.name)))};
    EXPECT_TRUE(it == QenSysDirectoryIterator());
    EXPECT_EQ(it.GetOpenResult(), c.open);
  }
  EXPECT_EQ(QenSysDirectoryIterator(QenSysPath()).GetOpenResult(), E_INVALIDARG);
}

// Copies keep separate positions: advancing one must not move the other, and they compare equal
// again once both stand on "b".
TEST_F(QenSysPathOnDisk, IteratorCopiesWalkIndependently) {
  dir_.WriteFile("a", "");
  dir_.WriteFile("b", "");
  QenSysDirectoryIterator first{QenSysPath(KorUnicodeString(dir_.Root()))};
  QenSysDirectoryIterator second = first;
  ++second;
  EXPECT_EQ(Text(first->GetName()), "a");
  EXPECT_EQ(Text(second->GetName()), "b");
  EXPECT_TRUE(first != second);
  ++first;
  EXPECT_TRUE(first == second);
  ++second;
  EXPECT_TRUE(second == QenSysDirectoryIterator());
}

// EXPECT_DEATH runs the statement in a child process and matches the message against its standard
// error, so the test process itself survives.
TEST(QenSysDirectoryIteratorDeathTest, DereferenceAtEndIsAContractViolation) {
  QenSysDirectoryIterator end;
  EXPECT_DEATH((void)*end, "QenSysDirectoryIterator dereferenced at the end");
}

}  // namespace
