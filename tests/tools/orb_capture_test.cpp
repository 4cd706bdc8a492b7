// orb capture show: the dumps of a run directory made by a captured 'orb mcp', and its errors.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/KorSysTS/QenSysDirectoryIterator.h"
#include "platform/KorSysTS/QenSysPath.h"
#include "tests/support/KorTestTempFolder.h"
#include "tests/tools/OrbToolRun.h"

namespace {

using orbtest::Lines;
using orbtest::RunOrb;

// Makes a small source tree, has orb mcp copy it while an environment variable turns stream
// capture on, and reads the captured run directory back with orb capture show. Runs() finds that
// directory by listing the capture root, since its name is not known beforehand. The error test
// captures nothing and lays out its run directories by hand. The variable belongs to the whole
// test process, so TearDown clears it even when a failed ASSERT leaves a test early.
class OrbCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parent must stand before its subfolder in this list, as mkdir makes one level at a time.
    for (const char* folder : {"capture", "src", "src/sub"}) ::mkdir(dir_.Path(folder).c_str(), 0777);
    dir_.WriteFile("src/a.txt", "one");
    dir_.WriteFile("src/sub/b.txt", "two");
  }
  void TearDown() override { ::unsetenv("NetRecordCaptureWithStreams"); }

  // The run directories made in the capture root.
  std::vector<std::string> Runs() const {
    std::vector<std::string> runs;
    const QenSysPath root(KorUnicodeString(dir_.Path("capture")));
    for (QenSysDirectoryIterator it(root); it != QenSysDirectoryIterator(); ++it)
      runs.push_back(dir_.Path("capture/" + it->GetName().ConvertToChar()));
    return runs;
  }

  KorTestTempFolder dir_;
};

TEST_F(OrbCaptureTest, ACapturedMassiveCopyIsShownWithItsPairs) {
  ::setenv("NetRecordCaptureWithStreams", dir_.Path("capture").c_str(), 1);
  const auto copy = RunOrb({"mcp", dir_.Path("src"), dir_.Path("dst")});
  ASSERT_EQ(copy.exitCode, 0) << copy.err;
  EXPECT_NE(copy.out.find("KorPLMxOrbMassiveCopy::Copy stream capture activated\n"), std::string::npos);
  ::unsetenv("NetRecordCaptureWithStreams");
  const std::vector<std::string> runs = Runs();
  // runs[0] is used from here on, so a wrong count has to end the test.
  ASSERT_EQ(runs.size(), 1u);

  const auto show = RunOrb({"capture", "show", runs[0]});
  ASSERT_EQ(show.exitCode, 0) << show.err;
  const std::vector<std::string> lines = Lines(show.out);
  // One heading line and one line for each of the two copied files.
  ASSERT_EQ(lines.size(), 3u) << show.out;
  EXPECT_EQ(lines[0], "0001_NRecordCheckoutProcessor  2 streams");
  // The order of the two pairs is left open, so each line is recognised by the file name at its
  // end.
  for (const std::string& line : {lines[1], lines[2]}) {
    const std::size_t arrow = line.find(" -> ");
    ASSERT_NE(arrow, std::string::npos) << line;
    const std::string name = line.substr(line.find_last_of('/') + 1);
    EXPECT_NE(line.substr(0, arrow).find("/src/"), std::string::npos) << line;
    EXPECT_EQ(line.substr(arrow + 4).find(runs[0].substr(1) + "/0001_NRecordCheckoutProcessor/" + name),
              std::string("file://").size())
        << line;
    EXPECT_EQ(
        dir_.ReadFile(runs[0].substr(dir_.Root().size() + 1) + "/0001_NRecordCheckoutProcessor/" + name),
        name == "a.txt" ? "one" : "two");
  }

  const auto json = RunOrb({"capture", "show", "--json", runs[0]});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  // rfind with position 0 is a prefix test; the pairs that follow hold paths of the temporary
  // folder.
  EXPECT_EQ(json.out.rfind("{\"dump\":\"0001_NRecordCheckoutProcessor\",\"counter\":1,\"processor\":"
                           "\"NRecordCheckoutProcessor\",\"requestTrace\":true,\"pairs\":[{\"source\":",
                           0),
            0u)
      << json.out;
}

TEST_F(OrbCaptureTest, Errors) {
  // Made with the later time first, while the message expected below names the earlier one first:
  // the listing is sorted.
  for (const char* run : {"capture/2024-03-05_14h07m10s_", "capture/2024-03-05_14h07m09s_"})
    ::mkdir(dir_.Path(run).c_str(), 0777);
  // Named like a run directory but a plain file, so the listing must leave it out.
  dir_.WriteFile("capture/2024-03-05_14h07m11s_", "a file, not a run directory");
  ::mkdir(dir_.Path("run").c_str(), 0777);
  ::mkdir(dir_.Path("run/0002_P").c_str(), 0777);
  // Source and captured URL alternate by line; three lines make one full pair and a source without
  // its partner.
  dir_.WriteFile("run/0002_P/orburlmapping.txt", "pel://s/a\nfile://x/a\npel://s/b\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  const Case cases[] = {
      {{"capture"}, 2, "orb capture: missing action (show)"},
      {{"capture", "list", "x"}, 2, "orb capture: unknown action 'list'"},
      {{"capture", "show"}, 2, "orb capture: show takes one RUN_DIR folder"},
      {{"capture", "show", dir_.Path("none")}, 1, "/none: no such file or folder (0x80070002"},
      {{"capture", "show", dir_.Path("src")}, 1, ": no dumps"},
      {{"capture", "show", dir_.Path("capture")},
       1,
       "/capture: a capture root, not a run directory; its run directories: 2024-03-05_14h07m09s_, "
       "2024-03-05_14h07m10s_\n"},
      {{"capture", "show", dir_.Path("run")}, 1, "orburlmapping.txt: its last source has no captured URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto run = RunOrb(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // The dump is still printed beside the error, and the incomplete pair counts as a stream.
  EXPECT_EQ(RunOrb({"capture", "show", dir_.Path("run")}).out,
            "0002_P  2 streams\n  pel://s/a -> file://x/a\n  pel://s/b -> \n");
}

}  // namespace
