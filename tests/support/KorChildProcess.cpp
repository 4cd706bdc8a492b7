#include "tests/support/KorChildProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/KorTestTempFolder.h"

namespace {
[[noreturn]] void RunAndExit(const std::function<std::string()>& check) {
  std::string failure = check();
  if (!failure.empty()) {
    std::fprintf(stderr, "child check failed: %s\n", failure.c_str());
    std::fflush(stderr);
    _exit(1);
  }
  _exit(0);
}
}  // namespace

void KorExpectInChild(const std::function<std::string()>& check) {
  std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunAndExit(check), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
  KorRemoveChildTempFolders();  // the child ended with _exit: its folders are still there
}

void KorApplyEnv(const std::vector<KorEnvChange>& changes) {
  for (const KorEnvChange& change : changes) {
    if (change.second) {
      setenv(change.first.c_str(), change.second->c_str(), 1);
    } else {
      unsetenv(change.first.c_str());
    }
  }
}
