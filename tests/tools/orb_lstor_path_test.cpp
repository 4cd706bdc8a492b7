// orb lstor path and set-path on per-user folders of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/OrbLocalStorageFolders.h"
#include "tests/tools/OrbToolRun.h"

namespace {

using orbtest::Lines;
using OrbLstorPathTest = orbtest::OrbLocalStorageTest;
using orbtest::RunOrb;

TEST_F(OrbLstorPathTest, PathShowsTheFolderInForceAndItsSetting) {
  auto r = RunOrb({"lstor", "path"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"path     " + Default(), "setting  " + Default()}));
  dir_.WriteFile("config/KorOrbSystem/LocalStorage.settings",
                 "[LSManagedPath]\nvalue = \"CSIDL_LOCAL_APPDATA\"\nlocked = 1\n");
  r = RunOrb({"lstor", "path", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "{\"path\":\"" + Default() +
                       "\",\"setting\":\"CSIDL_LOCAL_APPDATA\",\"locked\":true,"
                       "\"lockedByAdministrator\":false}\n");
}

TEST_F(OrbLstorPathTest, SetPathStoresTheFolderForTheNextStart) {
  std::filesystem::create_directories(Path("work/ls"));
  std::filesystem::current_path(Path("work"));
  auto r = RunOrb({"lstor", "set-path", "ls"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(Path("work/ls") + " (from the next start on"), std::string::npos) << r.out;
  r = RunOrb({"lstor", "path"});
  EXPECT_EQ(Lines(r.out)[0], "path     " + Path("work/ls"));
  EXPECT_NE(
      dir_.ReadFile("config/KorOrbSystem/LocalStorage.settings").find("value = \"" + Path("work/ls") + "\""),
      std::string::npos);

  r = RunOrb({"lstor", "set-path", "--default"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunOrb({"lstor", "path"});
  EXPECT_EQ(Lines(r.out)[0], "path     " + Default());
}

TEST_F(OrbLstorPathTest, SetPathRefusesWhatTheLocalStorageCannotUse) {
  RunOrb({"lstor", "path"});  // the default folder is made and taken
  const std::string before = dir_.ReadFile("config/KorOrbSystem/LocalStorage.settings");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exit;
    std::string error;
  };
  std::filesystem::create_directories(Path("work/full"));
  dir_.WriteFile("work/full/data.bin", "x");
  dir_.WriteFile("work/file", "x");
  const std::vector<Case> cases = {
      {"missing folder",
       {"lstor", "set-path", Path("work/missing")},
       1,
       "missing, not a writable local folder"},
      {"a file", {"lstor", "set-path", Path("work/file")}, 1, "missing, not a writable local folder"},
      {"a folder with files",
       {"lstor", "set-path", Path("work/full")},
       1,
       "holds files other than .log files"},
      {"no operand", {"lstor", "set-path"}, 2, "needs a FOLDER or --default"},
      {"both", {"lstor", "set-path", "--default", Path("work")}, 2, "--default takes no FOLDER"},
      {"two folders", {"lstor", "set-path", "a", "b"}, 2, "takes one FOLDER"},
      {"no action", {"lstor"}, 2, "needs a command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = RunOrb(c.args);
    EXPECT_EQ(r.exitCode, c.exit);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Local files in the folder in use keep the local storage there.
  dir_.WriteFile("data/Norvale/PLM_LocalResult/x.fd", "a local copy");
  std::filesystem::create_directories(Path("work/empty"));
  const auto r = RunOrb({"lstor", "set-path", Path("work/empty")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("holds local files"), std::string::npos) << r.err;
  EXPECT_EQ(dir_.ReadFile("config/KorOrbSystem/LocalStorage.settings"), before);
}

}  // namespace
