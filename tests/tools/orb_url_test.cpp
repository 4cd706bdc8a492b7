/*
 * Runs the orb tool through RunOrb and compares its exit code, standard output and standard error
 * with the texts 'orb url' must print. The hashes are computed with KorOrbUrl in the test itself,
 * so these cases tie the tool to the library and not to fixed numbers. A text that is no URL still
 * ends with exit code 0 and is reported as not set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrbUtils/KorOrbUrl.h"
#include "tests/tools/OrbToolRun.h"

namespace {

using orbtest::Lines;
using orbtest::RunOrb;

// Decimal text, as both output forms print the hash.
std::string HashOf(const std::string& text) {
  return std::to_string(KorOrbUrl(KorUnicodeString(text)).Hash());
}

// In the pavo row the identifier keeps the whole https URL with its query and search holds the
// query again, so the text ends in ?k=v?k=v. The byte 0x1f is escaped but 0x7f is printed as it
// is. The raw literals are broken up around bytes such as \xC3, because a raw string would keep
// the backslash as written.
TEST(OrbUrlToolTest, JsonLines) {
  struct Case {
    std::string text;
    std::string json;  // the expected line, "HASH" standing for the URL's hash
  } cases[] = {
      {"pel://site1/a/b/c.txt?v=2&x=y",
       R"({"set":true,"protocol":"pel","site":"site1","identifier":"a/b/c.txt","search":"v=2&x=y",)"
       R"("text":"pel://site1/a/b/c.txt?v=2&x=y","hash":HASH,"table":{"v":"2","x":"y"}})"},
      {"file:///C:/dir/a.txt",
       R"({"set":true,"protocol":"file","site":"","identifier":"C:/dir/a.txt","search":"",)"
       R"("text":"file:///C:/dir/a.txt","hash":HASH,"table":{}})"},
      {"not a url",
       R"({"set":false,"protocol":"","site":"","identifier":"","search":"","text":"fail","hash":HASH,"table":{}})"},
      {"https://apavo1/objects/1?k=v",
       R"({"set":true,"protocol":"pavo","site":"","identifier":"https://apavo1/objects/1?k=v","search":"k=v",)"
       R"("text":"pavo:///https://apavo1/objects/1?k=v?k=v","hash":HASH,"table":{"k":"v"}})"},
      // Quotes, backslashes and control characters are escaped; other characters stay UTF-8.
      {"p://s/a\"b\\c?k=v\tw&\xC3\xA9=\xE2\x82\xAC\x01\n",
       R"({"set":true,"protocol":"p","site":"s","identifier":"a\"b\\c","search":"k=v\tw&)"
       "\xC3\xA9=\xE2\x82\xAC"
       R"(\u0001\n","text":"p://s/a\"b\\c?k=v\tw&)"
       "\xC3\xA9=\xE2\x82\xAC"
       R"(\u0001\n","hash":HASH,"table":{"k":"v\tw",")"
       "\xC3\xA9\":\"\xE2\x82\xAC"
       R"(\u0001\n"}})"},
      {"p://s/\r\b\f\x1f\x7f", R"({"set":true,"protocol":"p","site":"s","identifier":"\r\b\f\u001f)"
                               "\x7f"
                               R"(","search":"","text":"p://s/\r\b\f\u001f)"
                               "\x7f"
                               R"(","hash":HASH,"table":{}})"},
      // Bytes that are not UTF-8 reach the URL as U+FFFD and print as such.
      {"p://s/a\xFF", R"({"set":true,"protocol":"p","site":"s","identifier":"a)"
                      "\xEF\xBF\xBD"
                      R"(","search":"","text":"p://s/a)"
                      "\xEF\xBF\xBD"
                      R"(","hash":HASH,"table":{}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto result = RunOrb({"url", "--json", c.text});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    std::string expected = c.json;
    // Each row needs the marker: without it find answers npos and replace throws
    // std::out_of_range. Only the first HASH is replaced.
    expected.replace(expected.find("HASH"), 4, HashOf(c.text));
    EXPECT_EQ(result.out, expected + "\n");
  }
}

TEST(OrbUrlToolTest, OneJsonLinePerTextInOrder) {
  // The second text starts with a dash, so it needs the -- before it; otherwise it would be read
  // as an option, like -x in the usage rows below.
  const auto result = RunOrb({"url", "--json", "a://x/1", "--", "-b://y/2"});
  EXPECT_EQ(result.exitCode, 0);
  const auto lines = Lines(result.out);
  // Ends the test on a wrong count, because the indexes below could run past the vector.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(R"("text":"a://x/1")"), std::string::npos);
  EXPECT_NE(lines[1].find(R"("text":"-b://y/2")"), std::string::npos);
}

TEST(OrbUrlToolTest, ReadableForm) {
  const auto result = RunOrb({"url", "pel://site1/a?v=2&x=y", "nothing"});
  EXPECT_EQ(result.exitCode, 0);
  // A blank line parts the two blocks, and later table entries line up under the first one without
  // a label.
  const std::vector<std::string> expected = {
      "pel://site1/a?v=2&x=y",
      "  set         yes",
      "  protocol    pel",
      "  site        site1",
      "  identifier  a",
      "  search      v=2&x=y",
      "  text        pel://site1/a?v=2&x=y",
      "  hash        " + HashOf("pel://site1/a?v=2&x=y"),
      "  table       v = 2",
      "              x = y",
      "",
      "nothing",
      "  set         no",
      "  protocol    (empty)",
      "  site        (empty)",
      "  identifier  (empty)",
      "  search      (empty)",
      "  text        fail",
      "  hash        " + HashOf("nothing"),
      "  table       (none)",
  };
  EXPECT_EQ(Lines(result.out), expected);
}

// Help wins over a missing URL text, as the row url -h --json shows. Errors start with "orb:"
// until a subcommand is known, then with "orb url:".
TEST(OrbUrlToolTest, HelpAndUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string errLine;  // the whole standard error; empty for success
    std::string outStart;
  } cases[] = {
      {{"--help"}, 0, "", "usage: orb COMMAND"},
      {{"url", "--help"}, 0, "", "usage: orb url [--json] TEXT..."},
      {{"url", "-h", "--json"}, 0, "", "usage: orb url [--json] TEXT..."},
      {{}, 2, "orb: missing command (see 'orb --help')\n", ""},
      {{"frob"}, 2, "orb: unknown command 'frob' (see 'orb --help')\n", ""},
      {{"--frob"}, 2, "orb: unknown option '--frob' (see 'orb --help')\n", ""},
      {{"url"}, 2, "orb url: missing URL text (see 'orb url --help')\n", ""},
      {{"url", "--json"}, 2, "orb url: missing URL text (see 'orb url --help')\n", ""},
      {{"url", "--xml", "p://s/i"}, 2, "orb url: unknown option '--xml' (see 'orb url --help')\n", ""},
      {{"url", "-x", "p://s/i"}, 2, "orb url: unknown option '-x' (see 'orb url --help')\n", ""},
      {{"url", "--json=yes", "p://s/i"},
       2,
       "orb url: option '--json' takes no value (see 'orb url --help')\n",
       ""},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    const auto result = RunOrb(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, c.errLine);
    // Compares only the start, so the rest of a help text may change. An empty outStart matches
    // any output, hence the separate check for failing rows below.
    EXPECT_EQ(result.out.substr(0, c.outStart.size()), c.outStart);
    if (c.exitCode != 0) {
      EXPECT_EQ(result.out, "");
    }
  }
}

}  // namespace
