/*
 * Checks the two levels of self-checks: a failed KOR_ASSERT, or a direct fatal error, ends the
 * process after the registered hooks have run, whereas a failed KOR_CHECK is counted and logged
 * and the program goes on.
 */
#include "platform/sysbase0/KorFatal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/KorLogCapture.h"

namespace {

// Writes to stderr because that is the output a death test matches.
void PrintMarker() {
  std::fprintf(stderr, "fatal hook ran\n");
}

TEST(KorFatalDeathTest, AssertionStopsTheProcessNamingTheText) {
  EXPECT_DEATH(KOR_ASSERT(1 + 1 == 3, "arithmetic holds"), "FATAL: arithmetic holds at .*KorFatal_test.cpp");
}

TEST(KorFatalDeathTest, RegisteredHooksRunBeforeTheAbort) {
  // The hook is registered inside the statement, so only the child process that dies ever holds
  // it.
  EXPECT_DEATH(
      {
        KorSysAddFatalHook(&PrintMarker);
        KorSysFatalError("stop", __FILE__, __LINE__);
      },
      "FATAL: stop(.|\n)*fatal hook ran");
}

TEST(KorFatalTest, PassingAssertionDoesNothing) {
  KOR_ASSERT(true, "never reported");
  SUCCEED();
}

TEST(KorFatalTest, CheckFailureIsCountedAndLoggedToTheAbendLog) {
  KorLogCapture capture;
  // The count belongs to the whole process, so only its growth is compared.
  long before = KorSysCheckFailureCount();
  KOR_CHECK(false, "window is empty");
  KOR_CHECK(true, "not reported");
  EXPECT_EQ(KorSysCheckFailureCount(), before + 1);
  auto texts = capture.AbendTexts();
  ASSERT_EQ(texts.size(), 1u);
  // rfind with position 0 tests for a prefix; the source position that follows is left open.
  EXPECT_EQ(texts[0].rfind("CHECK FAILED: window is empty at ", 0), 0u) << texts[0];
}

}  // namespace
