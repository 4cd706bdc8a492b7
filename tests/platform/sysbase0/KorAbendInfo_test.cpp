/*
 * Checks the texts that objects keep ready for the moment the program dies: what is written, in
 * which order and where. Constructing a KorAbendInfo registers it and destroying it takes it out
 * again, so object lifetimes decide the output, and Dump is asked only at the time of writing. The
 * first two tests read the result in the same process. The death tests let a child die by a failed
 * assertion or a signal, then check the file named by KOR_ABEND_LOG or standard error.
 */
#include "platform/sysbase0/KorAbendInfo.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "platform/sysbase0/KorFatal.h"
#include "tests/support/KorAbendTexts.h"

namespace {

class TextInfo : public KorAbendInfo {
 public:
  TextInfo(int type, std::string text) : KorAbendInfo(type), text_(std::move(text)) {}
  // Null means there is nothing to write, and then the header is left out as well. Otherwise the
  // pointer leads into text_, which the object keeps owning.
  char* Dump() override { return text_.empty() ? nullptr : text_.data(); }
  std::string text_;
};

// A file name that is the same in the parent and in a re-executed death-test child.
std::string AbendFile(const std::string& name) {
  const char* dir = std::getenv("KOR_TEST_BINARY_DIR");
  return ((dir && *dir) ? std::string(dir) : ::testing::TempDir()) + "/abend_" + name + ".log";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(KorAbendInfoTest, RegisteredTextsAreWrittenInOrderUnderTheirHeaders) {
  // The title is declared for the type, before any object of it exists. Type 32 below gets none
  // and appears under a header made from its number.
  ASSERT_EQ(KorAbendInfo::SetInformationSpecs(31, "CACHE INFRASTRUCTURE", 10, 0), S_OK);
  TextInfo first(31, "first line\n");
  TextInfo empty(31, "");
  // The writer adds the missing line end here, but does not double the one that `first` already
  // has.
  TextInfo undeclared(32, "no trailing newline");
  std::string expected =
      "==== CACHE INFRASTRUCTURE ====\nfirst line\n"
      "==== ABEND INFORMATION 32 ====\nno trailing newline\n";
  {
    TextInfo gone(31, "destroyed before the write");
    TextInfo copy(first);  // registered on its own, after `gone`
    copy.text_ = "copy\n";
    // Order is that of registration across all types: first, undeclared, gone, copy. `empty`
    // leaves no trace.
    EXPECT_EQ(KorWrittenAbendTexts(), expected +
                                          "==== CACHE INFRASTRUCTURE ====\ndestroyed before the write\n" +
                                          "==== CACHE INFRASTRUCTURE ====\ncopy\n");
  }
  EXPECT_EQ(KorWrittenAbendTexts(), expected);
  first.text_ = "updated in place\n";
  EXPECT_EQ(KorWrittenAbendTexts(),
            "==== CACHE INFRASTRUCTURE ====\nupdated in place\n"
            "==== ABEND INFORMATION 32 ====\nno trailing newline\n");
}

TEST(KorAbendInfoTest, OnlyTheMostRecentTextsOfATypeUpToItsMaximum) {
  // A maximum of 0 sets no limit: a, b and c are all written.
  ASSERT_EQ(KorAbendInfo::SetInformationSpecs(41, "OLD TITLE", 0, 0), S_OK);
  TextInfo a(41, "a");
  TextInfo b(41, "b");
  TextInfo other(42, "other");
  TextInfo c(41, "c");
  EXPECT_EQ(KorWrittenAbendTexts(),
            "==== OLD TITLE ====\na\n==== OLD TITLE ====\nb\n==== ABEND INFORMATION 42 ====\nother\n"
            "==== OLD TITLE ====\nc\n");
  // Declaring the type again replaces its title and maximum.
  ASSERT_EQ(KorAbendInfo::SetInformationSpecs(41, "LIMITED", 2, 0), S_OK);
  // With a maximum of 2 the oldest text, a, is dropped. The text of type 42 does not count towards
  // the limit and keeps its place between b and c.
  EXPECT_EQ(KorWrittenAbendTexts(),
            "==== LIMITED ====\nb\n==== ABEND INFORMATION 42 ====\nother\n==== LIMITED ====\nc\n");
  EXPECT_EQ(KorAbendInfo::SetInformationSpecs(43, nullptr, 1, 0), E_INVALIDARG);
}

TEST(KorAbendInfoDeathTest, FatalErrorWritesTheTextsToTheAbendFile) {
  // In this style the child starts the test program anew and runs this test from its beginning, so
  // the lines before EXPECT_DEATH are executed in the child too.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = AbendFile("fatal");
  // Removes what an earlier run may have left, which would otherwise satisfy the checks below.
  std::remove(path.c_str());
  EXPECT_DEATH(
      {
        setenv("KOR_ABEND_LOG", path.c_str(), 1);
        KorAbendInfo::SetInformationSpecs(9, "CACHE INFRASTRUCTURE", 10, 0);
        static TextInfo trace(9, "cache initialisation ->FAILED\n");
        KOR_ASSERT(false, "broken abend contract");
      },
      "broken abend contract");
  std::string text = ReadFile(path);
  EXPECT_NE(text.find("==== CACHE INFRASTRUCTURE ====\ncache initialisation ->FAILED\n"), std::string::npos)
      << text;
  // Written once, although the fatal-error service ends with abort().
  EXPECT_EQ(text.find("cache initialisation"), text.rfind("cache initialisation")) << text;
  std::remove(path.c_str());
}

TEST(KorAbendInfoDeathTest, WithoutAnAbendFileTheTextsGoToStandardError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The variable is unset inside the child, because the environment of the run may already name a
  // file.
  EXPECT_DEATH(
      {
        unsetenv("KOR_ABEND_LOG");
        static TextInfo trace(51, "text for standard error");
        KOR_ASSERT(false, "second broken contract");
      },
      "ABEND INFORMATION 51 ====\ntext for standard error");
}

// GCC announces the address sanitizer by a macro, Clang through __has_feature. The second
// condition is nested because a preprocessor without __has_feature could not parse it in a
// combined one.
bool SanitizerBuild() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

TEST(KorAbendInfoDeathTest, CrashSignalsWriteTheTextsAndStillKillTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    int signal;
  };
  const Case cases[] = {
      {"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS}, {"SIGFPE", SIGFPE}, {"SIGILL", SIGILL}, {"SIGABRT", SIGABRT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = AbendFile(std::string("signal_") + c.name);
    std::remove(path.c_str());
    const int signal = c.signal;
    // The sanitizer runtime may take over some signals and end the process with its own exit code.
    auto died = [signal](int status) {
      // The process must die by the very signal raised; a handler that wrote the texts and then
      // exited normally would fail here.
      if (WIFSIGNALED(status)) return WTERMSIG(status) == signal;
      return SanitizerBuild() && WIFEXITED(status) && WEXITSTATUS(status) != 0;
    };
    EXPECT_EXIT(
        {
          setenv("KOR_ABEND_LOG", path.c_str(), 1);
          static TextInfo trace(52, std::string("dump on ") + c.name);
          raise(signal);
          std::exit(0);  // not reached when the signal kills
        },
        died, "");
    // Comparing the whole file also rules out a second copy of the text.
    EXPECT_EQ(ReadFile(path), std::string("==== ABEND INFORMATION 52 ====\ndump on ") + c.name + "\n");
    std::remove(path.c_str());
  }
}

}  // namespace
