// orb over "pavo" URLs, against the test fetch service on loopback: the remote fetch site is there on a
// plain run, `orb cat` prints a remote object, and a failure names the URL without its access key in
// the library's log. libcurl is loaded by the first remote exchange only, and a libcurl that cannot be
// loaded fails that exchange cleanly.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/support/KorPavoFetchService.h"
#include "tests/support/KorTestTempFolder.h"
#include "tests/tools/OrbToolRun.h"

namespace {

using orbtest::ToolResult;

class OrbPavoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KorTemp", temp_.Root().c_str(), 1);
    ::setenv("KOR_ERROR_LOG", log_.Path("errors.log").c_str(), 1);
  }
  std::string Log() const { return log_.ReadFile("errors.log"); }

  KorPavoFetchService service_{R"({"/objects/1": {"content": "hello pavo\n", "accessKey": "K1"},
                                   "/objects/empty": {"missing": {"emptyReason": "EmptyDerivedObject"}}})"};
  KorTestTempFolder temp_;
  KorTestTempFolder log_;
};

TEST_F(OrbPavoTest, ThePavoSiteIsRegisteredOnAPlainRun) {
  const ToolResult r = orbtest::RunOrb({"sites"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("pavo:///"), std::string::npos) << r.out;
  EXPECT_EQ(Log().find("Unable to register"), std::string::npos) << Log();
}

TEST_F(OrbPavoTest, CatPrintsRemoteObjects) {
  const std::string port = std::to_string(service_.Port());
  struct Case {
    std::vector<std::string> urls;
    std::string out;
  };
  const Case cases[] = {
      {{"pavo:///" + service_.Url("/objects/1?key=K1")}, "hello pavo\n"},
      {{"http://pavo.localhost:" + port + "/objects/1?key=K1"}, "hello pavo\n"},
      {{"pavo:///" + service_.Url("/objects/empty"), "pavo:///" + service_.Url("/objects/1?key=K1")},
       "hello pavo\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.urls[0]);
    std::vector<std::string> args = {"cat"};
    args.insert(args.end(), c.urls.begin(), c.urls.end());
    const ToolResult r = orbtest::RunOrb(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(OrbPavoTest, AMissingObjectFailsAndTheLogHidesTheAccessKey) {
  const std::string url = "pavo:///" + service_.Url("/objects/1?key=WRONGKEY");
  const ToolResult r = orbtest::RunOrb({"cat", url});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("0x80030002"), std::string::npos) << r.err;
  const std::string log = Log();
  EXPECT_NE(log.find("pavo:///" + service_.Url("/objects/1") + ":"), std::string::npos) << log;
  EXPECT_EQ(log.find("WRONGKEY"), std::string::npos) << log;
}

// The loader's trace names every library it maps ("file=libcurl.so.4 [0];  ..."): a run that touches no
// remote object maps no libcurl, though the sites "Pavo" and "S3" are registered at every start; the
// first remote read maps it.
TEST_F(OrbPavoTest, OnlyARemoteExchangeLoadsLibcurl) {
  temp_.WriteFile("a.txt", "local\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool loadsCurl;
  };
  const Case cases[] = {
      {"a local copy", {"cp", temp_.Path("a.txt"), temp_.Path("b.txt")}, false},
      {"the list of sites", {"sites"}, false},
      {"a remote read", {"cat", "pavo:///" + service_.Url("/objects/1?key=K1")}, true},
  };
  ::setenv("LD_DEBUG", "files", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolResult r = orbtest::RunOrb(c.args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("file=libc.so"), std::string::npos) << "no loader trace";
    EXPECT_EQ(r.err.find("file=libcurl.so") != std::string::npos, c.loadsCurl);
  }
  ::unsetenv("LD_DEBUG");
}

// A "libcurl.so.4" that is no library, found first through LD_LIBRARY_PATH, stands for a system where
// libcurl cannot be loaded: a remote read fails with 0x8007007E (no crash, nothing printed), the log
// says why, and local work, which never loads it, goes on.
TEST_F(OrbPavoTest, ALibcurlThatCannotBeLoadedFailsOnlyTheRemoteExchange) {
  KorTestTempFolder libraries;
  libraries.WriteFile("libcurl.so.4", "not a library\n");
  temp_.WriteFile("a.txt", "local\n");
  const std::string url = "pavo:///" + service_.Url("/objects/1?key=K1");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string out;
  };
  const Case cases[] = {
      {"a local copy", {"cp", temp_.Path("a.txt"), temp_.Path("b.txt")}, 0, ""},
      {"a remote read", {"cat", url}, 1, ""},
      {"a local read after a failed remote one", {"cat", url, temp_.Path("a.txt")}, 1, "local\n"},
  };
  ::setenv("LD_LIBRARY_PATH", libraries.Root().c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolResult r = orbtest::RunOrb(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.find("0x8007007E") != std::string::npos, c.exitCode != 0) << r.err;
  }
  ::unsetenv("LD_LIBRARY_PATH");
  EXPECT_EQ(temp_.ReadFile("b.txt"), "local\n");
  const std::string log = Log();
  EXPECT_NE(log.find("cannot load libcurl.so.4: "), std::string::npos) << log;
  EXPECT_EQ(log.find("key=K1"), std::string::npos) << log;
}

TEST_F(OrbPavoTest, AMassiveCopyNamesEachFailedItem) {
  KorTestTempFolder out;
  const std::string missing = "pavo:///" + service_.Url("/objects/nothere?key=K1");
  const std::string list = "pavo:///" + service_.Url("/objects/1?key=K1") + "\t" + out.Path("one.txt") +
                           "\n" + missing + "\t" + out.Path("missing.txt") + "\n" + "pavo:///" +
                           service_.Url("/objects/empty") + "\t" + out.Path("empty.txt") + "\n";
  out.WriteFile("list", list);
  const ToolResult r = orbtest::RunOrb({"mcp", "--list", out.Path("list")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("3 items, 11 B"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 1 failed"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(missing + " -> " + out.Path("missing.txt") + ": no such file"), std::string::npos)
      << r.err;
  EXPECT_EQ(out.ReadFile("one.txt"), "hello pavo\n");
  EXPECT_EQ(out.ReadFile("empty.txt"), "");
}

TEST_F(OrbPavoTest, ACopyOntoAPavoUrlIsRefusedAndTheLogHidesTheAccessKey) {
  KorTestTempFolder in;
  in.WriteFile("a.txt", "local");
  const ToolResult r =
      orbtest::RunOrb({"cp", in.Path("a.txt"), "pavo:///" + service_.Url("/objects/1?key=K1SECRET")});
  EXPECT_EQ(r.exitCode, 1);
  const std::string log = Log();
  EXPECT_NE(log.find("Error during copy from "), std::string::npos) << log;
  EXPECT_EQ(log.find("K1SECRET"), std::string::npos) << log;
}

}  // namespace
