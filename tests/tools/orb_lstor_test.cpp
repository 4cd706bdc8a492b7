// orb lstor: dumps of lock tables and the locks of local files from the command line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/KorTestTempFolder.h"
#include "tests/tools/OrbToolRun.h"

namespace {

using orbtest::Lines;
using orbtest::RunOrb;

// Two component ids and one context id, each distinct from the others. The context stays the same
// in each Lock call, so the locks taken by kP and kQ differ in the component alone.
const std::string kP = "11111111-1111-1111-1111-111111111111";
const std::string kQ = "22222222-2222-2222-2222-222222222222";
const std::string kC = "cccccccc-cccc-cccc-cccc-cccccccccccc";

// Each test gets a fresh folder holding one file, a.fd. The tool runs anew for each command, so a
// lock carries over from one step to the next through lstorinfo.log, the table that appears beside
// the file.
class OrbLstorTest : public testing::Test {
 protected:
  OrbLstorTest() {
    std::error_code ec;
    // The expected messages and JSON are built from root_ and compared as text, so it has to be
    // the resolved path: a temporary folder reached through a link would otherwise be spelled in
    // two ways.
    root_ = std::filesystem::canonical(dir_.Root(), ec).string();
    file_ = root_ + "/a.fd";
    dir_.WriteFile("a.fd", "data");
  }
  // Runs any of the verbs that share these arguments (lock, unlock and status), not just lock. The
  // context is kC throughout, so an unlock names the same component and context pair as the lock
  // before it.
  orbtest::ToolResult Lock(const std::string& verb, const std::string& component, bool json = false) {
    std::vector<std::string> args = {"lstor", verb, "--component", component, "--context", kC, file_};
    if (json) args.push_back("--json");
    return RunOrb(args);
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(root_ + "/" + name); }

  KorTestTempFolder dir_;
  std::string root_, file_;
};

TEST_F(OrbLstorTest, LockStatusUnlockRoundTrip) {
  auto r = Lock("lock", kP);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Exists("lstorinfo.log"));
  // A lock is shared: a second component can take one on the same file while kP still holds its
  // own, and the status for kP stays LockedByComponent.
  EXPECT_EQ(Lock("lock", kQ).exitCode, 0);
  EXPECT_EQ(Lock("status", kP).out, "LockedByComponent\n");
  // This component holds no lock, but kP and kQ do, so the answer differs from both
  // LockedByComponent and NotLocked.
  EXPECT_EQ(RunOrb({"lstor", "status", "--component", "33333333-3333-3333-3333-333333333333", file_}).out,
            "LockedByOthers\n");
  r = Lock("status", kP, true);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"state\":\"LockedByComponent\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"locked\":true"), std::string::npos);
  // With two holders, an unlock by kP would leave the lock of kQ, so the file is not yet
  // removable. Once kP has let go, the same question asked for kQ gives true.
  EXPECT_NE(r.out.find("\"removable\":false"), std::string::npos);
  EXPECT_NE(r.out.find("\"path\":\"" + file_ + "\""), std::string::npos);

  EXPECT_EQ(Lock("unlock", kP).exitCode, 0);
  EXPECT_TRUE(Exists("a.fd"));
  EXPECT_EQ(Lock("status", kQ, true).out.find("\"removable\":true") != std::string::npos, true);
  // The lock of kP is gone but the table still has that of kQ, so this unlock fails with 1 and
  // must leave both the file and the remaining lock alone.
  r = Lock("unlock", kP);  // no longer held
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("orb lstor unlock: "), std::string::npos) << r.err;
  EXPECT_EQ(Lock("unlock", kQ).exitCode, 0);
  EXPECT_FALSE(Exists("a.fd")) << "the last unlock deletes the file";
  EXPECT_FALSE(Exists("lstorinfo.log")) << "an empty table deletes its file";
  EXPECT_EQ(Lock("status", kQ).out, "NotLocked\n");
}

TEST_F(OrbLstorTest, RemovalCanBeInhibited) {
  ASSERT_EQ(Lock("lock", kP).exitCode, 0);
  ::setenv("ORB_INHIBATE_LOCAL_STORAGE_REMOVAL", "1", 1);
  // The tool inherits the variable from this process. It is unset straight after the run, before
  // the checks, so neither the status below nor a later test in this process sees it.
  const auto r = Lock("unlock", kP);
  ::unsetenv("ORB_INHIBATE_LOCAL_STORAGE_REMOVAL");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Exists("a.fd"));
  // The inhibition covers the deletion of the file and not the unlock: the lock is released
  // although a.fd stays.
  EXPECT_EQ(Lock("status", kP).out, "NotLocked\n");
}

TEST_F(OrbLstorTest, DumpPrintsTheTableToStandardOutputAFileOrJson) {
  ASSERT_EQ(Lock("lock", kP).exitCode, 0);
  auto r = RunOrb({"lstor", "dump", root_});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // rfind with position 0 tests for a prefix. The comparison stops after "[utc " because the time
  // that follows changes from run to run.
  EXPECT_EQ(r.out.rfind("\nDump LS lock table from " + root_ + "/lstorinfo.log\n [utc ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("  [table version 2]\n"), std::string::npos);
  EXPECT_NE(r.out.find(" 1 entry\n"), std::string::npos);
  EXPECT_NE(r.out.find("   (Component PhysicalId: " + kP + " | ContextId: " + kC + ")\n"), std::string::npos);
  EXPECT_EQ(r.err, "");

  // Standard output redirected to a file that holds output already: the dump follows it.
  const std::string script = "{ echo before; " + orbtest::ShellQuote(orbtest::OrbPath()) + " lstor dump " +
                             orbtest::ShellQuote(root_) + "; } > " + orbtest::ShellQuote(root_ + "/out.txt");
  // The braces give echo and the tool one shared redirection, so the dump has to continue at the
  // current position. Opening the file afresh or writing from its start would lose "before".
  ASSERT_EQ(std::system(script.c_str()), 0);
  const std::string redirected = dir_.ReadFile("out.txt");
  EXPECT_EQ(redirected.rfind("before\n\nDump LS lock table from ", 0), 0u) << redirected;
  // The two dumps were made at different moments, so they are compared from the table version on,
  // past the line with the time.
  EXPECT_EQ(redirected.substr(redirected.find("  [table version 2]")), r.out.substr(r.out.find("  [table version 2]")));

  r = RunOrb({"lstor", "dump", "-o", root_ + "/dump.txt", root_});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(dir_.ReadFile("dump.txt").find(" 1 entry\n"), std::string::npos);

  r = RunOrb({"lstor", "dump", "--json", root_});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
  EXPECT_NE(r.out.find("\"path\":\"" + file_ + "\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"locks\":[{\"component\":\"" + kP + "\",\"context\":\"" + kC + "\"}]"), std::string::npos)
      << r.out;

  // JSON goes to standard output only: an output file with it is a usage error, not silently ignored.
  r = RunOrb({"lstor", "dump", "--json", "-o", root_ + "/dump.json", root_});
  // Exit code 2 marks a wrong command line, while 1 marks a command that was understood but
  // failed.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("--json writes to standard output"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists("dump.json"));
}

TEST_F(OrbLstorTest, DumpFailuresNameTheArgument) {
  auto r = RunOrb({"lstor", "dump", root_});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("orb lstor dump: " + root_ + ": no lock table"), std::string::npos) << r.err;
  ASSERT_EQ(Lock("lock", kP).exitCode, 0);
  r = RunOrb({"lstor", "dump", "-o", root_ + "/missing/dump.txt", root_});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("orb lstor dump: " + root_ + "/missing/dump.txt: no such file", 0), 0u) << r.err;
  const std::string table = dir_.ReadFile("lstorinfo.log");
  // Both spellings lead to the table itself. The one with "/./" differs as text, so comparing the
  // two paths as strings would not notice that the output would overwrite the input.
  for (const std::string& output : {root_ + "/lstorinfo.log", root_ + "/./lstorinfo.log"}) {
    SCOPED_TRACE(output);
    r = RunOrb({"lstor", "dump", "-o", output, root_});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind("orb lstor dump: " + output + ": is the lock table being dumped", 0), 0u) << r.err;
    EXPECT_EQ(dir_.ReadFile("lstorinfo.log"), table) << "the table stays whole";
  }
  // The length 8 is needed because the bytes contain zeros: built from the literal alone, the
  // string would end after its first byte. The data stops right after the announced count, so
  // reading the first entry fails.
  dir_.WriteFile("lstorinfo.log", std::string("\x02\0\0\0\x05\0\0\0", 8));  // five entries announced
  r = RunOrb({"lstor", "dump", root_});
  EXPECT_EQ(r.exitCode, 1);
  // The damage is reported twice: inside the dump on standard output, and as the error of the
  // command on standard error.
  EXPECT_NE(r.out.find("error when reading lock table file: "), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("lstorinfo.log: damaged lock table"), std::string::npos) << r.err;
}

TEST_F(OrbLstorTest, WrongCommandLinesAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"lstor"}, "orb lstor: needs a command"},
      {{"lstor", "lock", "a.fd"}, "orb lstor lock: needs --component UUID"},
      {{"lstor", "lock", "--component", "nope", "a.fd"}, "option '--component': 'nope' is not a UUID"},
      {{"lstor", "status", "--component", kP, "pel://site/a.fd"}, "'pel://site/a.fd': not a local file"},
      {{"lstor", "dump"}, "orb lstor dump: needs one FOLDER"},
      {{"lstor", "unlock", "--component", kP}, "orb lstor unlock: needs one URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = RunOrb(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  const auto help = RunOrb({"lstor", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* sub : {"dump", "dump-v1", "status", "lock", "unlock"}) {
    // The two spaces on both sides make the match exact: "dump-v1" cannot stand in for "dump",
    // whose name must be followed by spaces.
    EXPECT_NE(help.out.find("  " + std::string(sub) + "  "), std::string::npos) << sub;
    EXPECT_EQ(RunOrb({"lstor", sub, "--help"}).out.rfind("usage: orb lstor " + std::string(sub), 0), 0u) << sub;
  }
}

}  // namespace
