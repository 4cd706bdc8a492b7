// The orb subcommands over the vault sites, run as a person runs them: in a fresh folder (also the
// tool's KorTemp), on paths and URLs of real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/KorTestTempFolder.h"
#include "tests/tools/OrbToolRun.h"

namespace {

using orbtest::ToolResult;

class OrbStreamsTest : public ::testing::Test {
 protected:
  // Runs orb in the test folder with KorTemp set to it; `input` (when not empty) is standard input.
  ToolResult Orb(const std::vector<std::string>& args, const std::string& input = "") {
    ToolResult result;
    const std::string orb = orbtest::OrbPath();
    EXPECT_FALSE(orb.empty()) << "KOR_TEST_BINARY_DIR is not set";
    const std::string in = dir_.Path(".stdin"), err = dir_.Path(".stderr");
    std::ofstream(in, std::ios::binary) << input;
    std::string command = "cd " + orbtest::ShellQuote(dir_.Root()) +
                          " && KorTemp=" + orbtest::ShellQuote(dir_.Root()) + " " + orbtest::ShellQuote(orb);
    for (const std::string& arg : args) command += " " + orbtest::ShellQuote(arg);
    command += " <" + orbtest::ShellQuote(in) + " 2>" + orbtest::ShellQuote(err);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = dir_.ReadFile(".stderr");
    return result;
  }
  bool Exists(const std::string& name) {
    struct stat info;
    return ::lstat(dir_.Path(name).c_str(), &info) == 0;
  }

  KorTestTempFolder dir_;
};

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  return real ? std::string(real.get()) : path;
}

std::string Md5Hex(const std::string& bytes) {
  unsigned char out[16];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &length, EVP_md5(), nullptr);
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", out[i]);
  return hex;
}

TEST_F(OrbStreamsTest, SitesListsTheBuiltInAndCacheSites) {
  const ToolResult readable = Orb({"sites"});
  ASSERT_EQ(readable.exitCode, 0) << readable.err;
  EXPECT_EQ(readable.err, "");
  for (const char* expected : {"File ", "KorZanfileVaultSiteComponent", "file:///", "FileNoCache:///",
                               "FileLF:///", "TemporaryCacheFile", "KorOrbTemporaryCacheFileVaultSite", "S3 ",
                               "KorOrbS3VaultSite", "s3:/// (endpoint http"}) {
    EXPECT_NE(readable.out.find(expected), std::string::npos) << expected;
  }
  const ToolResult json = Orb({"sites", "--json"});
  ASSERT_EQ(json.exitCode, 0);
  const std::vector<std::string> lines = orbtest::Lines(json.out);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(
      lines[0],
      "{\"index\":1,\"name\":\"File\",\"component\":\"KorZanfileVaultSiteComponent\",\"version\":\"1.0\","
      "\"prefixes\":[\"file:///\"]}");
  EXPECT_NE(lines[4].find("\"name\":\"S3\""), std::string::npos) << lines[4];
  EXPECT_NE(lines[4].find("\"endpoint\":\"http"), std::string::npos) << lines[4];
}

TEST_F(OrbStreamsTest, CopyOfPathsAndItsErrors) {
  dir_.WriteFile("a.txt", "alpha");
  dir_.WriteFile("plain", "a file");
  ASSERT_EQ(::mkdir(dir_.Path("folder").c_str(), 0700), 0);
  ToolResult r = Orb({"cp", "a.txt", "sub/b.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir_.ReadFile("sub/b.txt"), "alpha");
  r = Orb({"cp", "a.txt", "folder"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir_.ReadFile("folder/a.txt"), "alpha");
  const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};  // any write would move it
  ASSERT_EQ(::utimensat(AT_FDCWD, dir_.Path("a.txt").c_str(), past, 0), 0);
  r = Orb({"cp", "a.txt", "./a.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir_.ReadFile("a.txt"), "alpha");
  struct stat after;
  ASSERT_EQ(::stat(dir_.Path("a.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, past[0].tv_sec) << "a copy onto itself wrote the file";

  struct Case {
    const char* source;
    const char* target;
    const char* code;
  };
  for (const Case& c :
       {Case{"missing.txt", "c.txt", "0x80070002 (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))"},
        Case{"a.txt", "plain/c.txt", "0x80070003 (HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))"}}) {
    SCOPED_TRACE(c.source);
    r = Orb({"cp", c.source, c.target});
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<std::string> lines = orbtest::Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind("orb cp: CopyUrlsToUrls file://", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(std::string(c.source) + " -> file://"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.code), std::string::npos) << lines[0];
  }
  EXPECT_FALSE(Exists("c.txt"));
}

TEST_F(OrbStreamsTest, PutCatAppendSizeQueryRemove) {
  ToolResult r = Orb({"put", "s.bin"}, "first");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Orb({"append", "s.bin"}, "+second");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Orb({"cat", "s.bin"});
  EXPECT_EQ(r.out, "first+second");
  r = Orb({"put", "s.bin"}, "new");
  EXPECT_EQ(Orb({"cat", "s.bin"}).out, "new") << "put replaces, never keeps a stale tail";
  EXPECT_EQ(Orb({"size", "s.bin"}).out, "3  s.bin\n");
  EXPECT_EQ(Orb({"query", "s.bin"}).out, "present  s.bin\n");
  EXPECT_EQ(Orb({"query", "none"}).out, "absent  none\n");
  r = Orb({"rm", "s.bin"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(Exists("s.bin"));
  r = Orb({"rm", "s.bin"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.err.find("nothing to remove"), std::string::npos);
  r = Orb({"cat", "s.bin"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("0x80070002"), std::string::npos) << r.err;
  r = Orb({"size", "s.bin"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("orb size: GetSizeOfStreams file://", 0), 0u) << r.err;
}

TEST_F(OrbStreamsTest, Md5PrintsWhatMd5sumPrints) {
  const std::string big(3u << 20, 'q');
  dir_.WriteFile("one", "abc");
  dir_.WriteFile("two", big);
  const ToolResult r = Orb({"md5", "one", "two", "one"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "900150983cd24fb0d6963f7d28e17f72  one\n" + Md5Hex(big) + "  two\n" +
                       "900150983cd24fb0d6963f7d28e17f72  one\n");
  const ToolResult missing = Orb({"md5", "one", "nope"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "900150983cd24fb0d6963f7d28e17f72  one\n");
  EXPECT_NE(missing.err.find("GetStreamMD5"), std::string::npos);
}

TEST_F(OrbStreamsTest, Md5EscapesNamesAsMd5sumDoes) {
  struct Case {
    const char* what;
    std::string name;
    std::string shown;  // the name as the line shows it
    bool escaped;       // the line starts with a backslash
  };
  const std::vector<Case> cases = {
      {"plain", "plain.txt", "plain.txt", false},
      {"backslash", "back\\slash", "back\\\\slash", true},
      {"line feed", "new\nline", "new\\nline", true},
      {"carriage return", "car\rriage", "car\\rriage", true},
      {"all of them", "a\\b\nc\r", "a\\\\b\\nc\\r", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.WriteFile(c.name, c.what);
    const ToolResult r = Orb({"md5", c.name});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.escaped ? "\\" : "") + Md5Hex(c.what) + "  " + c.shown + "\n");
  }
  // The same bytes as md5sum itself, for the names every version of it escapes alike.
  if (std::system("command -v md5sum >/dev/null 2>&1") != 0) GTEST_SKIP() << "no md5sum here";
  const std::vector<std::string> names = {"plain.txt", "back\\slash", "new\nline"};
  std::string command = "cd " + orbtest::ShellQuote(dir_.Root()) + " && md5sum";
  for (const std::string& name : names) command += " " + orbtest::ShellQuote(name);
  command += " >.md5sum";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<std::string> args{"md5"};
  args.insert(args.end(), names.begin(), names.end());
  EXPECT_EQ(Orb(args).out, dir_.ReadFile(".md5sum"));
}

TEST_F(OrbStreamsTest, EveryStreamCommandHasHelp) {
  struct Case {
    const char* command;
    bool json;  // the output is data: --json is offered
  };
  const ToolResult overview = Orb({"--help"});
  EXPECT_EQ(overview.exitCode, 0);
  for (const Case& c : {Case{"sites", true}, Case{"cp", false}, Case{"cat", false}, Case{"put", false},
                        Case{"append", false}, Case{"mcp", true}, Case{"size", true}, Case{"md5", true},
                        Case{"check", true}, Case{"query", true}, Case{"rm", false}, Case{"local", true}}) {
    SCOPED_TRACE(c.command);
    EXPECT_NE(overview.out.find(std::string("\n  ") + c.command + " "), std::string::npos) << overview.out;
    for (const char* option : {"--help", "-h"}) {
      const ToolResult r = Orb({c.command, option});
      EXPECT_EQ(r.exitCode, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out.rfind(std::string("usage: orb ") + c.command + " ", 0), 0u) << r.out;
      EXPECT_EQ(r.out.find("--json") != std::string::npos, c.json) << r.out;
    }
  }
}

TEST_F(OrbStreamsTest, JsonOutputIsOneObjectPerUrl) {
  dir_.WriteFile("j.txt", "abc");
  const std::string url = "file:/" + RealPath(dir_.Path("j.txt"));
  const std::string missing = "file:/" + RealPath(dir_.Root()) + "/none";
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"size", "--json", "j.txt"}, "{\"url\":\"" + url + "\",\"bytes\":3}\n"},
      {{"md5", "--json", "j.txt"},
       "{\"url\":\"" + url + "\",\"md5\":\"900150983cd24fb0d6963f7d28e17f72\"}\n"},
      {{"query", "--json", "j.txt"},
       "{\"url\":\"" + url + "\",\"answer\":\"present\",\"code\":\"0x00000000 (S_OK)\"}\n"},
      {{"query", "--json", "none"},
       "{\"url\":\"" + missing + "\",\"answer\":\"absent\",\"code\":\"0x00000001 (S_FALSE)\"}\n"},
      {{"local", "--json", "j.txt"},
       "{\"url\":\"" + url + "\",\"path\":\"" + RealPath(dir_.Path("j.txt")) + "\"}\n"},
      {{"check", "--json", "j.txt"},
       "{\"url\":\"" + url + "\",\"ok\":true,\"path\":\"" + RealPath(dir_.Path("j.txt")) +
           "\",\"flag\":1,\"integrity\":\"0x00000000 (S_OK)\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const ToolResult r = Orb(c.args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.expected);
  }
  const ToolResult r = Orb({"mcp", "--json", "--list", "-"}, "j.txt out/j.txt\nnone out/none\n");
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> lines = orbtest::Lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0].rfind("{\"failed\":\"" + missing + "\",\"target\":\"", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("\"reason\":\"0x80070002 (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))\"}"),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[1].rfind("{\"operation\":\"CopyUrlsToUrls\",\"items\":2,\"failed\":1,\"bytes\":3,", 0), 0u)
      << lines[1];
}

TEST_F(OrbStreamsTest, MassiveCopyMirrorsAFolderInEachMode) {
  std::vector<std::string> names;
  for (int i = 0; i < 120; ++i) {
    names.push_back("src/d" + std::to_string(i % 4) + "/e" + std::to_string(i % 3) + "/f" +
                    std::to_string(i));
    ASSERT_EQ(std::system(("mkdir -p " +
                           orbtest::ShellQuote(dir_.Path(names.back().substr(0, names.back().rfind('/')))))
                              .c_str()),
              0);
    dir_.WriteFile(names.back(),
                   std::string(static_cast<std::size_t>(i * 37), static_cast<char>('a' + i % 26)));
  }
  for (const char* mode : {"", "--download", "--async"}) {
    SCOPED_TRACE(mode);
    const std::string target = std::string("dst") + mode;
    std::vector<std::string> args{"mcp"};
    if (*mode != '\0') args.push_back(mode);
    args.push_back("src");
    args.push_back(target);
    const ToolResult r = Orb(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(": 120 items"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", 0 failed"), std::string::npos) << r.out;
    for (const std::string& name : names) {
      ASSERT_EQ(dir_.ReadFile(target + name.substr(3)), dir_.ReadFile(name)) << name;
    }
  }
}

TEST_F(OrbStreamsTest, MassiveCopyDrawsAProgressBarOnlyOnATerminal) {
  ASSERT_EQ(::mkdir(dir_.Path("src").c_str(), 0700), 0);
  for (const char* name : {"a", "b", "c"}) dir_.WriteFile(std::string("src/") + name, std::string(1000, 'x'));
  const ToolResult plain = Orb({"mcp", "src", "plain"});
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.err, "") << "no bar off a terminal";
  EXPECT_EQ(orbtest::Lines(plain.out).size(), 1u) << plain.out;

  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) for a terminal";
  const std::string inner = orbtest::ShellQuote(orbtest::OrbPath()) + " mcp src bar";
  const std::string command = "cd " + orbtest::ShellQuote(dir_.Root()) +
                              " && KorTemp=" + orbtest::ShellQuote(dir_.Root()) + " script -qec " +
                              orbtest::ShellQuote(inner) + " /dev/null </dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string screen;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) screen.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << screen;
  for (const char* part : {"\r[", "3/3 items", "2.9 KiB/2.9 KiB", "/s", "ETA ", "CopyUrlsToUrls: 3 items"}) {
    EXPECT_NE(screen.find(part), std::string::npos) << part << " in " << screen;
  }
  EXPECT_EQ(dir_.ReadFile("bar/c"), std::string(1000, 'x'));
}

TEST_F(OrbStreamsTest, MassiveCopyFromAListNamesEachFailedItem) {
  dir_.WriteFile("a", "A");
  dir_.WriteFile("plain", "x");
  dir_.WriteFile("list", "# pairs\na out/a\n\nmissing out/m\na\tout/with space\na plain/x\n");
  for (const char* mode : {"", "--async"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> args{"mcp", "--list", "list"};
    if (*mode != '\0') args.push_back(mode);
    const ToolResult r = Orb(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(dir_.ReadFile("out/a"), "A");
    EXPECT_EQ(dir_.ReadFile("out/with space"), "A");
    EXPECT_FALSE(Exists("out/m"));
    const std::vector<std::string> lines = orbtest::Lines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_NE(r.err.find("/missing"), std::string::npos);
    EXPECT_NE(r.err.find("0x80070002"), std::string::npos);
    EXPECT_NE(r.err.find("/plain/x"), std::string::npos);
    EXPECT_NE(r.err.find("0x80070003"), std::string::npos);
    EXPECT_NE(r.out.find("4 items"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 failed"), std::string::npos) << r.out;
  }
}

TEST_F(OrbStreamsTest, CheckAndLocal) {
  dir_.WriteFile("c.txt", "content");
  const std::string real = orbtest::Lines(Orb({"local", "c.txt"}).out).at(0);
  EXPECT_EQ(real.substr(real.size() - 6), "/c.txt");
  ToolResult r = Orb({"check", "c.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "ok  c.txt  " + real + "\n");
  r = Orb({"check", "gone"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("0x80070002"), std::string::npos);
  // A large-file URL has no file access of its own: its content is copied into the temporary cache site.
  r = Orb({"local", "FileLF:/" + real});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string copy = orbtest::Lines(r.out).at(0);
  EXPECT_NE(copy, real);
  EXPECT_NE(copy.find("/KorOrbTemporaryCache-"), std::string::npos) << copy;
  std::ifstream in(copy);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "content");
}

TEST_F(OrbStreamsTest, AUrlNoSiteTakesGivesOneErrorLineNamingIt) {
  const std::string url = "nosite://h/v/x";
  struct Case {
    std::vector<std::string> args;
    const char* operation;
  };
  for (const Case& c : {Case{{"cp", url, "t.bin"}, "CopyUrlsToUrls"}, Case{{"cat", url}, "OpenConnection"},
                        Case{{"put", url}, "OpenConnection"}, Case{{"md5", url}, "GetStreamMD5"},
                        Case{{"size", url}, "GetSizeOfStreams"}, Case{{"query", url}, "QueryUrl"},
                        Case{{"rm", url}, "ReleaseURL"}, Case{{"local", url}, "RetrieveFileAccess"},
                        Case{{"check", url}, "CheckURLs"}, Case{{"append", url}, "AppendBufferInUrl"}}) {
    SCOPED_TRACE(c.args[0]);
    const ToolResult r = Orb(c.args, "data");
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<std::string> lines = orbtest::Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    const std::string start = "orb " + c.args[0] + ": " + c.operation + " " + url;
    EXPECT_EQ(lines[0].rfind(start, 0), 0u) << lines[0];
    EXPECT_TRUE(lines[0].find(": 0x8") != std::string::npos ||
                lines[0].find(": 0x00000001 (S_FALSE)") != std::string::npos)
        << lines[0];
  }
  EXPECT_FALSE(Exists("t.bin"));
  const ToolResult massive = Orb({"mcp", "--list", "-"}, url + " t.bin\n");
  EXPECT_EQ(massive.exitCode, 1);
  EXPECT_NE(massive.err.find("CopyUrlsToUrls 1 items: 0x00000001 (S_FALSE)"), std::string::npos)
      << massive.err;
}

TEST_F(OrbStreamsTest, UsageErrorsExitWithTwo) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"cp", "only-one"},
                                             {"mcp", "--download", "--async", "a", "b"},
                                             {"mcp", "--list", "l", "extra"},
                                             {"md5"},
                                             {"cat", "--bogus", "x"},
                                             {"mcp", "no-such-folder", "b"},
                                             {"query", "a", "b"}}) {
    SCOPED_TRACE(args[0] + " " + args[1 % args.size()]);
    const ToolResult r = Orb(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(orbtest::Lines(r.err).size(), 1u) << r.err;
  }
  const ToolResult help = Orb({"mcp", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* option : {"--download", "--async", "--json", "--list"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
