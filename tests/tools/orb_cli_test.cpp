// The command line of orb as a whole: every subcommand of the table shows in the help, the man page and
// the completion; the conventions of option parsing; --version; output that cannot be written.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/KorTestTempFolder.h"
#include "tests/tools/OrbToolRun.h"

namespace {

using orbtest::Lines;
using orbtest::RunOrb;
using orbtest::ShellQuote;

// The command names listed by 'orb --help', in order.
std::vector<std::string> ListedCommands() {
  std::vector<std::string> names;
  // Set by the "Commands:" heading; the first line after it without a two-space indent ends the
  // list, so indented lines of later sections are not taken for commands.
  bool inList = false;
  for (const std::string& line : Lines(RunOrb({"--help"}).out)) {
    if (line == "Commands:") {
      inList = true;
    } else if (inList && line.rfind("  ", 0) == 0) {
      // For "  cp  text" the search from position 2 finds the blank at 4, and 4 - 2 gives the two
      // letters of "cp". Without a blank the length is huge and substr stops at the end of the
      // line.
      names.push_back(line.substr(2, line.find(' ', 2) - 2));
    } else if (inList) {
      break;
    }
  }
  return names;
}

// Runs `script` with bash; answers its standard output.
std::string Bash(const std::string& script) {
  // The script goes through a file, so its own quotes and dollar signs need no escaping for the
  // outer shell. The folder is removed on return, after the output has been read into the result.
  KorTestTempFolder dir;
  dir.WriteFile("script", script);
  const std::string command = "bash " + ShellQuote(dir.Path("script")) + " >" + ShellQuote(dir.Path("out"));
  // ASSERT_EQ cannot be used here, as it needs a function that returns void.
  EXPECT_EQ(std::system(command.c_str()), 0) << script;
  return dir.ReadFile("out");
}

// The commands come from the help itself, so a new subcommand is checked here without being added
// to a list.
TEST(OrbCliTest, EveryCommandHasItsHelpManSectionAndCompletion) {
  const std::vector<std::string> commands = ListedCommands();
  // Guards the loop below, which would pass without checking anything if the help could not be
  // parsed and the list came out empty.
  for (const char* expected : {"url", "cp", "mcp", "md5", "help", "completion"}) {
    EXPECT_NE(std::find(commands.begin(), commands.end(), expected), commands.end()) << expected;
  }
  const auto man = RunOrb({"help", "--man"});
  ASSERT_EQ(man.exitCode, 0) << man.err;
  const auto completion = RunOrb({"completion", "bash"});
  ASSERT_EQ(completion.exitCode, 0) << completion.err;
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const auto help = RunOrb({command, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: orb " + command, 0), 0u) << help.out;
    EXPECT_EQ(RunOrb({"help", command}).out, help.out);
    // The closing quote keeps "orb url" from matching the section of "orb url2path".
    const std::size_t section = man.out.find(".SS \"orb " + command + "\"\n");
    ASSERT_NE(section, std::string::npos);
    // The section ends before the next line that starts with ".S", a further section or
    // subsection. For the last one find answers npos, and substr takes the rest of the page.
    const std::string manSection = man.out.substr(section, man.out.find("\n.S", section + 1) - section);
    EXPECT_NE(completion.out.find("\n    " + command + ") options='"), std::string::npos);
    // Each option the help lists is in the man page and offered by the completion.
    const std::regex option("^  (-[a-z]), (--[a-z-]+)|^  (--[a-z][a-z-]*)");
    for (const std::string& line : Lines(help.out)) {
      std::smatch match;
      if (!std::regex_search(line, match, option)) continue;
      // A line such as "  -j, --json" fills groups 1 and 2, a line with the long form alone fills
      // group 3. The short letter is not looked up.
      const std::string name = match[3].matched ? match[3].str() : match[2].str();
      // The man page writes a hyphen as "\-", so "--json" is searched as "\-\-json".
      EXPECT_NE(manSection.find(std::regex_replace(name, std::regex("-"), "\\-")), std::string::npos) << name;
      // The search is cut to this command's branch of the case statement, up to its ";;", so that
      // the same option offered for another command does not count.
      const std::string cases = completion.out.substr(completion.out.find("\n    " + command + ")"));
      EXPECT_NE(cases.substr(0, cases.find(";;")).find(name), std::string::npos) << name;
    }
  }
}

TEST(OrbCliTest, TheManPageIsCleanRoff) {
  if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "no groff here";
  KorTestTempFolder dir;
  dir.WriteFile("orb.1", RunOrb({"help", "--man"}).out);
  // -ww turns on all warnings and -z drops the formatted page. groff can exit with 0 in spite of
  // warnings, so the file they are sent to is checked as well.
  const std::string command = "groff -man -Tutf8 -ww -z " + ShellQuote(dir.Path("orb.1")) + " 2>" +
                              ShellQuote(dir.Path("warnings"));
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(dir.ReadFile("warnings"), "");
}

TEST(OrbCliTest, BashCompletesCommandsThenOptionsThenFiles) {
  // Calls the completion function _orb directly, without an interactive shell. run sets what bash
  // would set: for "orb m" COMP_WORDS holds two words and COMP_CWORD is 1, the index of the word
  // being completed. The candidates are echoed on one line.
  const std::string script = "source <(" + ShellQuote(orbtest::OrbPath()) +
                             " completion bash)\n"
                             "complete() { :; }\n"
                             "run() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _orb; echo \"${COMPREPLY[*]}\"; }\n"
                             "run orb m\n"
                             "run orb md5 --j\n"
                             "run orb mcp --l\n"
                             "run orb cat fi\n";
  const std::vector<std::string> lines = Lines(Bash(script));
  // A run without candidates still echoes an empty line, so four runs give four lines.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "merge mcp md5");
  EXPECT_EQ(lines[1], "--json");
  EXPECT_EQ(lines[2], "--list");
  EXPECT_EQ(lines[3], "") << "operands are left to the shell's file name completion";
}

TEST(OrbCliTest, VersionAndHelpCommand) {
  const auto version = RunOrb({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // regex_match has to cover the whole output, so nothing may precede or follow the one line.
  EXPECT_TRUE(std::regex_match(version.out, std::regex("orb \\(KorOrbSystem\\) [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.out;
  EXPECT_EQ(RunOrb({"help"}).out, RunOrb({"--help"}).out);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"help", "nope"}, "orb help: unknown command 'nope' (see 'orb help --help')\n"},
      {{"help", "--man", "url"}, "orb help: --man takes no COMMAND (see 'orb help --help')\n"},
      {{"completion"}, "orb completion: needs the shell name 'bash' (see 'orb completion --help')\n"},
      {{"completion", "fish"}, "orb completion: unknown shell 'fish' (only bash) (see 'orb completion --help')\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto result = RunOrb(c.args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, c.err);
  }
}

TEST(OrbCliTest, OptionsAsGetoptReadsThem) {
  // An empty out means that the text is not compared and the exit status alone counts, as for the
  // repeated --json.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"url2path", "--os=1", "file://C:/a"}, "C:\\a\n"},
      {{"url2path", "--os", "0", "--os", "1", "file://C:/a"}, "C:\\a\n"},  // the last one wins
      {{"url2path", "file://C:/a", "--os", "1"}, "C:\\a\n"},               // options after operands
      {{"path2url", "--protocol", "pel", "--", "C:\\a"}, "pel://C:/a\n"},
      {{"url", "--json", "--json", "p://s/i"}, ""},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    const auto result = RunOrb(c.args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    if (!c.out.empty()) {
      EXPECT_EQ(result.out, c.out);
    }
  }
  const auto empty = RunOrb({"path2url", "--protocol=", "C:\\a"});
  EXPECT_EQ(empty.exitCode, 2);
  EXPECT_EQ(empty.err, "orb path2url: empty protocol (see 'orb path2url --help')\n")
      << "'--protocol=' gives the option an empty value, it does not take the next word";
}

TEST(OrbCliTest, OutputThatCannotBeWrittenFails) {
  // Writes to /dev/full fail with "no space left", which gives a write error without filling a
  // disk.
  if (std::system("test -w /dev/full") != 0) GTEST_SKIP() << "no /dev/full here";
  KorTestTempFolder dir;
  dir.WriteFile("x", "bytes");
  // The loop keeps the temporary vector alive until it ends, so the references to its elements
  // stay valid.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"md5", dir.Path("x")}, {"cat", dir.Path("x")}, {"url", "p://s/i"}, {"--help"}, {"md5", "--help"}}) {
    SCOPED_TRACE(args[0]);
    // The command line is built by hand because standard output has to go to /dev/full; standard
    // error is kept in a file for the message.
    std::string command = ShellQuote(orbtest::OrbPath());
    for (const std::string& arg : args) command += " " + ShellQuote(arg);
    command += " >/dev/full 2>" + ShellQuote(dir.Path("err"));
    const int status = std::system(command.c_str());
    // The exit status has a meaning only if the process ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(dir.ReadFile("err").find(": write error: no space left on the device (0x80070070"), std::string::npos)
        << dir.ReadFile("err");
  }
}

// orb holds the library and the C++ runtime inside it: a start maps none of the project's shared
// libraries and no shared C++ runtime (the loader's trace names each library it maps).
TEST(OrbCliTest, TheToolStartsWithoutTheSharedLibrariesOrTheSharedCxxRuntime) {
#ifndef ORB_LINKED_WITH_OBJECTS
  GTEST_SKIP() << "this build links orb with the shared libraries (sanitizers)";
#else
  KorTestTempFolder temp;
  temp.WriteFile("a.txt", "data\n");
  const std::vector<std::vector<std::string>> runs = {
      {"url", "p://s/x"}, {"cp", temp.Path("a.txt"), temp.Path("b.txt")}, {"md5", temp.Path("a.txt")}};
  ::setenv("LD_DEBUG", "files", 1);
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[0]);
    const orbtest::ToolResult r = orbtest::RunOrb(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Without a loader trace the checks below would pass for nothing. The C library is still
    // mapped as a shared one, so its name proves that the trace is there.
    EXPECT_NE(r.err.find("file=libc.so"), std::string::npos) << "no loader trace";
    // The names are prefixes, so whatever version suffix a library file carries, it is found.
    for (const char* library : {"file=libstdc++", "file=libgcc_s", "file=libKorOrb", "file=libtinyxml2"})
      EXPECT_EQ(r.err.find(library), std::string::npos) << library << " is mapped";
  }
  ::unsetenv("LD_DEBUG");
#endif
}

}  // namespace
