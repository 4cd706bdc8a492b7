/*
 * Runs timing probes in child processes, where KOR_PERF_PROBES is set before the first probe
 * exists. In the enabled case the child writes and the parent then reads the file and checks every
 * line. In the disabled cases the child itself reports whether probes are off.
 */
#include "platform/KorArk/KorArkPerfProbe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/KorChildProcess.h"

namespace {

// A file name that is the same in the parent and in the re-executed child of KorExpectInChild.
std::string ProbeFile(const std::string& name) {
  // An unset or empty variable falls back to the temporary folder of GoogleTest.
  const char* dir = std::getenv("KOR_TEST_BINARY_DIR");
  std::string path = (dir && *dir) ? std::string(dir) : ::testing::TempDir();
  return path + "/perfprobe_" + name + ".txt";
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(KorArkPerfProbeTest, EnabledProbesAppendOneWholeLinePerScope) {
  const std::string path = ProbeFile("enabled");
  // Probes append, so lines left by an earlier run would upset the exact count below.
  std::remove(path.c_str());
  KorExpectInChild([&] {
    KorApplyEnv({{"KOR_PERF_PROBES", path}});
    KorChildFailures failures;
    failures.Expect(KorArkPerfProbe::IsEnabled(), "probes are on");
    {
      // The inner block ends this probe before the threads start, which puts its line first in the
      // file.
      KorArkPerfProbe slow("HRESULT Sleeper::Sleep(int) const");
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([t] {
        static const char* const labels[] = {"probe-0", "probe-1", "probe-2", "probe-3"};
        // The probe is destroyed at the end of each pass, so every pass adds one line.
        for (int i = 0; i < 200; ++i) KorArkPerfProbe probe(labels[t]);
      });
    }
    for (auto& t : threads) t.join();
    return failures.Text();
  });

  std::vector<std::string> lines = Lines(path);
  // One line from the slow probe plus 4 threads times 200 passes makes 801.
  ASSERT_EQ(lines.size(), 801u);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(lines[0], match, std::regex(R"(HRESULT Sleeper::Sleep\(int\) const (\d+))")))
      << lines[0];
  // A sleep of 3 ms must show as at least 3000, so the number is in microseconds.
  EXPECT_GE(std::stol(match[1]), 3000);
  std::map<std::string, int> perLabel;
  const std::regex shape(R"((probe-\d) \d+)");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // regex_match has to cover the whole line, so lines mixed together by two threads would fail
    // here.
    ASSERT_TRUE(std::regex_match(lines[i], match, shape)) << "line " << i << ": " << lines[i];
    ++perLabel[match[1]];
  }
  EXPECT_EQ(perLabel, (std::map<std::string, int>{
                          {"probe-0", 200}, {"probe-1", 200}, {"probe-2", 200}, {"probe-3", 200}}));
  std::remove(path.c_str());
}

TEST(KorArkPerfProbeTest, ProbesStayOffWithoutAUsableFile) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"unset", std::nullopt},
      {"empty", std::string()},
      {"unopenable", std::string("/nonexistent-folder-of-kor-tests/probes.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KorExpectInChild([&] {
      // The probe lives and ends before IsEnabled is asked, so construction and destruction are
      // both run with probes off.
      KorApplyEnv({{"KOR_PERF_PROBES", c.value}});
      { KorArkPerfProbe probe("never written"); }
      KorChildFailures failures;
      failures.Expect(!KorArkPerfProbe::IsEnabled(), "probes are off");
      return failures.Text();
    });
  }
}

}  // namespace
