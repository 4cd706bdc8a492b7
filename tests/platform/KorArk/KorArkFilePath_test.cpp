/*
 * Checks a path type that splits, joins, tests and deletes paths, and a UTF-8 string type with its
 * conversions. Splitting and joining are checked on text alone, whereas the file system questions
 * use a temporary folder with one real file.
 */
#include "platform/KorArk/KorArkFilePath.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/KorArk/KorArkUTF8String.h"
#include "platform/os/KorErrno.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

TEST(KorArkFilePath, SplitsFolderNameAndExtension) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
  };
  // A trailing slash is ignored, so "/a/b/" has the name "b". The extension starts after the last
  // dot, giving "gz" for "archive.tar.gz", and a dot that opens the name starts no extension. The
  // root is its own folder and has an empty name.
  const Case cases[] = {
      {"/a/b.txt", "/a", "b.txt", "txt"},
      {"/b.txt", "/", "b.txt", "txt"},
      {"b.txt", "", "b.txt", "txt"},
      {"/a/b/", "/a", "b", ""},
      {"/a/archive.tar.gz", "/a", "archive.tar.gz", "gz"},
      {"/a/.hidden", "/a", ".hidden", ""},
      {"/", "/", "", ""},
      {"/x/lstorinfo.log", "/x", "lstorinfo.log", "log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    KorArkFilePath p(c.path);
    EXPECT_EQ(p.GetFolder().GetPath().str(), c.folder);
    EXPECT_EQ(p.GetName().str(), c.name);
    EXPECT_EQ(p.GetExtension().str(), c.extension);
  }
}

TEST(KorArkFilePath, CombinesWithOneSeparator) {
  EXPECT_EQ(KorArkFilePath("/a").Combine("b").GetPath().str(), "/a/b");
  // The slash ending the left part and the one opening the right part become a single separator.
  // An empty part on either side adds none.
  EXPECT_EQ(KorArkFilePath("/a/").Combine("/b").GetPath().str(), "/a/b");
  EXPECT_EQ(KorArkFilePath("").Combine("b").GetPath().str(), "b");
  EXPECT_EQ(KorArkFilePath("/a").Combine("").GetPath().str(), "/a");
}

TEST(KorArkFilePath, AnswersFileSystemQuestionsAndDeletes) {
  KorTestTempFolder dir;
  KorArkFilePath file(dir.WriteFile("f.txt", "x"));
  KorArkFilePath missing(dir.Path("missing"));
  EXPECT_TRUE(file.Exists());
  EXPECT_TRUE(file.IsWritable());
  EXPECT_TRUE(file.IsReadable());
  EXPECT_FALSE(missing.Exists());
  EXPECT_FALSE(missing.IsWritable());
  EXPECT_EQ(file.Delete(), S_OK);
  EXPECT_FALSE(file.Exists());
  // The file has just been deleted, so the system's error for a missing file must come back as an
  // HRESULT.
  EXPECT_EQ(file.Delete(), KorHResultFromErrno(ENOENT));
  EXPECT_EQ(KorArkFilePath().Delete(), E_INVALIDARG);
  KorArkFilePath folder(dir.Root());
  // Delete is meant for files: a folder must be refused and still be there afterwards.
  EXPECT_TRUE(FAILED(folder.Delete()));
  EXPECT_TRUE(folder.Exists());
}

TEST(KorArkUTF8String, ComparesExactlyAndConvertsBothWays) {
  KorArkUTF8String a("CSIDL_LOCAL_APPDATA");
  EXPECT_EQ(a, KorArkUTF8String(std::string("CSIDL_LOCAL_APPDATA")));
  EXPECT_NE(a, KorArkUTF8String("csidl_local_appdata"));
  KorUnicodeString text("r\xC3\xA9sum\xC3\xA9");
  KorArkUTF8String utf8(text);
  // Length counts bytes, not characters: six letters, two of which take two bytes each in UTF-8,
  // make 8.
  EXPECT_EQ(utf8.GetLength(), 8);
  EXPECT_EQ(utf8.ToUnicodeString(), text);
  EXPECT_TRUE(KorArkUTF8String(static_cast<const char*>(nullptr)).IsEmpty());
}

}  // namespace
