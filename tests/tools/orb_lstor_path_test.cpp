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

// Reads and changes the folder of the local storage with orb lstor path and set-path. The setting
// lives in LocalStorage.settings, and each run of orb is a new start that reads it again, so a
// set-path shows its effect in the next run. The tests also write that file by hand to reach
// states that set-path would refuse. Whether a folder holds local files, with the extension .fd,
// decides if the storage may move away from it.
TEST_F(OrbLstorPathTest, PathShowsTheFolderInForceAndItsSetting) {
  auto r = RunOrb({"lstor", "path"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"path     " + Default(), "setting  " + Default()}));
  // The setting is written as a symbolic name. The output below repeats it unchanged as the
  // setting, while the path is the real folder it leads to.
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
  // The tool inherits the current folder, so the relative operand "ls" below means work/ls. The
  // stored value must be the full path, as a later start may run from elsewhere.
  std::filesystem::current_path(Path("work"));
  auto r = RunOrb({"lstor", "set-path", "ls"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(Path("work/ls") + " (from the next start on"), std::string::npos) << r.out;
  r = RunOrb({"lstor", "path"});
  EXPECT_EQ(Lines(r.out)[0], "path     " + Path("work/ls"));
  // The file is checked too, so that the full path is known to be stored and not just printed.
  EXPECT_NE(
      dir_.ReadFile("config/KorOrbSystem/LocalStorage.settings").find("value = \"" + Path("work/ls") + "\""),
      std::string::npos);

  r = RunOrb({"lstor", "set-path", "--default"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = RunOrb({"lstor", "path"});
  EXPECT_EQ(Lines(r.out)[0], "path     " + Default());
}

TEST_F(OrbLstorPathTest, AFolderSetForTheNextStartsKeepsServingOnceItHoldsLocalFiles) {
  std::filesystem::create_directories(Path("work/ls"));
  auto r = RunOrb({"lstor", "set-path", Path("work/ls")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  dir_.WriteFile("work/a.bin", "first");
  dir_.WriteFile("work/b.bin", "second");
  // Each run is a start of its own: the first managed copy lands in work/ls, the next starts take it again.
  for (const char* name : {"a", "b"}) {
    SCOPED_TRACE(name);
    r = RunOrb({"fd", "create", Path(std::string("work/") + name + ".bin"), "--behaviour", "m",
                Path(std::string("work/") + name + ".desc")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Asked after each copy: work/ls is empty before the first one and holds a local file
    // afterwards, and it must be accepted in both states.
    r = RunOrb({"lstor", "path"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.out)[0], "path     " + Path("work/ls"));
  }
  int copies = 0;
  // The comparison adds 1 for a .fd file and 0 for others, so further files in the folder do not
  // disturb the count.
  for (const auto& e : std::filesystem::directory_iterator(Path("work/ls")))
    copies += e.path().extension() == ".fd";
  EXPECT_EQ(copies, 2);

  // A setting that names another folder while the default one holds local files, or a folder that is
  // gone: no folder can be chosen; the setting is shown, with the reason.
  struct Case {
    const char* what;
    std::string folder;
    bool defaultInUse;  // the default folder holds a local file
    std::string reason;
  };
  std::filesystem::create_directories(Path("work/other"));
  // The order matters: the local file written for the second row stays in the default folder, so a
  // row that needs that folder unused has to come before it.
  const std::vector<Case> cases = {
      {"a missing folder", Path("work/gone"), false, "the folder of the setting LSManagedPath is missing"},
      {"the default folder is in use", Path("work/other"), true, "the default folder holds local files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.defaultInUse) dir_.WriteFile("data/Norvale/PLM_LocalResult/x.fd", "a local copy");
    // Written directly because set-path itself refuses a missing folder, and refuses to move while
    // local files are in use.
    dir_.WriteFile("config/KorOrbSystem/LocalStorage.settings",
                   "[LSManagedPath]\nvalue = \"" + c.folder + "\"\n");
    r = RunOrb({"lstor", "path"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    // Both lines are printed in spite of exit status 1, and the path repeats the setting although
    // that folder cannot be used.
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"path     " + c.folder, "setting  " + c.folder}));
  }
}

TEST_F(OrbLstorPathTest, SetPathRefusesWhatTheLocalStorageCannotUse) {
  RunOrb({"lstor", "path"});  // the default folder is made and taken
  // Read after the first start, so that what this start may have stored is part of the comparison
  // at the end.
  const std::string before = dir_.ReadFile("config/KorOrbSystem/LocalStorage.settings");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exit;
    std::string error;
  };
  std::filesystem::create_directories(Path("work/full"));
  // A single file that is not a .log file is enough to make the folder unfit.
  dir_.WriteFile("work/full/data.bin", "x");
  dir_.WriteFile("work/file", "x");
  // Status 1 is for a folder that cannot be used, 2 for a wrong command line.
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
    // Nothing on standard output: a script that reads it must not take a refused folder for the
    // new one.
    EXPECT_EQ(r.out, "");
  }
  // Local files in the folder in use keep the local storage there.
  dir_.WriteFile("data/Norvale/PLM_LocalResult/x.fd", "a local copy");
  // The new folder is empty and fit for use, so the refusal below can only come from the local
  // file in the folder being left.
  std::filesystem::create_directories(Path("work/empty"));
  const auto r = RunOrb({"lstor", "set-path", Path("work/empty")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("holds local files"), std::string::npos) << r.err;
  // Covers the whole test: neither the refused rows nor this last attempt may have changed the
  // stored setting.
  EXPECT_EQ(dir_.ReadFile("config/KorOrbSystem/LocalStorage.settings"), before);
}

}  // namespace
