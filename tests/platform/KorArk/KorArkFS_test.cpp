/*
 * Checks path composition and splitting, then directory listing against a real temporary folder.
 * The reader tests share a fixture whose entries differ in type, letter case and link target. A
 * listing is set up by a mode and an extension filter, and Read then replaces the caller's list
 * and reports an HRESULT.
 */
#include "platform/KorArk/KorArkFS.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/os/KorErrno.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

std::vector<std::string> Texts(const std::vector<KorArkFilePath>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.GetPath().str());
  return out;
}

TEST(KorArkFS, CombinesAndTakesPathParts) {
  EXPECT_EQ(KorArkFS::Combine("/ls/", "lstorinfo.log").GetPath().str(), "/ls/lstorinfo.log");
  KorArkFilePath p("/ls/dir/lstorinfo.log");
  EXPECT_EQ(KorArkFS::GetPathPart(p, KorArkFS::kPathPartFolder).GetPath().str(), "/ls/dir");
  EXPECT_EQ(KorArkFS::GetPathPart(p, KorArkFS::kPathPartName).GetPath().str(), "lstorinfo.log");
  EXPECT_EQ(KorArkFS::GetPathPart(p, KorArkFS::kPathPartExtension).GetPath().str(), "log");
  // A part number outside the known ones gives an empty path.
  EXPECT_TRUE(KorArkFS::GetPathPart(p, 9).IsEmpty());
}

class KorArkFSReader : public testing::Test {
 protected:
  // Builds one entry for each rule: an upper-case extension, another extension, a folder whose
  // name ends like a file, a link to a file and a link whose target does not exist. The assertions
  // stop the set-up if a folder or link cannot be made.
  void SetUp() override {
    dir_.WriteFile("b.fd", "");
    dir_.WriteFile("a.FD", "");
    dir_.WriteFile("c.txt", "");
    ASSERT_EQ(::mkdir(dir_.Path("sub.fd").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(dir_.Path("b.fd").c_str(), dir_.Path("d.fd").c_str()), 0);
    ASSERT_EQ(::symlink(dir_.Path("gone").c_str(), dir_.Path("e.fd").c_str()), 0);
  }
  KorTestTempFolder dir_;
};

TEST_F(KorArkFSReader, SelectsByTypeAndExtension) {
  struct Case {
    const char* label;
    int mode;
    const char* extension;
    int caseSensitive;
    std::vector<std::string> expected;
  };
  // The link d.fd counts as a file because its target is one, while the dangling e.fd appears in
  // no list. The folder sub.fd is left out when files are asked for, although its extension
  // matches. Mode 0 lists files and folders together.
  const Case cases[] = {
      {"files with fd ignoring case", 1 | 4, "fd", 0, {"a.FD", "b.fd", "d.fd"}},
      {"files with fd, exact case", 1 | 4, "fd", 1, {"b.fd", "d.fd"}},
      {"folders only", 2, "", 0, {"sub.fd"}},
      {"everything", 0, "", 0, {"a.FD", "b.fd", "c.txt", "d.fd", "sub.fd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    KorArkFS::DirectoryReader reader(KorArkFilePath(dir_.Root()), c.mode);
    reader.SelectExtension(c.extension, c.caseSensitive);
    // The old entry must disappear, which shows that Read replaces the list instead of adding to
    // it.
    std::vector<KorArkFilePath> entries{KorArkFilePath("stale")};
    ASSERT_EQ(reader.Read(&entries), S_OK);
    std::vector<std::string> expected = c.expected;
    // The table holds bare names, because the temporary folder is known only at run time. Modes
    // that ask for full paths get the folder put in front here.
    if (c.mode & KorArkFS::DirectoryReader::kFullPaths)
      for (auto& name : expected) name = dir_.Path(name);
    // Vectors compare in order, so the entries must also arrive in the order of the table.
    EXPECT_EQ(Texts(entries), expected);
  }
}

TEST_F(KorArkFSReader, MissingFolderFailsAndEmptiesTheList) {
  KorArkFS::DirectoryReader reader(KorArkFilePath(dir_.Path("missing")), 1);
  std::vector<KorArkFilePath> entries{KorArkFilePath("stale")};
  EXPECT_EQ(reader.Read(&entries), KorHResultFromErrno(ENOENT));
  // The list is emptied on failure too, so a caller cannot take old entries for a result.
  EXPECT_TRUE(entries.empty());
}

}  // namespace
