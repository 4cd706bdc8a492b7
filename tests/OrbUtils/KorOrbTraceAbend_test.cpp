/*
 * Checks a trace text that is built up in a fixed buffer by chained appends of texts, numbers,
 * results and folder listings. Text beyond the buffer is cut, and copies get a buffer of their
 * own. Failed results print the errno that was saved when the trace was constructed, so the moment
 * of construction matters. Cache traces are additionally written to the abend file under a title,
 * which a child process that stops on purpose confirms.
 */
#include "OrbUtils/KorOrbTraceAbend.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/sysbase0/KorFatal.h"
#include "tests/support/KorAbendTexts.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

std::string Text(Orb::TraceAbend& trace) {
  return trace.Dump();
}

// Expected times are formatted in local time like the listing's, so the tests hold in whatever
// time zone they run. strftime answers the length written, which becomes the length of the string.
std::string LocalTime(std::time_t time, const char* format) {
  std::tm parts{};
  localtime_r(&time, &parts);
  char text[64];
  return std::string(text, std::strftime(text, sizeof text, format, &parts));
}

void SetTimes(const std::string& path, std::time_t modified, std::time_t accessed) {
  // utimes expects the access time first and the modification time second, the reverse of this
  // function's parameters.
  struct timeval times[2] = {{accessed, 0}, {modified, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
}

TEST(OrbTraceAbendTest, AppendsChainInOrderAndANullTextAddsNothing) {
  Orb::TraceAbend trace;
  EXPECT_EQ(Text(trace), "");
  EXPECT_EQ(trace.Remaining(), 102399);
  const char* none = nullptr;
  trace << "init " << none << KorUnicodeString("caf\xc3\xa9") << 7 << -42 << Orb::Eol{} << "end";
  // The literal is split after \xa9 because a hex escape runs on over hex digits and would swallow
  // the 7. Appends add no separators, so 7 and -42 run together as "7-42".
  EXPECT_EQ(Text(trace),
            "init caf\xc3\xa9"
            "7-42\nend");
  EXPECT_EQ(trace.Used(), static_cast<std::int64_t>(std::strlen(trace.Dump())));
  EXPECT_EQ(trace.Used() + trace.Remaining(), 102399);
}

TEST(OrbTraceAbendTest, TextBeyondTheBufferIsCutAndLaterAppendsAddNothing) {
  Orb::TraceAbend trace;
  trace << "head:";
  // "head:" uses 5 of the 102399 characters, so 102394 of these fit and the rest is dropped. The
  // end character sits at index 102399, behind the usable space.
  std::string big(200000, 'x');
  trace << big.c_str();
  EXPECT_EQ(trace.Remaining(), 0);
  EXPECT_EQ(trace.Used(), 102399);
  EXPECT_EQ(std::strlen(trace.Dump()), 102399u);
  EXPECT_EQ(trace.Dump()[102399], '\0');
  EXPECT_EQ(std::string(trace.Dump(), 6), "head:x");
  // Appends of each kind must leave a full buffer alone: the last character is still an x and no
  // line end is squeezed in.
  trace << "more" << 7 << Orb::Eol{} << Orb::Res{1};
  EXPECT_EQ(std::strlen(trace.Dump()), 102399u);
  EXPECT_EQ(trace.Dump()[102398], 'x');
}

TEST(OrbTraceAbendTest, ResultsNameTheErrnoSavedAtConstruction) {
  errno = ENOENT;
  Orb::TraceAbend trace;
  // A later errno must not show up: the failed result names ENOENT, which was current when the
  // trace was constructed.
  errno = EACCES;
  trace << "open" << Orb::Res{1} << "scan" << Orb::Res{0};
  EXPECT_EQ(Text(trace),
            std::string("open->SUCCEEDED\nscan->FAILED (errno:") + std::strerror(ENOENT) + ")\n");
}

TEST(OrbTraceAbendTest, ACopyHasABufferOfItsOwn) {
  Orb::TraceAbend original;
  original << "shared";
  {
    // The inner block destroys both copies before the original is read again, so a shared buffer
    // would show up as changed or freed.
    Orb::TraceAbend copy(original);
    copy << " copy";
    EXPECT_EQ(Text(copy), "shared copy");
    Orb::TraceAbend assigned;
    assigned << "other";
    assigned = copy;
    assigned << "!";
    EXPECT_EQ(Text(assigned), "shared copy!");
  }
  EXPECT_EQ(Text(original), "shared");
}

TEST(OrbTraceAbendTest, DirectoryListings) {
  KorTestTempFolder dir;
  std::string file = dir.WriteFile("a.txt", "abc");
  dir.WriteFile("b.log", "");
  std::time_t modified = 1709640429;  // 2024-03-05
  // 61 seconds later differs in both the minute and the second, so swapped times would be noticed.
  std::time_t accessed = modified + 61;
  SetTimes(file, modified, accessed);
  SetTimes(dir.Path("b.log"), modified, accessed);
  // The access time format begins with a space and the modification format does not, giving
  // "lm:2024" but "la: 2024".
  const std::string entries = "a.txt lm:" + LocalTime(modified, "%Y-%m-%d.%X") +
                              " la:" + LocalTime(accessed, " %Y-%m-%d.%X") +
                              "\nb.log lm:" + LocalTime(modified, "%Y-%m-%d.%X") +
                              " la:" + LocalTime(accessed, " %Y-%m-%d.%X") + "\n";
  const std::string missing = dir.Path("missing");
  // Neither this path nor its parent exists, so the listing comes from the grandparent. The
  // message names the starting path alone, not the missing folder between.
  const std::string deeper = dir.Path("missing/deeper");
  struct Case {
    const char* what;
    std::string path;
    std::string expected;
  } cases[] = {
      {"a folder lists its entries", dir.Root(), "ListFiles of " + dir.Root() + " : \n" + entries},
      {"a file lists its folder", file, "ListFiles of " + file + " : \n" + entries},
      {"a missing folder lists its parent", missing,
       "ListFiles of " + missing + " : \n" + missing + " does not exist !! , let's try with the parent\n" +
           entries},
      {"a missing parent goes one level further up", deeper,
       "ListFiles of " + deeper + " : \n" + deeper + " does not exist !! , let's try with the parent\n" +
           entries},
      {"an invalid path appends nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Orb::TraceAbend trace;
    trace << Orb::Dir{KorUnicodeString(c.path)};
    EXPECT_EQ(Text(trace), c.expected);
  }
}

TEST(OrbTraceAbendTest, AListingWhoseFoldersAreAllMissingSaysSo) {
  Orb::TraceAbend trace;
  // The search goes from b up to a and then to /no_such_orb_root, where it gives up. The first and
  // the last of these are reported; a is passed over silently.
  trace << Orb::Dir{KorUnicodeString("/no_such_orb_root/a/b")};
  EXPECT_EQ(Text(trace),
            "ListFiles of /no_such_orb_root/a/b : \n"
            "/no_such_orb_root/a/b does not exist !! , let's try with the parent\n"
            "/no_such_orb_root does not exist !! \n");
}

TEST(OrbTraceAbendTest, CacheTracesGoToTheAbendFileUnderTheirTitle) {
  Orb::TraceAbend& trace = NewCacheTraceInAbendFile();
  // The trace is filled after it was obtained, so the abend texts must pick up what it holds when
  // they are written.
  trace << "cache folder ready" << Orb::Res{1};
  EXPECT_NE(KorWrittenAbendTexts().find("==== CACHE INFRASTRUCTURE ====\ncache folder ready->SUCCEEDED\n"),
            std::string::npos);
  // Each call starts another trace instead of handing out the same one.
  EXPECT_NE(&NewCacheTraceInAbendFile(), &trace);
}

std::string AbendFile(const std::string& name) {
  const char* dir = std::getenv("KOR_TEST_BINARY_DIR");
  // Falls back to gtest's temporary folder when the variable is unset or empty.
  return ((dir && *dir) ? std::string(dir) : ::testing::TempDir()) + "/abend_" + name + ".log";
}

TEST(OrbTraceAbendDeathTest, AFatalErrorWritesTheCacheTraces) {
  const std::string path = AbendFile("orb_trace_abend");
  // A file left by an earlier run could satisfy the check below even if the child wrote nothing.
  std::remove(path.c_str());
  // The statement runs in a child process, so neither the variable nor the trace exists in the
  // parent; the file is how the trace gets back. The log path is set before the fatal error that
  // writes it.
  EXPECT_DEATH(
      {
        ::setenv("KOR_ABEND_LOG", path.c_str(), 1);
        NewCacheTraceInAbendFile() << "cache init " << 3 << Orb::Res{0};
        KOR_ASSERT(false, "stopping with a cache trace");
      },
      "stopping with a cache trace");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // The match stops at "errno:" because the error text depends on the errno current when the child
  // made the trace.
  EXPECT_NE(text.str().find("==== CACHE INFRASTRUCTURE ====\ncache init 3->FAILED (errno:"),
            std::string::npos)
      << text.str();
  std::remove(path.c_str());
}

}  // namespace
