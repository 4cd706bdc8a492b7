// The conversion subcommands of orb: path2url, url2path, vaultid and merge.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/KorTestTempFolder.h"
#include "tests/tools/OrbToolRun.h"

namespace {

using orbtest::Lines;
using orbtest::RunOrb;

// Runs the conversion subcommands on fixed operands and compares what they print, for the most
// part byte for byte. The tables group the cases by outcome: exit status 0 with a result, 1 for an
// operand that was refused, 2 for a wrong command line. Other tests feed the output of one run
// into a second one, to see a value come back or to compare two subcommands. This pattern, in
// lower case as the tool prints it, stands for the fresh leaf name in the merge test.
const char* const kUuid = "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}";

// Labels a failing case with its whole command line. It is for reading only: operands are not
// quoted, and a blank is left at the end.
std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += a + " ";
  return text;
}

// Shared by the tables of successful runs; those of refused runs declare a Case of their own that
// also holds the expected standard error.
struct OutputCase {
  std::vector<std::string> args;
  std::string out;  // the whole standard output
};

TEST(OrbConversionToolTest, ReadableOutput) {
  // Rules the rows pin down: several operands give one line each, in order. An operand that is a
  // URL already keeps its protocol in spite of --protocol. A '?' stays as it is in a slash path
  // but becomes %3f in a Windows path, where file names cannot hold it. A vault id drops the query
  // and puts vault in place of the protocol, and its hex digits may be upper case. A merge does
  // not repeat the folder that both URLs share: root/sub onto root gives root/sub, not
  // root/root/sub.
  const OutputCase cases[] = {
      {{"path2url", "C:\\dir\\a.txt", "\\\\server\\share\\a.txt", "\\\\?\\UNC\\s\\x\\y", "ISTO:abc"},
       "file://C:/dir/a.txt\nfile://server/share/a.txt\nfile://s/x/y\nfile://ISTO:/abc\n"},
      {{"path2url", "--protocol", "vault", "C:\\a", "pel://srv/d/x"}, "vault://C:/a\npel://srv/d/x\n"},
      {{"url2path", "file://home/user/a.txt?k=v", "pel://srv/x"}, "/home/user/a.txt?k=v\n/srv/x\n"},
      {{"url2path", "--os", "0", "file://home/user/a.txt"}, "/home/user/a.txt\n"},
      {{"url2path", "--os", "1", "file://C:/dir/a.txt?k=v", "file://server/share/a.txt", "file://ISTO:/abc"},
       "C:\\dir\\a.txt%3fk=v\n\\\\server\\share\\a.txt\nISTO:abc\n"},
      {{"vaultid", "pel://S1/a/b.txt?k=v"}, "7661756c743a2f2f53312f612f622e747874\n"},
      {{"vaultid", "--decode", "7661756C743A2F2F53312F612F622E747874"}, "vault://S1/a/b.txt\n"},
      {{"merge", "p://s/x", "cache://site1/root"}, "cache://site1/root/x\n"},
      {{"merge", "p://s/root/sub", "cache://site1/root"}, "cache://site1/root/sub\n"},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const auto result = RunOrb(c.args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.out);
  }
}

TEST(OrbConversionToolTest, JsonOutput) {
  // Each operand gives an object on a line of its own, not an element of an array. The newline
  // stands outside the raw strings because "\n" inside one would be two plain characters.
  const OutputCase cases[] = {
      {{"url2path", "--json", "--os", "1", "file://C:/d/a.txt"},
       R"({"url":"file://C:/d/a.txt","path":"C:\\d\\a.txt"})"
       "\n"},
      {{"url2path", "--json", "file://tmp/a", "file://tmp/b"},
       "{\"url\":\"file://tmp/a\",\"path\":\"/tmp/a\"}\n{\"url\":\"file://tmp/b\",\"path\":\"/tmp/b\"}\n"},
      {{"vaultid", "--json", "pel://S1/a/b.txt"},
       R"({"url":"pel://S1/a/b.txt","hex":"7661756c743a2f2f53312f612f622e747874"})"
       "\n"},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const auto result = RunOrb(c.args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, c.out);
  }
}

// URL results are printed as 'orb url --json' prints the URL's text.
TEST(OrbConversionToolTest, UrlResultsInJsonAreThoseOfOrbUrl) {
  struct Case {
    std::vector<std::string> args;
    // The URL that the conversion should arrive at, as plain text and not as JSON.
    std::string urlText;
  } cases[] = {
      {{"path2url", "--json", "C:\\dir\\a.txt"}, "file://C:/dir/a.txt"},
      {{"path2url", "--json", "--protocol", "pel", "\\\\srv\\share\\a.txt"}, "pel://srv/share/a.txt"},
      {{"vaultid", "--json", "--decode", "7661756c743a2f2f53312f612f622e747874"}, "vault://S1/a/b.txt"},
      {{"merge", "--json", "p://s/x", "cache://site1/root?k=v"}, "cache://site1/root/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const auto result = RunOrb(c.args);
    EXPECT_EQ(result.exitCode, 0);
    // The expected JSON is produced by the tool at run time, so a field added to the output of orb
    // url needs no change in this table.
    const auto reference = RunOrb({"url", "--json", c.urlText});
    ASSERT_EQ(reference.exitCode, 0);
    EXPECT_EQ(result.out, reference.out);
  }
}

TEST(OrbConversionToolTest, SlashPathsOfRealFoldersComeBack) {
  KorTestTempFolder dir;
  dir.WriteFile("a.txt", "x");
  const auto url = RunOrb({"path2url", dir.Path("a.txt")});
  ASSERT_EQ(url.exitCode, 0);
  const auto lines = Lines(url.out);
  ASSERT_EQ(lines.size(), 1u);
  // --os 0 asks for the slash form by name instead of leaving the choice to the tool.
  const auto path = RunOrb({"url2path", "--os", "0", lines[0]});
  EXPECT_EQ(path.exitCode, 0);
  // The expected path has its symbolic links resolved, which matters when the temporary folder is
  // reached through one. realpath needs a buffer of PATH_MAX bytes from its caller.
  char real[PATH_MAX];
  ASSERT_NE(::realpath(dir.Path("a.txt").c_str(), real), nullptr);
  EXPECT_EQ(path.out, std::string(real) + "\n");
}

TEST(OrbConversionToolTest, VaultIdsRoundTripThroughTheTool) {
  // The two escapes are the UTF-8 bytes of one accented letter. A hex escape runs on as long as
  // hex digits follow; here the '.' ends it, but a name going on with a letter from a to f would
  // need the string split.
  const auto encoded = RunOrb({"vaultid", "file://site/dir/\xC3\xA9.txt"});
  ASSERT_EQ(encoded.exitCode, 0);
  const auto hex = Lines(encoded.out);
  ASSERT_EQ(hex.size(), 1u);
  const auto decoded = RunOrb({"vaultid", "--decode", hex[0]});
  EXPECT_EQ(decoded.exitCode, 0);
  // The text comes back byte for byte except for the protocol: file went in, vault comes out.
  EXPECT_EQ(decoded.out, "vault://site/dir/\xC3\xA9.txt\n");
}

TEST(OrbConversionToolTest, MergesGiveFreshLeaves) {
  // The trailing slash leaves the pattern without a leaf, so merge makes one up. The doubled slash
  // collapses: x//y/ becomes x/y/ in the result.
  const auto first = RunOrb({"merge", "p://s/x//y/", "cache://site1/root"});
  const auto second = RunOrb({"merge", "p://s/x//y/", "cache://site1/root"});
  ASSERT_EQ(first.exitCode, 0);
  // The URL is used as regex text unescaped, which works as long as it holds no special character
  // such as a dot.
  const std::regex expected(std::string("cache://site1/root/x/y/") + kUuid + "\n");
  EXPECT_TRUE(std::regex_match(first.out, expected)) << first.out;
  EXPECT_TRUE(std::regex_match(second.out, expected)) << second.out;
  // Equal operands must still give different names, or two merges would end at the same target.
  EXPECT_NE(first.out, second.out);
}

// A refused conversion: exit status 1, the operation and the result code on standard error; the other
// operands are still converted.
TEST(OrbConversionToolTest, RefusedConversions) {
  // In the first row the good path stands between two bad ones: it is converted, and the two
  // messages follow the order of the operands. There are two forms of message: a refusal by the
  // library names the function and its result code, while text that does not parse as a URL is
  // reported without a code.
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"path2url", "C:", "C:\\a", "relative\\a.txt"},
       "file://C:/a\n",
       "orb path2url: CreateUrlFromPath refused 'C:': E_FAIL (0x80004005)\n"
       "orb path2url: CreateUrlFromPath refused 'relative\\a.txt': E_FAIL (0x80004005)\n"},
      {{"vaultid", "--decode", "7661756c743a2f2f2f78"},
       "",
       "orb vaultid: FromVaultIdToUrl refused '7661756c743a2f2f2f78': E_FAIL (0x80004005)\n"},
      {{"url2path", "not a url", "file://tmp/a"}, "/tmp/a\n", "orb url2path: 'not a url' is not a URL\n"},
      {{"vaultid", "no url"}, "", "orb vaultid: 'no url' is not a URL\n"},
      {{"merge", "p://s/x", "no url"}, "", "orb merge: 'no url' is not a URL\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const auto result = RunOrb(c.args);
    // One refused operand is enough for status 1, even when others were converted.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

TEST(OrbConversionToolTest, UsageErrors) {
  // The two bad HEX operands fail for different reasons: "7g" holds a character that is no hex
  // digit, "766" has an odd number of digits.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"path2url"}, "orb path2url: missing PATH (see 'orb path2url --help')\n"},
      {{"path2url", "--protocol"},
       "orb path2url: option '--protocol' needs a value (see 'orb path2url --help')\n"},
      {{"path2url", "--protocol=", "C:\\a"}, "orb path2url: empty protocol (see 'orb path2url --help')\n"},
      {{"url2path"}, "orb url2path: missing URL (see 'orb url2path --help')\n"},
      {{"url2path", "--os", "2", "file://a/b"},
       "orb url2path: --os takes 0 or 1 (see 'orb url2path --help')\n"},
      {{"vaultid"}, "orb vaultid: missing URL (see 'orb vaultid --help')\n"},
      {{"vaultid", "a://b/c", "d://e/f"}, "orb vaultid: one URL only (see 'orb vaultid --help')\n"},
      {{"vaultid", "--decode", "7g"},
       "orb vaultid: HEX must be pairs of hexadecimal digits (see 'orb vaultid --help')\n"},
      {{"vaultid", "--decode", "766"},
       "orb vaultid: HEX must be pairs of hexadecimal digits (see 'orb vaultid --help')\n"},
      {{"vaultid", "--decode", "76", "a://b/c"},
       "orb vaultid: --decode takes no URL (see 'orb vaultid --help')\n"},
      {{"merge", "p://s/x"}, "orb merge: needs PATTERN and REFERENCE (see 'orb merge --help')\n"},
      {{"merge", "--xml", "p://s/x", "q://t/y"},
       "orb merge: unknown option '--xml' (see 'orb merge --help')\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const auto result = RunOrb(c.args);
    EXPECT_EQ(result.exitCode, 2);
    // A usage error has to be found before anything is converted, so no partial result may appear.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

TEST(OrbConversionToolTest, HelpNamesEveryOption) {
  struct Case {
    std::string command;
    // Pieces of text that must occur somewhere in the command's own help; their order is not
    // checked.
    std::vector<std::string> words;
  } cases[] = {
      {"path2url", {"usage: orb path2url [--json] [--protocol P] PATH...", "--protocol", "--json"}},
      {"url2path", {"usage: orb url2path [--json] [--os 0|1] URL...", "--os", "--json"}},
      {"vaultid", {"usage: orb vaultid [--json] URL", "--decode HEX", "--json"}},
      {"merge", {"usage: orb merge [--json] PATTERN REFERENCE", "--json"}},
  };
  const auto overview = RunOrb({"--help"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const auto result = RunOrb({c.command, "--help"});
    EXPECT_EQ(result.exitCode, 0);
    for (const std::string& word : c.words) EXPECT_NE(result.out.find(word), std::string::npos) << word;
    // The blanks on both sides tie the match to an indented entry with exactly this name, not to a
    // longer one that starts the same way.
    EXPECT_NE(overview.out.find("  " + c.command + " "), std::string::npos);
  }
}

}  // namespace
