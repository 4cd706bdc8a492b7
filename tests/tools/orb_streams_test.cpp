// The orb subcommands over the vault sites, run as a person runs them: in a fresh folder (also the
// tool's KorTemp), on paths and URLs of real files.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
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
                               "FileLF:///", "TemporaryCacheFile", "KorOrbTemporaryCacheFileVaultSite"}) {
    EXPECT_NE(readable.out.find(expected), std::string::npos) << expected;
  }
  const ToolResult json = Orb({"sites", "--json"});
  ASSERT_EQ(json.exitCode, 0);
  const std::vector<std::string> lines = orbtest::Lines(json.out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(
      lines[0],
      "{\"index\":1,\"name\":\"File\",\"component\":\"KorZanfileVaultSiteComponent\",\"version\":\"1.0\","
      "\"prefixes\":[\"file:///\"]}");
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
  r = Orb({"cp", "a.txt", "./a.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir_.ReadFile("a.txt"), "alpha");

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
