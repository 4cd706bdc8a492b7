// The orb subcommands over the vault sites, run as a person runs them: in a fresh folder (also the
// tool's KorTemp), on paths and URLs of real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/OrbToolFolder.h"

namespace {

using orbtest::ToolResult;

using OrbStreamsTest = orbtest::OrbToolFolder;

// Called with a null buffer, realpath allocates the result, which the pointer releases with free.
// It fails for a path that does not exist, and the path then comes back unchanged.
std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  return real ? std::string(real.get()) : path;
}

// An independent digest to compare the tool with. Each round writes two digits and a terminating
// zero that the next round overwrites; the last zero lands in hex[32], hence 33 characters for 16
// bytes.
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
  // The space after a name matters: "File " cannot be satisfied by FileNoCache or FileLF.
  for (const char* expected : {"File ", "KorZanfileVaultSiteComponent", "file:///", "FileNoCache:///",
                               "FileLF:///", "Pavo ", "KorZanPavoVaultSite", "pavo:///", "TemporaryCacheFile",
                               "KorOrbTemporaryCacheFileVaultSite", "S3 ", "KorOrbS3VaultSite",
                               "s3:/// (endpoint http"}) {
    EXPECT_NE(readable.out.find(expected), std::string::npos) << expected;
  }
  const ToolResult json = Orb({"sites", "--json"});
  ASSERT_EQ(json.exitCode, 0);
  const std::vector<std::string> lines = orbtest::Lines(json.out);
  // JSON gives one line per site in order of registration index, which starts at 1. A further
  // built-in site changes this count and may move S3 from the last place.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(
      lines[0],
      "{\"index\":1,\"name\":\"File\",\"component\":\"KorZanfileVaultSiteComponent\",\"version\":\"1.0\","
      "\"prefixes\":[\"file:///\"]}");
  EXPECT_NE(lines[5].find("\"name\":\"S3\""), std::string::npos) << lines[5];
  EXPECT_NE(lines[5].find("\"endpoint\":\"http"), std::string::npos) << lines[5];
}

TEST_F(OrbStreamsTest, CopyOfPathsAndItsErrors) {
  dir_.WriteFile("a.txt", "alpha");
  dir_.WriteFile("plain", "a file");
  ASSERT_EQ(::mkdir(dir_.Path("folder").c_str(), 0700), 0);
  // The folder sub does not exist yet: a copy to a file name makes the missing folder. A target
  // that is an existing folder takes the copy under the name of its source instead.
  ToolResult r = Orb({"cp", "a.txt", "sub/b.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir_.ReadFile("sub/b.txt"), "alpha");
  r = Orb({"cp", "a.txt", "folder"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir_.ReadFile("folder/a.txt"), "alpha");
  const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};  // any write would move it
  ASSERT_EQ(::utimensat(AT_FDCWD, dir_.Path("a.txt").c_str(), past, 0), 0);
  // "./a.txt" is the same file under another spelling. The copy must succeed without opening its
  // target for writing, which would empty the source before it is read.
  r = Orb({"cp", "a.txt", "./a.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir_.ReadFile("a.txt"), "alpha");
  struct stat after;
  ASSERT_EQ(::stat(dir_.Path("a.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, past[0].tv_sec) << "a copy onto itself wrote the file";

  // The error line names the argument at fault as typed, the plain reason, then the code.
  struct Case {
    const char* source;
    const char* target;
    std::string err;
  };
  // The three cases put the fault in different places: the source is missing, a file stands where
  // the target path needs a folder, and the source is a folder. The message names the source or
  // the target accordingly.
  for (const Case& c :
       {Case{"missing.txt", "c.txt",
             "orb cp: missing.txt: no such file or folder (0x80070002 HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))\n"},
        Case{"a.txt", "plain/c.txt",
             "orb cp: plain/c.txt: a folder of the path is missing (0x80070003 HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))\n"},
        Case{"folder", "c.txt", "orb cp: folder: is a folder (0x8007010B HRESULT_FROM_WIN32(ERROR_DIRECTORY))\n"}}) {
    SCOPED_TRACE(c.source);
    r = Orb({"cp", c.source, c.target});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, c.err);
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
  // "new" is shorter than the 12 bytes of "first+second" it replaces, so a put that wrote over the
  // old bytes without cutting the file would leave "newst+second".
  r = Orb({"put", "s.bin"}, "new");
  EXPECT_EQ(Orb({"cat", "s.bin"}).out, "new") << "put replaces, never keeps a stale tail";
  EXPECT_EQ(Orb({"size", "s.bin"}).out, "3  s.bin\n");
  EXPECT_EQ(Orb({"query", "s.bin"}).out, "present  s.bin\n");
  // For query an absent stream is an answer and goes to standard output; the commands in the loop
  // below treat the same stream as an error.
  EXPECT_EQ(Orb({"query", "none"}).out, "absent  none\n");
  r = Orb({"rm", "s.bin"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(Exists("s.bin"));
  // What is no longer there fails as rm, cat and wc fail on it; rm -f accepts it silently.
  const std::string gone = ": s.bin: no such file or folder (0x80070002 HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))\n";
  for (const char* command : {"rm", "cat", "size", "local", "check"}) {
    SCOPED_TRACE(command);
    r = Orb({command, "s.bin"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, std::string("orb ") + command + gone);
  }
  r = Orb({"rm", "-f", "s.bin"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(OrbStreamsTest, Md5PrintsWhatMd5sumPrints) {
  const std::string big(3u << 20, 'q');
  dir_.WriteFile("one", "abc");
  dir_.WriteFile("two", big);
  // A file named twice is printed twice, in the order of the arguments.
  const ToolResult r = Orb({"md5", "one", "two", "one"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "900150983cd24fb0d6963f7d28e17f72  one\n" + Md5Hex(big) + "  two\n" +
                       "900150983cd24fb0d6963f7d28e17f72  one\n");
  const ToolResult missing = Orb({"md5", "one", "nope"});
  EXPECT_EQ(missing.exitCode, 1);
  // The good file before the missing one keeps its line: a failure changes the exit code but does
  // not take back output.
  EXPECT_EQ(missing.out, "900150983cd24fb0d6963f7d28e17f72  one\n");
  EXPECT_EQ(missing.err, "orb md5: nope: no such file or folder (0x80070002 HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))\n");
}

TEST_F(OrbStreamsTest, Md5EscapesNamesAsMd5sumDoes) {
  // A case gives the name on disk, the name as printed, and whether the line must be marked as
  // escaped.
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
    // The file holds the description of its case, so each case has a digest of its own and a line
    // for the wrong file would not match.
    dir_.WriteFile(c.name, c.what);
    const ToolResult r = Orb({"md5", c.name});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The leading backslash tells a reader of the list that the name is escaped. A line feed in a
    // name is then printed as a backslash and an n, which keeps the entry on one line.
    EXPECT_EQ(r.out, std::string(c.escaped ? "\\" : "") + Md5Hex(c.what) + "  " + c.shown + "\n");
  }
  // The same bytes as md5sum itself, for the names every version of it escapes alike.
  if (std::system("command -v md5sum >/dev/null 2>&1") != 0) GTEST_SKIP() << "no md5sum here";
  const std::vector<std::string> names = {"plain.txt", "back\\slash", "new\nline"};
  // md5sum runs inside the folder on relative names, as the tool does, so that the two outputs can
  // be equal byte for byte.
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
    // A line start, two spaces, the command and a space: this matches the entry of the command and
    // not a mention of it inside some other description.
    EXPECT_NE(overview.out.find(std::string("\n  ") + c.command + " "), std::string::npos) << overview.out;
    for (const char* option : {"--help", "-h"}) {
      const ToolResult r = Orb({c.command, option});
      EXPECT_EQ(r.exitCode, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out.rfind(std::string("usage: orb ") + c.command + " ", 0), 0u) << r.out;
      // The comparison works both ways: --json must be in the help of commands that print data and
      // absent from the help of the others.
      EXPECT_EQ(r.out.find("--json") != std::string::npos, c.json) << r.out;
    }
  }
}

TEST_F(OrbStreamsTest, JsonOutputIsOneObjectPerUrl) {
  dir_.WriteFile("j.txt", "abc");
  const std::string url = "file:/" + RealPath(dir_.Path("j.txt"));
  // RealPath is applied to the folder and the name added afterwards, because a file that does not
  // exist cannot be resolved.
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
    // The query for "none" ends with 0 as well: S_FALSE says that the stream is absent, not that
    // the question failed.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.expected);
  }
  const ToolResult r = Orb({"mcp", "--json", "--list", "-"}, "j.txt out/j.txt\nnone out/none\n");
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> lines = orbtest::Lines(r.out);
  // One object for the failed item, then one for the whole run. The item that was copied gets no
  // line of its own, and its 3 bytes are what the summary counts.
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0].rfind("{\"failed\":\"" + missing + "\",\"target\":\"", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("\"reason\":\"0x80070002 (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))\"}"),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[1].rfind("{\"operation\":\"CopyUrlsToUrls\",\"items\":2,\"failed\":1,\"bytes\":3,", 0), 0u)
      << lines[1];
}

TEST_F(OrbStreamsTest, CheckAndLocal) {
  dir_.WriteFile("c.txt", "content");
  // at(0) throws when nothing was printed, which fails the test, where an index would read past
  // the end of an empty vector.
  const std::string real = orbtest::Lines(Orb({"local", "c.txt"}).out).at(0);
  EXPECT_EQ(real.substr(real.size() - 6), "/c.txt");
  ToolResult r = Orb({"check", "c.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "ok  c.txt  " + real + "\n");
  r = Orb({"check", "gone"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("0x80070002"), std::string::npos);
  // No run so far needed a local copy or a large file: neither the temporary cache site nor the large-file
  // site made its folder.
  const std::string cacheFolder = "KorOrbTemporaryCache-" + std::to_string(::geteuid());
  // These checks have to come before the FileLF run below, which makes the cache folder.
  EXPECT_FALSE(Exists(cacheFolder));
  EXPECT_FALSE(Exists("LargeFileWorkingDir"));
  // A large-file URL has no file access of its own: its content is copied into the temporary cache site.
  r = Orb({"local", "FileLF:/" + real});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string copy = orbtest::Lines(r.out).at(0);
  // The answer must be another file than the original, placed in the cache folder and holding the
  // same bytes.
  EXPECT_NE(copy, real);
  EXPECT_NE(copy.find("/KorOrbTemporaryCache-"), std::string::npos) << copy;
  std::ifstream in(copy);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "content");
  EXPECT_TRUE(Exists(cacheFolder));
}

TEST_F(OrbStreamsTest, AUrlNoSiteTakesGivesOneErrorLineNamingIt) {
  const std::string url = "nosite://h/v/x";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"cp", url, "t.bin"}, {"cat", url}, {"put", url}, {"md5", url},
                                             {"size", url}, {"query", url}, {"rm", url}, {"local", url},
                                             {"check", url}, {"append", url}}) {
    SCOPED_TRACE(args[0]);
    // The text is standard input for put and append; they have to report the URL like the others
    // although there is something to write.
    const ToolResult r = Orb(args, "data");
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<std::string> lines = orbtest::Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    // The expected start ends with "(0x", so the test fixes the wording but leaves the code open.
    const std::string start = "orb " + args[0] + ": " + url + ": no vault site takes this URL (0x";
    EXPECT_EQ(lines[0].rfind(start, 0), 0u) << lines[0];
  }
  EXPECT_FALSE(Exists("t.bin"));
  const ToolResult massive = Orb({"mcp", "--list", "-"}, url + " t.bin\n");
  EXPECT_EQ(massive.exitCode, 1);
  // A massive copy gives the same reason but names the source and the target, since its list may
  // use one source several times.
  EXPECT_NE(massive.err.find("orb mcp: " + url + " -> t.bin: no vault site takes this URL"), std::string::npos)
      << massive.err;
}

TEST_F(OrbStreamsTest, UsageErrorsExitWithTwo) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"cp", "only-one"},
                                             {"mcp", "--download", "--async", "a", "b"},
                                             {"mcp", "--list", "l", "extra"},
                                             {"md5"},
                                             {"cat", "--bogus", "x"},
                                             {"query", "a", "b"}}) {
    // The remainder protects the case with no argument: for {"md5"} it is 1 % 1 = 0, so the trace
    // repeats the command instead of reading past the end.
    SCOPED_TRACE(args[0] + " " + args[1 % args.size()]);
    const ToolResult r = Orb(args);
    EXPECT_EQ(r.exitCode, 2);
    // A usage error is a single line, without the whole help text after it.
    EXPECT_EQ(orbtest::Lines(r.err).size(), 1u) << r.err;
  }
  const ToolResult help = Orb({"mcp", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* option : {"--download", "--async", "--json", "--list", "--follow", "--preserve",
                             "--no-clobber", "--dry-run"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

TEST_F(OrbStreamsTest, DashAndPipesAreStandardStreams) {
  dir_.WriteFile("f", "file bytes");
  // A case is a shell script with its standard input and the exact output expected. The scripts
  // use pipes and <(...), which gives the tool a path to read a pipe from.
  struct Case {
    const char* what;
    std::string script;
    std::string input;
    std::string out;
  };
  // "cat -" shows that a file can be read again after standard input. For the named pipe the
  // reader starts first, in the background, since opening a pipe for writing waits for a reader;
  // wait then lets it finish before its output is printed.
  const std::vector<Case> cases = {
      {"cat -", "$ORB cat f - f", "<in>", "file bytes<in>file bytes"},
      {"cat of a pipe", "$ORB cat <(printf piped) f", "", "pipedfile bytes"},
      {"md5 of standard input names it -", "$ORB md5 -", "abc", "900150983cd24fb0d6963f7d28e17f72  -\n"},
      {"md5 of a pipe names it as typed", "$ORB md5 <(printf abc) | sed 's|/dev/fd/[0-9]*|PIPE|'", "",
       "900150983cd24fb0d6963f7d28e17f72  PIPE\n"},
      {"put - writes standard output", "$ORB put -", "to stdout", "to stdout"},
      {"cp - DST", "$ORB cp - out.txt && cat out.txt", "from stdin", "from stdin"},
      {"cp SRC -", "$ORB cp f -", "", "file bytes"},
      {"cp of a pipe", "$ORB cp <(printf p) p.txt && cat p.txt", "", "p"},
      {"cp into a named pipe", "mkfifo p && { cat p >sink.txt & } && $ORB cp f p && wait && cat sink.txt", "",
       "file bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolResult r = Shell(c.script, c.input);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Standard error has to be empty too: reading a pipe, which has no size to ask for, is no
    // reason for a warning.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(OrbStreamsTest, AFailedReadOfStandardInputKeepsTheTarget) {
  dir_.WriteFile("kept", "old content");
  for (const char* script : {"$ORB put kept < .", "$ORB cp - kept < ."}) {  // reading a folder fails
    SCOPED_TRACE(script);
    const ToolResult r = Shell(script);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(": is a folder (0x8007010B"), std::string::npos) << r.err;
    // The target may not be emptied before the input has been read: here the first read fails, and
    // the old content has to be there still.
    EXPECT_EQ(dir_.ReadFile("kept"), "old content");
  }
}

TEST_F(OrbStreamsTest, SeveralSourcesGoIntoAFolder) {
  dir_.WriteFile("a", "A");
  dir_.WriteFile("b", "B");
  MakeFolders("dir");
  ToolResult r = Orb({"cp", "a", "b", "dir/"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir_.ReadFile("dir/a") + dir_.ReadFile("dir/b"), "AB");
  r = Orb({"cp", "a", "missing", "b", "dir2"});
  EXPECT_EQ(r.exitCode, 1);
  // The target is checked before the sources: the missing source gets no line, and nothing is
  // copied.
  EXPECT_EQ(r.err, "orb cp: dir2: no such folder (0x80070003 HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))\n");
  // One failed source does not stop the others.
  ASSERT_EQ(::unlink(dir_.Path("dir/b").c_str()), 0);
  // dir/b was deleted just before, so finding it again proves that this run copied it after the
  // failure of the first source.
  r = Orb({"cp", "missing", "b", "dir"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "orb cp: missing: no such file or folder (0x80070002 HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))\n");
  EXPECT_EQ(dir_.ReadFile("dir/b"), "B");
  // A trailing slash names a folder, which must be there (cp refuses it as well).
  r = Orb({"cp", "a", "newdir/"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "orb cp: newdir/: no such folder (0x80070003 HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))\n");
  // The slash makes the difference: "sub/b.txt" names a file and gets its folder made, while
  // "newdir/" names a folder that must exist already.
  EXPECT_FALSE(Exists("newdir"));
}

TEST_F(OrbStreamsTest, OneBadArgumentFailsOnlyItself) {
  dir_.WriteFile("one", "abc");
  // The empty argument stands between two good ones, so both lines show that the work goes on
  // after it.
  ToolResult r = Orb({"md5", "one", "", "one"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "900150983cd24fb0d6963f7d28e17f72  one\n900150983cd24fb0d6963f7d28e17f72  one\n");
  // The argument is shown in quotes because an empty word would otherwise be invisible. There is
  // no code in brackets, as in the errors for other bad words on the command line.
  EXPECT_EQ(r.err, "orb md5: '': an empty argument names no stream\n");
  r = Orb({"size", "one", "nothing", "one"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "3  one\n3  one\n");
  EXPECT_EQ(orbtest::Lines(r.err).size(), 1u) << r.err;
}

TEST_F(OrbStreamsTest, FileUrlsInEveryForm) {
  dir_.WriteFile("f.txt", "bytes");
  const std::string path = RealPath(dir_.Path("f.txt"));
  const std::string url = "file:/" + path;  // file://FIRST/REST
  EXPECT_EQ(Orb({"path2url", path}).out, url + "\n");
  for (const std::string& form : {url, "file://" + path, "file://localhost" + path}) {
    SCOPED_TRACE(form);
    EXPECT_EQ(Orb({"url2path", form}).out, path + "\n");
    const ToolResult cat = Orb({"cat", form});
    EXPECT_EQ(cat.exitCode, 0) << cat.err;
    EXPECT_EQ(cat.out, "bytes");
    // Whatever form was typed, the JSON shows the URL in the first form, the one path2url gives.
    EXPECT_EQ(Orb({"size", "--json", form}).out, "{\"url\":\"" + url + "\",\"bytes\":5}\n");
  }
  // Directly under "/" there is no first folder: the URL has an empty site.
  EXPECT_EQ(Orb({"path2url", "/orb-no-such-name"}).out, "file:///orb-no-such-name\n");
  EXPECT_EQ(Orb({"url2path", "file:///orb-no-such-name"}).out, "/orb-no-such-name\n");
}

TEST_F(OrbStreamsTest, AFileDirectlyUnderTheRootFolder) {
  // The process id keeps runs at the same time apart, since this file lies outside the folder of
  // the test.
  const std::string name = "/orb-tool-test-" + std::to_string(::getpid());
  {
    std::ofstream file(name, std::ios::binary);
    // Writing to / usually needs special rights, so the test is skipped without them. The inner
    // block closes the file, which writes out its content before the tool reads it.
    if (!file) GTEST_SKIP() << "cannot write to /";
    file << "root";
  }
  const ToolResult cat = Orb({"cat", name});
  const ToolResult md5 = Orb({"md5", name});
  const ToolResult copy = Orb({"cp", name, "copy"});
  // The removal comes last because the three runs before it read the file.
  const ToolResult rm = Orb({"rm", name});
  struct stat info;
  // Whether the file is left is noted before the cleanup below deletes it. The checks follow the
  // cleanup, so a failing one cannot leave a file in the root folder.
  const bool left = ::lstat(name.c_str(), &info) == 0;
  ::unlink(name.c_str());
  EXPECT_EQ(cat.out, "root") << cat.err;
  EXPECT_EQ(md5.out, Md5Hex("root") + "  " + name + "\n") << md5.err;
  EXPECT_EQ(copy.exitCode, 0) << copy.err;
  EXPECT_EQ(dir_.ReadFile("copy"), "root");
  EXPECT_EQ(rm.exitCode, 0) << rm.err;
  EXPECT_FALSE(left);
}

TEST_F(OrbStreamsTest, ALinkIsNamedItselfNotWhatItPointsTo) {
  dir_.WriteFile("target", "kept");
  ASSERT_EQ(::symlink("target", dir_.Path("link").c_str()), 0);
  EXPECT_EQ(Orb({"cat", "link"}).out, "kept");
  // Reading goes through the link, removing does not: cat prints the target while rm takes away
  // the link alone.
  const ToolResult rm = Orb({"rm", "link"});
  EXPECT_EQ(rm.exitCode, 0) << rm.err;
  EXPECT_FALSE(Exists("link"));
  EXPECT_EQ(dir_.ReadFile("target"), "kept") << "rm of a link removes the link, as rm does";
}

}  // namespace

namespace {

// A path ending with "/" or "/." names a folder, as for rm, cat and cp: on a file it is refused, and the
// file is left alone (orb rm file/ deleted the file).
TEST_F(OrbStreamsTest, APathEndingWithASlashNamesAFolder) {
  dir_.WriteFile("f", "kept");
  // word is the argument the error must name; for "rm -f" and cp it is not simply the last or the
  // first one.
  struct Case {
    std::vector<std::string> args;
    std::string word;
  };
  const Case cases[] = {{{"cat", "f/"}, "f/"},    {{"md5", "f/."}, "f/."},      {{"size", "f/"}, "f/"},
                        {{"rm", "f/"}, "f/"},     {{"rm", "-f", "f/"}, "f/"},   {{"put", "f/"}, "f/"},
                        {{"append", "f/"}, "f/"}, {{"cp", "f/", "copy"}, "f/"}, {{"check", "f/"}, "f/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    // The input gives put and append something to write, so a command that ignored the slash would
    // change f and fail the check on its content.
    const ToolResult r = Orb(c.args, "new bytes");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "orb " + c.args[0] + ": " + c.word + ": not a folder\n");
    EXPECT_EQ(dir_.ReadFile("f"), "kept");
  }
  EXPECT_FALSE(Exists("copy"));

  // Several sources go into a folder: a file there is no folder either (cp says so too).
  const ToolResult into = Orb({"cp", "f", "f", "f"});
  EXPECT_EQ(into.exitCode, 1);
  EXPECT_EQ(into.err, "orb cp: f: not a folder (0x80070003 HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))\n");
  EXPECT_EQ(dir_.ReadFile("f"), "kept");
}

// "link/" is the folder the link names, as for the system: never the link itself.
TEST_F(OrbStreamsTest, ALinkEndingWithASlashIsTheFolderItNames) {
  MakeFolders("folder");
  dir_.WriteFile("folder/inside", "in");
  ASSERT_EQ(::symlink("folder", dir_.Path("link").c_str()), 0);
  const ToolResult rm = Orb({"rm", "link/"});
  // With the slash the name means the folder, which rm does not remove; without it, the link
  // itself would be deleted.
  EXPECT_EQ(rm.exitCode, 1);
  EXPECT_EQ(rm.err, "orb rm: link/: is a folder (0x8007010B HRESULT_FROM_WIN32(ERROR_DIRECTORY))\n");
  EXPECT_TRUE(Exists("link"));
  EXPECT_EQ(dir_.ReadFile("folder/inside"), "in");
  EXPECT_EQ(Orb({"cat", "link/"}).err,
            "orb cat: link/: is a folder (0x8007010B HRESULT_FROM_WIN32(ERROR_DIRECTORY))\n");
  dir_.WriteFile("g", "G");
  // As a target the same spelling is welcome: the copy goes through the link into the folder.
  const ToolResult copy = Orb({"cp", "g", "link/"});
  EXPECT_EQ(copy.exitCode, 0) << copy.err;
  EXPECT_EQ(dir_.ReadFile("folder/g"), "G");
  struct stat info;
  // lstat looks at the link itself: the copy must not have replaced it with a real folder.
  EXPECT_TRUE(::lstat(dir_.Path("link").c_str(), &info) == 0 && S_ISLNK(info.st_mode));
}

}  // namespace
