// orb mcp: massive copies of folder trees and lists, run in a fresh folder as a person runs them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/tools/OrbToolFolder.h"

namespace {

using orbtest::ToolResult;
// Adds a maker of large source trees to the shared tool folder. Names given to dir_ and names
// given to Orb are relative to the same folder, so a test can prepare a tree, copy it and read the
// result under one spelling.
class OrbMcpTest : public orbtest::OrbToolFolder {
 protected:
  // A tree of `folders` x `files` small files below `root` ("root/d0/f0000"...), each holding its name;
  // answers their names below `root`.
  std::vector<std::string> MakeTree(const std::string& root, int folders, int files) {
    std::vector<std::string> names;
    for (int d = 0; d < folders; ++d) {
      MakeFolders(root + "/d" + std::to_string(d));
      for (int f = 0; f < files; ++f) {
        char name[32];
        // The padding makes the order by name the same as the order by number: folder 2 and file 7
        // give "d2/f0007", and f0999 sorts before f1000.
        std::snprintf(name, sizeof name, "d%d/f%04d", d, f);
        names.push_back(name);
        // The content is the file's own name, so a copy that swaps two files is noticed and not
        // just one that loses a file.
        dir_.WriteFile(root + "/" + name, name);
      }
    }
    return names;
  }
};

// readlink writes no terminating zero, so the string is built from the returned length. A missing
// path or one that is no link gives an empty string, which then fails the comparison with the
// expected text.
std::string LinkText(const std::string& path) {
  char text[4096];
  const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
  return n < 0 ? std::string() : std::string(text, static_cast<std::size_t>(n));
}

// Describes a link itself and not what it points to. The structure starts zeroed, so a path that
// is not there shows mode 0, which is neither a folder, a link nor a regular file.
struct stat LStat(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info;
}

TEST_F(OrbMcpTest, MirrorsAFolderInEachMode) {
  std::vector<std::string> names;
  for (int i = 0; i < 120; ++i) {
    // The remainders spread 120 files over 4 x 3 = 12 folders, ten in each. For example i = 5
    // gives src/d1/e2/f5 with 5 * 37 = 185 bytes of 'f', and i = 0 gives an empty file.
    names.push_back("src/d" + std::to_string(i % 4) + "/e" + std::to_string(i % 3) + "/f" + std::to_string(i));
    MakeFolders(names.back().substr(0, names.back().rfind('/')));
    dir_.WriteFile(names.back(), std::string(static_cast<std::size_t>(i * 37), static_cast<char>('a' + i % 26)));
  }
  for (const char* mode : {"", "--download", "--async"}) {
    SCOPED_TRACE(mode);
    const std::string target = std::string("dst") + mode;
    std::vector<std::string> args{"mcp"};
    // The plain mode is an empty string, which must not be passed on: it would count as an
    // argument of its own. Each mode copies to its own target (dst, dst--download, dst--async), so
    // no run finds files of another.
    if (*mode != '\0') args.push_back(mode);
    args.push_back("src");
    args.push_back(target);
    const ToolResult r = Orb(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("orb mcp: 120 items, ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(", 0 failed"), std::string::npos) << r.out;
    for (const std::string& name : names) {
      // substr(3) drops "src" and keeps the slash, so src/d1/e2/f5 is compared with dst/d1/e2/f5.
      ASSERT_EQ(dir_.ReadFile(target + name.substr(3)), dir_.ReadFile(name)) << name;
    }
  }
}

TEST_F(OrbMcpTest, TheTreeIsCopiedFaithfully) {
  MakeFolders("src/empty/deeper");
  MakeFolders("src/sub");
  dir_.WriteFile("src/sub/file", "content");
  // The text of a link is resolved from the folder the link is in, so "sub/file" means
  // src/sub/file here and dst/sub/file in the copy.
  ASSERT_EQ(::symlink("sub/file", dir_.Path("src/to-file").c_str()), 0);
  ASSERT_EQ(::symlink("sub", dir_.Path("src/to-folder").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", dir_.Path("src/dangling").c_str()), 0);
  // A FIFO with no writer would block a tool that opened it for reading, so this run also shows
  // that the walk looks at the kind of an entry before copying it.
  ASSERT_EQ(::mkfifo(dir_.Path("src/fifo").c_str(), 0600), 0);

  ToolResult r = Orb({"mcp", "src", "dst"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(S_ISDIR(LStat(dir_.Path("dst/empty/deeper")).st_mode)) << "empty folders are made";
  EXPECT_EQ(dir_.ReadFile("dst/sub/file"), "content");
  for (const auto& [link, text] : std::vector<std::pair<std::string, std::string>>{
           {"to-file", "sub/file"}, {"to-folder", "sub"}, {"dangling", "nowhere"}}) {
    SCOPED_TRACE(link);
    EXPECT_TRUE(S_ISLNK(LStat(dir_.Path("dst/" + link)).st_mode)) << "links are copied as links";
    EXPECT_EQ(LinkText(dir_.Path("dst/" + link)), text);
  }
  EXPECT_FALSE(Exists("dst/fifo"));
  EXPECT_EQ(r.err, "orb mcp: skipped src/fifo: a FIFO\n") << "a special file is skipped, not dropped silently";
  // The one item is sub/file with the 7 bytes of "content". Links and folders have counts of their
  // own and are no items.
  EXPECT_EQ(r.out.rfind("orb mcp: 1 item, 7 B in ", 0), 0u) << r.out;
  // The three folders are empty, empty/deeper and sub; the newly made dst itself is not counted.
  EXPECT_NE(r.out.find(", 3 folders, 3 links, 1 skipped, 0 failed\n"), std::string::npos) << r.out;

  // -L copies what the links name; a link that names nothing then fails, and only it.
  r = Orb({"mcp", "-L", "src", "followed"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(dir_.ReadFile("followed/to-file"), "content");
  // LStat does not follow links, so a regular file here proves that the content was copied and no
  // link was made.
  EXPECT_TRUE(S_ISREG(LStat(dir_.Path("followed/to-file")).st_mode));
  EXPECT_EQ(dir_.ReadFile("followed/to-folder/file"), "content");
  EXPECT_FALSE(Exists("followed/dangling"));
  EXPECT_NE(r.err.find("orb mcp: src/dangling: no such file or folder (0x80070002"), std::string::npos) << r.err;
}

TEST_F(OrbMcpTest, PreserveKeepsTimesAndPermissions) {
  MakeFolders("src/sub");
  dir_.WriteFile("src/sub/file", "x");
  ASSERT_EQ(::chmod(dir_.Path("src/sub/file").c_str(), 0640), 0);
  // The first entry is the access time and the second the modification time. The odd nanoseconds
  // show whether the fraction of a second survives the copy or is cut to whole seconds.
  const struct timespec past[2] = {{1000000000, 0}, {1000000000, 123456789}};
  // The times are set once the tree is complete, because creating an entry moves the modification
  // time of its folder.
  for (const char* name : {"src/sub/file", "src/sub", "src"}) {
    ASSERT_EQ(::utimensat(AT_FDCWD, dir_.Path(name).c_str(), past, 0), 0);
  }
  ToolResult r = Orb({"mcp", "-p", "src", "kept"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The folders are the harder part: making an entry in a folder changes its time, so the old time
  // holds only if it is put on after the contents are there.
  for (const char* name : {"kept/sub/file", "kept/sub", "kept"}) {
    SCOPED_TRACE(name);
    const struct stat info = LStat(dir_.Path(name));
    EXPECT_EQ(info.st_mtim.tv_sec, past[1].tv_sec);
    EXPECT_EQ(info.st_mtim.tv_nsec, past[1].tv_nsec);
  }
  // The mask removes the bits for the kind of file and leaves the permissions, including set-id
  // and sticky bits.
  EXPECT_EQ(LStat(dir_.Path("kept/sub/file")).st_mode & 07777, 0640u);
  r = Orb({"mcp", "src", "fresh"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(LStat(dir_.Path("fresh/sub/file")).st_mtim.tv_sec, past[1].tv_sec) << "without -p, a copy is new";

  // A list keeps them too, off a terminal as on one.
  dir_.WriteFile("list", "src/sub/file listed/file\n");
  r = Orb({"mcp", "-p", "--list", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(LStat(dir_.Path("listed/file")).st_mtim.tv_nsec, past[1].tv_nsec);
  EXPECT_EQ(LStat(dir_.Path("listed/file")).st_mode & 07777, 0640u);
  EXPECT_NE(r.out.find(", 1 B in "), std::string::npos) << r.out;
}

// Entry names are copied byte for byte, whatever they hold, at every depth.
TEST_F(OrbMcpTest, NamesAreCopiedByteForByte) {
  // These names break a copy that passes them through URLs or text without care: "%41" would turn
  // into "A" if decoded, "a#b" and "q?x=1" would be cut, and the names with \xFF or \xED\xA0\x80
  // are not valid UTF-8.
  const std::vector<std::string> names{"plain", "with space", "100%", "%41", "a#b", "q?x=1", "\xFF\xFE-latin",
                                       "\xC3\xA9t\xC3\xA9", "back\\slash", "\xED\xA0\x80"};
  for (const std::string& name : names) {
    // Each name is used as a folder, as a folder inside it and as a file, so a name that is
    // escaped once too often at some depth shows up as a missing path.
    MakeFolders("src/" + name + "/" + name);
    dir_.WriteFile("src/" + name + "/" + name + "/" + name, name);
    dir_.WriteFile("src/" + name + "/f", name);
  }
  const ToolResult r = Orb({"mcp", "src", "dst"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(dir_.ReadFile("dst/" + name + "/" + name + "/" + name), name);
    EXPECT_EQ(dir_.ReadFile("dst/" + name + "/f"), name);
  }
  // Each name stands for two files, so the ten names make 20 items.
  EXPECT_NE(r.out.find(std::to_string(2 * names.size()) + " items"), std::string::npos) << r.out;
}

TEST_F(OrbMcpTest, NoClobberAndDryRun) {
  MakeFolders("src");
  MakeFolders("dst");
  dir_.WriteFile("src/a", "new a");
  dir_.WriteFile("src/b", "new b");
  dir_.WriteFile("dst/a", "old a");

  ToolResult r = Orb({"mcp", "--dry-run", "src", "dst"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The whole output is compared, so the order of the lines counts as well. The 10 bytes are "new
  // a" and "new b"; a is listed although dst/a exists, since nothing asks to keep existing
  // targets.
  EXPECT_EQ(r.out,
            "copy src/a -> dst/a\ncopy src/b -> dst/b\n"
            "orb mcp: dry run, nothing changed: 2 items, 10 B, 0 folders, 0 links, 0 skipped, 0 failed\n");
  EXPECT_FALSE(Exists("dst/b"));
  EXPECT_EQ(dir_.ReadFile("dst/a"), "old a");
  r = Orb({"mcp", "--dry-run", "src", "elsewhere"});
  // The target folder is missing this time, so making it is the first step listed, and it is still
  // not made.
  EXPECT_EQ(r.out.rfind("mkdir elsewhere\n", 0), 0u) << r.out;
  EXPECT_FALSE(Exists("elsewhere"));

  r = Orb({"mcp", "-n", "src", "dst"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir_.ReadFile("dst/a"), "old a");
  EXPECT_EQ(dir_.ReadFile("dst/b"), "new b");
  // A kept target is a skip and not a failure: it is named on standard error while the exit code
  // stays 0.
  EXPECT_EQ(r.err, "orb mcp: skipped src/a: the target exists (--no-clobber)\n");
  EXPECT_NE(r.out.find(", 1 skipped, 0 failed"), std::string::npos) << r.out;
  dir_.WriteFile("list", "src/a dst/a\nsrc/b dst/c\n");
  r = Orb({"mcp", "--no-clobber", "--list", "list"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir_.ReadFile("dst/a"), "old a");
  EXPECT_EQ(dir_.ReadFile("dst/c"), "new b");
}

TEST_F(OrbMcpTest, ASourceThatIsNoFolderFails) {
  dir_.WriteFile("file", "x");
  struct Case {
    const char* source;
    std::string err;
  };
  // Both sources fail, but with different codes: a missing one gives ERROR_FILE_NOT_FOUND, a file
  // in place of a folder ERROR_PATH_NOT_FOUND.
  for (const Case& c : {Case{"nothing", "orb mcp: nothing: no such file or folder (0x80070002 HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))\n"},
                        Case{"file", "orb mcp: file: not a folder (0x80070003 HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))\n"}}) {
    SCOPED_TRACE(c.source);
    const ToolResult r = Orb({"mcp", c.source, "dst"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, c.err);
    // The source has to be checked before the target is made, or a failed run would leave an empty
    // dst behind.
    EXPECT_FALSE(Exists("dst"));
  }
}

TEST_F(OrbMcpTest, AListNamesEachFailedItemAsWritten) {
  dir_.WriteFile("a", "A");
  dir_.WriteFile("plain", "x");
  dir_.WriteFile("list", "# pairs\na out/a\n\nmissing out/m\na\tout/with space\na plain/x\nlonely\n");
  const ToolResult r = Orb({"mcp", "--list", "list"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(dir_.ReadFile("out/a"), "A");
  EXPECT_EQ(dir_.ReadFile("out/with space"), "A");
  EXPECT_FALSE(Exists("out/m"));
  const std::vector<std::string> lines = orbtest::Lines(r.err);
  ASSERT_EQ(lines.size(), 3u) << r.err;
  EXPECT_EQ(lines[0], "orb mcp: line 7: has no target (0x80070057 E_INVALIDARG)");
  EXPECT_NE(r.err.find("orb mcp: missing -> out/m: no such file or folder (0x80070002"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("orb mcp: a -> plain/x: a folder of the path is missing (0x80070003"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("4 items"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3 failed"), std::string::npos) << r.out;

  const ToolResult async = Orb({"mcp", "--async", "--list", "list"});
  EXPECT_EQ(async.exitCode, 1);
  EXPECT_NE(async.err.find("orb mcp: missing -> out/m: "), std::string::npos) << async.err;
  // The asynchronous download names the source only: "a" is the source of three items.
  EXPECT_NE(async.err.find("orb mcp: a: "), std::string::npos) << async.err;
}

TEST_F(OrbMcpTest, ManyIdenticalFailuresShowTheFirstFewAndACount) {
  std::string list;
  for (int i = 0; i < 12; ++i) list += "gone" + std::to_string(i) + " out/" + std::to_string(i) + "\n";
  dir_.WriteFile("x", "x");
  // x is a file, so x/y cannot be made below it. The source exists, which gives a reason unlike
  // that of the twelve missing ones.
  list += "x x/y\n";  // another reason: listed on its own
  const ToolResult r = Orb({"mcp", "--list", "-"}, list);
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> lines = orbtest::Lines(r.err);
  // Seven lines: the first five of the twelve missing sources, the one with another reason, and
  // the count of the remaining 12 - 5 = 7.
  ASSERT_EQ(lines.size(), 7u) << r.err;
  for (int i = 0; i < 5; ++i) EXPECT_NE(lines[i].find(": no such file or folder (0x80070002"), std::string::npos) << lines[i];
  EXPECT_EQ(lines[5].rfind("orb mcp: x -> x/y: ", 0), 0u) << lines[5];
  EXPECT_EQ(lines[6], "orb mcp: 7 more items failed: no such file or folder (0x80070002 HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))");
  // The summary counts the failures themselves, 12 + 1, and not the lines shown for them.
  EXPECT_NE(r.out.find(", 13 failed"), std::string::npos) << r.out;
}

// Copies start while the walk goes on: an entry that cannot be read late in the walk, and a target that
// cannot be written in a late batch, fail alone; every other item is copied (with -p, the items of late
// batches too), an existing target that could not be replaced is left as it was, and the run fails.
TEST_F(OrbMcpTest, FailuresDuringAnOverlappedCopyFailAlone) {
  const std::vector<std::string> names = MakeTree("src", 3, 1200);
  // "zz-dangling" sorts after f1199 in the last folder. With -L the link is followed, so it fails
  // instead of being copied as a link.
  ASSERT_EQ(::symlink("nowhere", dir_.Path("src/d2/zz-dangling").c_str()), 0);  // the walk's last entry
  const struct timespec past[2] = {{1000000000, 0}, {1000000000, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir_.Path("src/d2/f1199").c_str(), past, 0), 0);
  MakeFolders("dst/d2/f1100");  // a folder where the copy of a file goes: never replaced
  dir_.WriteFile("dst/d2/f1100/keep", "kept");

  const ToolResult r = Orb({"mcp", "-L", "-p", "src", "dst"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("orb mcp: src/d2/zz-dangling: no such file or folder"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("orb mcp: src/d2/f1100 -> dst/d2/f1100: "), std::string::npos) << r.err;
  // Exactly two lines: neither failure may bring down other items of its batch with errors of
  // their own.
  EXPECT_EQ(orbtest::Lines(r.err).size(), 2u) << r.err;
  EXPECT_EQ(dir_.ReadFile("dst/d2/f1100/keep"), "kept");
  for (const std::string& name : names) {
    if (name == "d2/f1100") continue;
    ASSERT_EQ(dir_.ReadFile("dst/" + name), name);
  }
  EXPECT_EQ(LStat(dir_.Path("dst/d2/f1199")).st_mtim.tv_nsec, past[1].tv_nsec) << "-p in the last batch";
  // The 3600 items are the regular files, with the f1100 that fails among them. The dangling link
  // is no item but is one of the 2 failed.
  EXPECT_EQ(r.out.rfind("orb mcp: 3600 items, ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(", 2 folders, 0 links, 0 skipped, 2 failed\n"), std::string::npos) << r.out;  // d2 was there

  // The same pairs as a list: the list's items are copied in batches too.
  std::string list;
  for (const std::string& name : names) list += "src/" + name + " listed/" + name + "\n";
  const ToolResult listed = Orb({"mcp", "--list", "-"}, list);
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out.rfind("orb mcp: 3600 items, ", 0), 0u) << listed.out;
  for (const std::string& name : names) ASSERT_EQ(dir_.ReadFile("listed/" + name), name);
}

TEST_F(OrbMcpTest, TheProgressBarFitsTheTerminal) {
  MakeFolders("src");
  // Three files of 1000 bytes are 3000 bytes, or 2.93 KiB, which the bar shows as 2.9 KiB.
  for (const char* name : {"a", "b", "c"}) dir_.WriteFile(std::string("src/") + name, std::string(1000, 'x'));
  const ToolResult plain = Orb({"mcp", "src", "plain"});
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.err, "") << "no bar off a terminal";
  EXPECT_EQ(orbtest::Lines(plain.out).size(), 1u) << plain.out;

  // script runs a command on a terminal of its own, which the bar needs. With -e it passes on the
  // exit code of the command, so a failed copy is still seen.
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) for a terminal";
  for (int width : {100, 40}) {
    SCOPED_TRACE(width);
    const std::string target = "bar" + std::to_string(width);
    // The width is set inside the new terminal, before the tool starts there.
    const std::string inner = "stty cols " + std::to_string(width) + "; " + orbtest::ShellQuote(orbtest::OrbPath()) +
                              " mcp src " + target;
    // A terminal mixes standard output and standard error, so the bar and the summary both arrive
    // in r.out.
    const ToolResult r = Shell("script -qec " + orbtest::ShellQuote(inner) + " /dev/null </dev/null");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("\r["), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("orb mcp: 3 items"), std::string::npos) << r.out;
    // A line of 40 columns need not have room for all the parts, so they are required at 100
    // alone.
    if (width == 100) {
      for (const char* part : {"3/3 items", "2.9 KiB/2.9 KiB", "/s", "ETA "}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part << " in " << r.out;
      }
    }
    // Every drawing of the bar fits the width.
    for (std::size_t at = r.out.find('\r'); at != std::string::npos; at = r.out.find('\r', at + 1)) {
      // A drawing runs from one carriage return to the next, to a line end or to an escape
      // sequence. It has to stay below the width: at 40 columns 39 bytes pass and 40 do not.
      const std::size_t end = r.out.find_first_of("\r\n\033", at + 1);
      const std::string drawing = r.out.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      EXPECT_LT(drawing.size(), static_cast<std::size_t>(width)) << drawing;
    }
    EXPECT_EQ(dir_.ReadFile(target + "/c"), std::string(1000, 'x'));
  }

  // A tree walked while it is copied: the totals grow, and the last drawing has them whole.
  MakeTree("many", 2, 1500);
  const std::string inner = "stty cols 100; " + orbtest::ShellQuote(orbtest::OrbPath()) + " mcp many manycopy";
  const ToolResult r = Shell("script -qec " + orbtest::ShellQuote(inner) + " /dev/null </dev/null");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // Earlier drawings may show totals that are still growing, so only the last one is held to the
  // final numbers.
  const std::size_t last = r.out.rfind("\r[");
  ASSERT_NE(last, std::string::npos) << r.out;
  const std::string drawing = r.out.substr(last + 1, r.out.find_first_of("\r\n\033", last + 1) - last - 1);
  EXPECT_NE(drawing.find("3000/3000 items"), std::string::npos) << drawing;
  // A '+' in the bar marks a total that may still grow; once the walk is over it has to be gone.
  EXPECT_EQ(drawing.find('+'), std::string::npos) << "the totals are final: " << drawing;
  EXPECT_NE(r.out.find("orb mcp: 3000 items"), std::string::npos) << r.out;
}

}  // namespace
