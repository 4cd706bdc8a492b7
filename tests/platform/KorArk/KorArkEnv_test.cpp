/*
 * Checks a process-wide record of settings that is filled from environment variables at its first
 * use. Since the record never changes afterwards, each scenario runs in its own child process: it
 * sets the variables first, then calls ark_env, and returns the collected failure text to the
 * parent.
 */
#include "platform/KorArk/KorArkEnv.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/support/KorChildProcess.h"

namespace {

TEST(KorArkEnvTest, FlagsAreReadAsANumber) {
  struct Case {
    // An absent value means that the variable is unset, which is a different case from an empty
    // text.
    std::optional<std::string> text;
    unsigned int flags;
    bool noStreamCheck;
    bool testRun;
  };
  // Bit 4 drives noStreamCheck and bit 16 drives testRun, so 20 sets both. The prefix selects the
  // base: "0x14" is 20, and "011" is octal 9, which has neither bit. Trailing letters, a minus
  // sign or a number too large for the field give 0 for the whole text.
  const Case cases[] = {
      {std::nullopt, 0, false, false},
      {"", 0, false, false},
      {"4", 4, true, false},
      {"16", 16, false, true},
      {"20", 20, true, true},
      {"0x14", 20, true, true},
      {"011", 9, false, false},
      {"abc", 0, false, false},
      {"4x", 0, false, false},
      {"-4", 0, false, false},
      {"99999999999", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("(unset)"));
    KorExpectInChild([&] {
      KorApplyEnv({{"KOR_ARK_FLAGS", c.text}});
      const KorArkEnv& env = ark_env();
      KorChildFailures failures;
      failures.Expect(env.flags == c.flags, "flags " + std::to_string(env.flags));
      failures.Expect(env.NoStreamCheck() == c.noStreamCheck, "NoStreamCheck");
      failures.Expect(env.TestRun() == c.testRun, "TestRun");
      return failures.Text();
    });
  }
}

TEST(KorArkEnvTest, TestTextsComeFromTheirVariables) {
  KorExpectInChild([] {
    KorApplyEnv({{"KOR_TEST_TEMPORARY_FOLDER", "/tmp/run 1"},
                 {"KOR_TEST_NAME", "MigrateTable"},
                 {"KOR_TEST_CONTEXT", std::nullopt}});
    const KorArkEnv& env = ark_env();
    KorChildFailures failures;
    failures.Expect(env.testTemporaryFolder == KorUnicodeString("/tmp/run 1"), "testTemporaryFolder");
    failures.Expect(env.testName == KorUnicodeString("MigrateTable"), "testName");
    failures.Expect(env.testContextText.IsEmpty(), "testContextText");
    return failures.Text();
  });
}

TEST(KorArkEnvTest, TheRecordIsReadOnce) {
  KorExpectInChild([] {
    KorApplyEnv({{"KOR_ARK_FLAGS", "16"}, {"KOR_TEST_NAME", "first"}});
    const KorArkEnv& first = ark_env();
    // The variables change after the first call, so a record that was read again would show 4 and
    // "second".
    KorApplyEnv({{"KOR_ARK_FLAGS", "4"}, {"KOR_TEST_NAME", "second"}});
    const KorArkEnv& again = ark_env();
    KorChildFailures failures;
    failures.Expect(&first == &again, "a second record");
    failures.Expect(again.flags == 16, "flags changed");
    failures.Expect(again.testName == KorUnicodeString("first"), "testName changed");
    return failures.Text();
  });
}

}  // namespace
