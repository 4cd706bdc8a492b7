/*
 * Checks how environment variables are read and set, and the two settings built on them, the
 * KorTemp folder and the development stage. A common thread is that a variable set to an empty
 * text differs from one that is not set. Tests that change variables used outside this code do so
 * in a child process, while the others use names of their own and remove them afterwards.
 */
#include "platform/sysbase0/KorEnv.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "tests/support/KorChildProcess.h"

namespace {

TEST(KorEnvTest, GetEnvTellsUnsetFromEmpty) {
  unsetenv("KOR_VALUES_TEST_UNSET");
  setenv("KOR_VALUES_TEST_EMPTY", "", 1);
  setenv("KOR_VALUES_TEST_TEXT", "a b=c", 1);
  EXPECT_FALSE(KorGetEnv("KOR_VALUES_TEST_UNSET").has_value());
  ASSERT_TRUE(KorGetEnv("KOR_VALUES_TEST_EMPTY").has_value());
  EXPECT_EQ(*KorGetEnv("KOR_VALUES_TEST_EMPTY"), "");
  EXPECT_EQ(KorGetEnv("KOR_VALUES_TEST_TEXT").value_or("?"), "a b=c");
  unsetenv("KOR_VALUES_TEST_EMPTY");
  unsetenv("KOR_VALUES_TEST_TEXT");
}

TEST(KorEnvTest, PutEnvSetsFromAnAssignment) {
  struct Case {
    const char* assignment;
    HRESULT result;
    const char* value;  // null: stays unset
  };
  // The text is split at its first equals sign, so "KOR_VALUES_PUT=a=b" stores "a=b" and an empty
  // right side stores an empty value. A missing sign, an empty name or a null pointer is refused
  // and sets nothing.
  const Case cases[] = {
      {"KOR_VALUES_PUT=1", S_OK, "1"},           {"KOR_VALUES_PUT=", S_OK, ""},
      {"KOR_VALUES_PUT=a=b", S_OK, "a=b"},       {"=orphan", E_INVALIDARG, nullptr},
      {"KOR_VALUES_PUT", E_INVALIDARG, nullptr}, {nullptr, E_INVALIDARG, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignment ? c.assignment : "(null)");
    // Removed before each case; otherwise the value of the case before would hide a refused
    // assignment that must leave the variable unset.
    unsetenv("KOR_VALUES_PUT");
    EXPECT_EQ(KorPutEnv(c.assignment), c.result);
    std::optional<std::string> value = KorGetEnv("KOR_VALUES_PUT");
    EXPECT_EQ(value.has_value(), c.value != nullptr);
    if (value && c.value) {
      EXPECT_EQ(*value, c.value);
    }
  }
  unsetenv("KOR_VALUES_PUT");
}

// The assignment is copied: a caller may reuse its buffer (a stack buffer goes away at once).
TEST(KorEnvTest, PutEnvDoesNotKeepTheCallersBuffer) {
  char buffer[260];
  std::snprintf(buffer, sizeof buffer, "%s=%s", "KOR_VALUES_BUFFER", "/run/first");
  ASSERT_EQ(KorPutEnv(buffer), S_OK);
  // Overwrites name and value alike. Had the environment kept a pointer into this buffer, as the C
  // putenv does, the variable could no longer be found under its name.
  std::memset(buffer, 'x', sizeof buffer - 1);
  buffer[sizeof buffer - 1] = '\0';
  EXPECT_EQ(KorGetEnv("KOR_VALUES_BUFFER").value_or("?"), "/run/first");
  unsetenv("KOR_VALUES_BUFFER");
}

TEST(KorEnvTest, KorTempFallsBackToTheTemporaryFolder) {
  struct Case {
    const char* name;
    std::vector<KorEnvChange> env;
    const char* expected;
  };
  // An empty KorTemp is a valid answer and is returned as it is, but an empty TMPDIR counts as
  // unset and leads on to /tmp.
  const Case cases[] = {
      {"KorTemp set", {{"KorTemp", "/k"}, {"TMPDIR", "/t"}}, "/k"},
      {"KorTemp set empty", {{"KorTemp", ""}, {"TMPDIR", "/t"}}, ""},
      {"TMPDIR", {{"KorTemp", std::nullopt}, {"TMPDIR", "/t"}}, "/t"},
      {"TMPDIR empty", {{"KorTemp", std::nullopt}, {"TMPDIR", ""}}, "/tmp"},
      {"neither", {{"KorTemp", std::nullopt}, {"TMPDIR", std::nullopt}}, "/tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KorExpectInChild([&] {
      KorApplyEnv(c.env);
      std::string got = KorGetEnv("KorTemp").value_or("(unset)");
      // An empty text means success to KorExpectInChild; other text is the failure to report.
      return got == c.expected ? std::string() : "KorTemp is '" + got + "'";
    });
  }
}

TEST(KorEnvTest, DevelopmentStageFollowsItsVariable) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
    bool stage;
  };
  // Being set is what counts, not the value: even "0" turns the stage on.
  const Case cases[] = {{"unset", std::nullopt, false}, {"empty", "", true}, {"zero", "0", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KorExpectInChild([&] {
      KorApplyEnv({{"KOR_DEVELOPMENT_STAGE", c.value}});
      return (KorDevelopmentStage(0) != 0) == c.stage ? std::string() : "wrong stage";
    });
  }
}

}  // namespace
