// orb fd create, show and rm on per-user folders of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/OrbLocalStorageFolders.h"
#include "tests/tools/OrbToolRun.h"

namespace {

using orbtest::Lines;
using OrbFdTest = orbtest::OrbLocalStorageTest;
using orbtest::RunOrb;

// Takes file descriptions through create, show and rm, and checks the tool's answers against what
// is left on disk. With behaviour m, create also makes a managed copy and the description points
// to that copy; with behaviour i it points to the given file itself. Each step is a separate run
// of orb, so the folders of the fixture carry the state from one to the next and the order of the
// runs matters. Copies() shows which managed copies exist at that moment.
TEST_F(OrbFdTest, AManagedDescriptionFromCreationToRemoval) {
  dir_.WriteFile("work/a.bin", "the data");
  auto r = RunOrb({"fd", "create", Path("work/a.bin"), "--behaviour", "m", "--owner",
                   "01234567-89ab-cdef-0123-456789abcdef", Path("work/a.desc")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(Copies().size(), 1u);
  // Kept by value: this first copy outlives its description and is compared again after later
  // removals.
  const std::string copy = Copies()[0];
  EXPECT_EQ(r.out, Url("work/a.desc") + " -> file:/" + copy + "\n");

  r = RunOrb({"fd", "show", Path("work/a.desc")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Version 2 goes with the managed, owned description here; the unowned one with behaviour i in
  // the next test shows version 1.
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{"version    2", "owner      01234567-89ab-cdef-0123-456789abcdef",
                                      "pointed    file:/" + copy, "behaviour  m", "file       exists"}));
  r = RunOrb({"fd", "rm", Path("work/a.desc")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(Path("work/a.desc")));
  EXPECT_TRUE(std::filesystem::exists(copy));  // kept without --with-copy

  RunOrb({"fd", "create", Path("work/a.bin"), "--behaviour", "m", Path("work/b.desc")});
  // The result of create is not looked at, so this count stands in for it: the copy left over from
  // a.desc and the new one.
  ASSERT_EQ(Copies().size(), 2u);
  r = RunOrb({"fd", "rm", "--with-copy", Path("work/b.desc")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Only the copy that b.desc pointed to may go; the older one stays.
  EXPECT_EQ(Copies(), std::vector<std::string>{copy});

  // A copy that is gone already: the library keeps the description, and the tool says so (exit 1).
  RunOrb({"fd", "create", Path("work/a.bin"), "--behaviour", "m", Path("work/c.desc")});
  ASSERT_EQ(Copies().size(), 2u);
  // The name of the new copy is not known, so everything but the first copy is deleted. Copies()
  // answers a list made beforehand, which deleting files does not disturb.
  for (const std::string& each : Copies()) {
    if (each != copy) std::filesystem::remove(each);
  }
  r = RunOrb({"fd", "rm", "--with-copy", Path("work/c.desc")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("c.desc: its managed copy is gone already; the description was kept"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(std::filesystem::exists(Path("work/c.desc")));
  // Without --with-copy the missing copy does not matter, so this is the way to get rid of such a
  // description.
  r = RunOrb({"fd", "rm", Path("work/c.desc")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(Path("work/c.desc")));
}

TEST_F(OrbFdTest, ShowTellsWhetherThePointedFileExists) {
  dir_.WriteFile("work/a.bin", "x");
  ASSERT_EQ(RunOrb({"fd", "create", Path("work/a.bin"), "--behaviour", "i", Path("work/a.desc")}).exitCode,
            0);
  auto r = RunOrb({"fd", "show", "--json", Path("work/a.desc")});
  EXPECT_EQ(r.out, "{\"description\":\"" + Url("work/a.desc") +
                       "\",\"version\":\"1\",\"owner\":\"\",\"pointed\":\"" + Url("work/a.bin") +
                       "\",\"behaviour\":\"i\",\"file\":\"exists\"}\n");
  // The description itself is not touched; show looks for the file anew on each run.
  std::filesystem::remove(Path("work/a.bin"));
  r = RunOrb({"fd", "show", Path("work/a.desc")});
  EXPECT_EQ(Lines(r.out).back(), "file       missing");
  // The target of a pel URL is not looked up on the local disk, so show answers a third state
  // beside exists and missing.
  ASSERT_EQ(RunOrb({"fd", "create", "pel://server/a/b", "--behaviour", "u", Path("work/p.desc")}).exitCode,
            0);
  r = RunOrb({"fd", "show", Path("work/p.desc")});
  EXPECT_EQ(Lines(r.out).back(), "file       not a local file");
}

TEST_F(OrbFdTest, FdRefusals) {
  dir_.WriteFile("work/a.bin", "x");
  dir_.WriteFile("work/taken.desc", "something");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exit;
    std::string error;
  };
  // Status 2 marks a wrong command line, 1 a command that was well formed but met the wrong files.
  // The refused creates aim at x.desc or at the existing taken.desc, which the checks after the
  // loop rely on.
  const std::vector<Case> cases = {
      {"no behaviour",
       {"fd", "create", Path("work/a.bin"), Path("work/x.desc")},
       2,
       "needs --behaviour m, i or u"},
      {"bad behaviour",
       {"fd", "create", Path("work/a.bin"), "--behaviour", "q", Path("work/x.desc")},
       2,
       "not 'q'"},
      {"bad owner",
       {"fd", "create", Path("work/a.bin"), "--behaviour", "i", "--owner", "x", Path("work/x.desc")},
       2,
       "--owner takes a UUID"},
      {"null owner",
       {"fd", "create", Path("work/a.bin"), "--behaviour", "i", "--owner",
        "00000000-0000-0000-0000-000000000000", Path("work/x.desc")},
       2,
       "other than the null one"},
      {"one operand",
       {"fd", "create", Path("work/a.bin"), "--behaviour", "i"},
       2,
       "needs a URL and a DESCRIPTION_URL"},
      {"existing description",
       {"fd", "create", Path("work/a.bin"), "--behaviour", "i", Path("work/taken.desc")},
       1,
       "exists already"},
      {"not a description", {"fd", "show", Path("work/a.bin")}, 1, "not a file description"},
      {"no such description", {"fd", "rm", Path("work/none.desc")}, 1, "no such description"},
      {"no action", {"fd"}, 2, "needs a command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = RunOrb(c.args);
    EXPECT_EQ(r.exitCode, c.exit);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  // A refusal must leave no trace: the existing file keeps its text, x.desc is not made and no
  // managed copy is left.
  EXPECT_EQ(dir_.ReadFile("work/taken.desc"), "something");
  EXPECT_FALSE(std::filesystem::exists(Path("work/x.desc")));
  EXPECT_TRUE(Copies().empty());
}

}  // namespace
