// The test folders of child processes: a check run in a child (which ends with _exit, running no
// destructor) or a death test leaves no folder behind once it has ended. The sites' tests rely on it:
// most of them run in a child with a folder of their own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/KorChildProcess.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

constexpr const char kProbe[] = "KOR_TEST_FOLDER_PROBE";  // file where a child writes its folder's path

bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// Appends the path of `dir` to the probe file named by the environment (no-op when unset).
void Report(const KorTestTempFolder& dir) {
  if (const char* probe = std::getenv(kProbe)) std::ofstream(probe, std::ios::app) << dir.Root() << "\n";
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

class ChildFolderTest : public ::testing::Test {
 protected:
  // The probe file lives in the parent's folder; a child inherits its name and keeps it.
  void SetUp() override {
    ::setenv(kProbe, probeDir_.Path("probe").c_str(), 0);
    probe_ = std::getenv(kProbe);
  }
  void TearDown() override { ::unsetenv(kProbe); }

  KorTestTempFolder probeDir_;
  std::string probe_;
};

TEST_F(ChildFolderTest, FoldersOfAChildCheckAreGoneWhenItEnds) {
  KorTestTempFolder dir;  // made again in the child, which re-runs this test
  dir.WriteFile("content", "x");
  Report(dir);
  KorExpectInChild([&] {
    KorTestTempFolder inner;  // ends before _exit: removed by its own destructor
    Report(inner);
    return std::string();
  });
  // The probe holds the parent's folder, then the child's two (a child re-runs the body from the start).
  std::ifstream in(probe_);
  std::string parentFolder, childFolder, innerFolder;
  ASSERT_TRUE(std::getline(in, parentFolder) && std::getline(in, childFolder) &&
              std::getline(in, innerFolder));
  EXPECT_EQ(parentFolder, dir.Root());
  EXPECT_NE(childFolder, dir.Root());
  EXPECT_NE(childFolder.find("/KorOrbTest."), std::string::npos) << childFolder;
  EXPECT_FALSE(Exists(childFolder)) << childFolder;
  EXPECT_FALSE(Exists(innerFolder)) << innerFolder;
  EXPECT_TRUE(Exists(dir.Path("content"))) << "the parent's own folder is left alone";
}

TEST_F(ChildFolderTest, FoldersOfADeathTestAreGoneWhenTheTestEnds) {
  std::string childFolder;
  {
    KorTestTempFolder dir;
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
          KorTestTempFolder doomed;
          Report(doomed);
          std::abort();
        },
        "");
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(
        {
          KorTestTempFolder forked;
          Report(forked);
          std::abort();
        },
        "");
    GTEST_FLAG_SET(death_test_style, style);
    std::ifstream in(probe_);
    std::string threadsafe, fast;
    ASSERT_TRUE(std::getline(in, threadsafe) && std::getline(in, fast));
    childFolder = threadsafe + "\n" + fast;
  }
  EXPECT_FALSE(Exists(FirstLine(childFolder))) << childFolder;
  EXPECT_FALSE(Exists(childFolder.substr(childFolder.find('\n') + 1))) << childFolder;
}

}  // namespace
