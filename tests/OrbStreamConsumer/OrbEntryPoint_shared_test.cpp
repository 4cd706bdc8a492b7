// The simple entry point (OrbStreamConsumer/Orb.h) against the real file sites, in a program linked with
// the shipped shared libraries: what it calls is exported, and linking KorOrbVaultSites is enough for
// "file" URLs.
#include "OrbStreamConsumer/Orb.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "OrbUtils/KorOrbPublishError.h"
#include "platform/sysbase0/KorError.h"
#include "tests/support/KorLogCapture.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

// Six bytes with the newline; the size checks expect 6 and the digest below covers the newline
// too.
constexpr const char* kHello = "hello\n";
constexpr const char* kHelloMd5 = "b1946ac92492d2347c6235b4d2611184";
// Win32 code 2 becomes 0x80070002, the value the formatted text further down shows.
constexpr HRESULT kNotFound = KorHResultFromWin32(2);
constexpr HRESULT kIsAFolder = KorHResultFromWin32(267);

// The outcome of any result without its value.
template <class T>
orb::Result<void> Outcome(const orb::Result<T>& result) {
  // Drops the value so that results of different types fit one table column; a failure keeps its
  // whole error, not just the code.
  if (result) return {};
  return result.error();
}

// GoogleTest builds a new fixture for each test, so each one starts with its own log capture and
// temp folder members.
class OrbEntryPointTest : public ::testing::Test {
 protected:
  KorLogCapture log_;  // failed calls log lines; keep them off the test's output
  KorTestTempFolder dir_;
};

TEST_F(OrbEntryPointTest, CopyThenSizeAndMd5OfTheCopyTakingPathsOrUrls) {
  const std::string source = dir_.WriteFile("a.txt", kHello);
  const orb::Result<std::string> targetUrl = orb::PathToUrl(dir_.Path("b.txt"));
  ASSERT_TRUE(targetUrl) << targetUrl.error().ToString();
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // URL begins with the prefix.
  ASSERT_EQ(targetUrl->rfind("file://", 0), 0u) << *targetUrl;

  // One argument is a plain path and the other a URL, so a single call covers both forms.
  const orb::Result<void> copied = orb::Copy(source, *targetUrl);
  ASSERT_TRUE(copied) << copied.error().ToString();
  EXPECT_EQ(dir_.ReadFile("b.txt"), kHello);
  struct Case {
    const char* name;
    orb::Location where;
  };
  // Three spellings of the same file must give the same size and digest. The last one enters as a
  // filesystem path, which is taken as a path whatever its text looks like.
  const Case cases[] = {{"path", dir_.Path("b.txt")},
                        {"url", *targetUrl},
                        {"filesystem path", std::filesystem::path(dir_.Path("b.txt"))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const orb::Result<std::uint64_t> size = orb::Size(c.where);
    ASSERT_TRUE(size) << size.error().ToString();
    EXPECT_EQ(*size, 6u);
    const orb::Result<std::string> md5 = orb::Md5Hex(c.where);
    ASSERT_TRUE(md5) << md5.error().ToString();
    EXPECT_EQ(*md5, kHelloMd5);
  }
}

TEST_F(OrbEntryPointTest, ARelativePathIsTakenFromTheCurrentFolder) {
  dir_.WriteFile("rel.txt", kHello);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  // The current folder belongs to the whole process. Both calls run and the old folder is restored
  // before any result is asserted, because a failing ASSERT returns at once and would leave later
  // tests in the temp folder.
  ASSERT_EQ(chdir(dir_.Root().c_str()), 0);
  const orb::Result<std::uint64_t> size = orb::Size("rel.txt");
  const orb::Result<std::string> url = orb::PathToUrl("rel.txt");
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_TRUE(size) << size.error().ToString();
  EXPECT_EQ(*size, 6u);
  ASSERT_TRUE(url);
  const orb::Result<std::string> back = orb::UrlToPath(*url);
  ASSERT_TRUE(back) << back.error().ToString();
  // The URL is built from the current folder, which getcwd reports with symbolic links resolved.
  // The expected path is resolved the same way, or a temp folder behind a link would not match.
  char real[4096];
  ASSERT_NE(realpath(dir_.Path("rel.txt").c_str(), real), nullptr);
  EXPECT_EQ(*back, real);
}

TEST_F(OrbEntryPointTest, FailuresCarryTheCodeItsNameAndTheArgumentAsTyped) {
  const std::string missing = dir_.Path("missing.txt");
  // Gives the failing copy an existing target, so the test can see that its content survives.
  dir_.WriteFile("kept.txt", "old");
  struct Case {
    const char* name;
    orb::Result<void> result;
    HRESULT code;
    std::string subjectStart;
  };
  // The calls run while the table is being filled, so the failed copy is already over when the
  // loop starts.
  std::vector<Case> cases;
  cases.push_back(
      {"copy of a missing source", orb::Copy(missing, dir_.Path("kept.txt")), kNotFound, missing});
  cases.push_back({"size of a missing file", Outcome(orb::Size(missing)), kNotFound, missing});
  cases.push_back({"size of a folder", Outcome(orb::Size(dir_.Root())), kIsAFolder, dir_.Root()});
  cases.push_back({"read of a missing file", Outcome(orb::ReadAll(missing)), kNotFound, missing});
  cases.push_back({"md5 of a missing file", Outcome(orb::Md5Hex(missing)), kNotFound, missing});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.result.ok());
    const orb::Error& e = c.result.error();
    EXPECT_EQ(e.code(), c.code) << e.ToString();
    // Compares only the beginning, so a subject may carry more text after the argument the caller
    // typed.
    EXPECT_EQ(e.subject().rfind(c.subjectStart, 0), 0u) << e.subject();
    EXPECT_FALSE(e.reason().empty());
    EXPECT_EQ(e.message(), e.subject() + ": " + e.reason());
    EXPECT_NE(e.ToString().find(e.name()), std::string::npos) << e.ToString();
  }
  // The failed copy left the target as it was.
  EXPECT_EQ(dir_.ReadFile("kept.txt"), "old");
  // The text is subject, reason, then the code in hex with its symbolic name.
  EXPECT_EQ(orb::Error(kNotFound, "x").ToString(),
            "x: no such file or folder (0x80070002 HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))");
  // A code without a known name falls back to its eight hex digits, so name() still gives
  // something to print. The cast is needed because the literal does not fit a signed 32-bit
  // HRESULT without narrowing.
  EXPECT_EQ(orb::Error(static_cast<HRESULT>(0x8123ABCDu)).name(), "0x8123ABCD");
}

TEST_F(OrbEntryPointTest, AFailureWithAPublishedErrorGivesItsCatalogText) {
  // Starts with no published error, so the text found below can only come from the publish call
  // that follows.
  KorError::ClearLastError();
  const HRESULT hr =
      KorOrbPublishError("ERR_UrlAndStreamManager.UrlReleaseFailed", E_ACCESSDENIED, "test", 1);
  const orb::Error published = orb::Error::FromLastCall(hr, "u");
  EXPECT_EQ(published.code(), E_ACCESSDENIED);
  EXPECT_EQ(published.message(), "u: The URL could not be released.");  // from the shipped catalog
  // With the published error gone, the same code yields the general reason instead of the catalog
  // text.
  KorError::ClearLastError();
  EXPECT_EQ(orb::Error::FromLastCall(E_ACCESSDENIED, "u").message(), "u: permission denied");
}

TEST_F(OrbEntryPointTest, ExistsAndRemoveAnswerTrueFalseOrAnError) {
  const std::string file = dir_.WriteFile("x.txt", kHello);
  EXPECT_EQ(orb::Exists(file).value(), true);
  EXPECT_EQ(orb::Exists(dir_.Path("none.txt")).value(), false);
  // A Result tests true when the call succeeded, whatever its value. This line therefore expects
  // an error, while the missing file above is a successful answer of false.
  EXPECT_FALSE(orb::Exists(dir_.Root()));  // a folder is no stream
  EXPECT_EQ(orb::Remove(file).value(), true);
  EXPECT_EQ(orb::Exists(file).value(), false);
  // Removing a file that is already gone succeeds with false; only the folder below is an error.
  EXPECT_EQ(orb::Remove(file).value(), false);
  const orb::Result<bool> folder = orb::Remove(dir_.Root());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().code(), kIsAFolder);
}

TEST_F(OrbEntryPointTest, StreamsReadAndWriteByPosition) {
  const std::string path = dir_.Path("s.txt");
  {
    orb::Result<orb::Stream> out = orb::Stream::Open(path, orb::OpenMode::kReplace);
    ASSERT_TRUE(out) << out.error().ToString();
    ASSERT_TRUE(out->Write("hello "));
    ASSERT_TRUE(out->Write("world"));
    // Writes move the position: 6 bytes for "hello " plus 5 for "world" make 11.
    EXPECT_EQ(out->Position(), 11u);
    EXPECT_EQ(out->Size().value(), 11u);
    ASSERT_TRUE(out->Close());
    EXPECT_FALSE(out->IsOpen());
    EXPECT_TRUE(out->Close());  // a second Close does nothing
    EXPECT_FALSE(out->Write("x"));
  }
  // Append keeps the 11 bytes already there and adds one, so the reads below see 12.
  ASSERT_TRUE(orb::Append(path, "!"));
  orb::Result<orb::Stream> in = orb::Stream::Open(path);
  ASSERT_TRUE(in) << in.error().ToString();
  orb::Stream moved = std::move(*in);
  char buffer[8];
  // Twelve bytes through an 8-byte buffer arrive as 8, then 4, then 0. A short read is no error,
  // and 0 with success marks the end.
  EXPECT_EQ(moved.Read(buffer).value(), 8u);
  EXPECT_EQ(std::string(buffer, 8), "hello wo");
  EXPECT_EQ(moved.Read(buffer).value(), 4u);
  EXPECT_EQ(std::string(buffer, 4), "rld!");
  EXPECT_EQ(moved.Read(buffer).value(), 0u);
  // Reads at an explicit offset, so it returns data although the sequential reads have reached the
  // end. The span limits it to 5 of the buffer's 8 bytes.
  EXPECT_EQ(moved.ReadAt(6, std::span<char>(buffer, 5)).value(), 5u);
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_TRUE(moved.Close());
  EXPECT_EQ(orb::ReadAll(path).value(), "hello world!");
  // The new text is shorter than the old 12 bytes, so this also shows that nothing of the old tail
  // remains.
  ASSERT_TRUE(orb::WriteAll(path, "new"));
  EXPECT_EQ(orb::ReadAll(path).value(), "new");
  ASSERT_TRUE(orb::WriteAll(dir_.Path("empty.txt"), ""));
  EXPECT_EQ(orb::ReadAll(dir_.Path("empty.txt")).value(), "");
}

TEST_F(OrbEntryPointTest, CopyManyReportsProgressAndEachFailedItem) {
  dir_.WriteFile("1.txt", "one");
  dir_.WriteFile("3.txt", "three");
  // The middle item has no source file and is the one failure, at index 1.
  const std::vector<orb::CopyItem> items = {{dir_.Path("1.txt"), dir_.Path("1.copy")},
                                            {dir_.Path("2.txt"), dir_.Path("2.copy")},
                                            {dir_.Path("3.txt"), dir_.Path("3.copy")}};
  struct Case {
    const char* name;
    bool stopOnError;
    std::size_t attempted;
    std::size_t copied;
  };
  // Both runs share the folder. The first goes past the failure and copies items 0 and 2; the
  // second ends at the failure, having attempted 2 and copied 1.
  for (const Case& c : {Case{"every item", false, 3, 2}, Case{"stop on error", true, 2, 1}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> seen;
    orb::CopyOptions options;
    options.stopOnError = c.stopOnError;
    options.progress = [&](const orb::CopyProgress& p) {
      // Written as index:done/total, with the running failure count added only when this item
      // failed.
      seen.push_back(std::to_string(p.index) + ":" + std::to_string(p.done) + "/" + std::to_string(p.total) +
                     (p.error ? " failed " + std::to_string(p.failed) : ""));
    };
    const orb::CopyReport report = orb::CopyMany(items, options);
    EXPECT_EQ(report.attempted, c.attempted);
    EXPECT_EQ(report.copied, c.copied);
    EXPECT_FALSE(report.ok());
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].index, 1u);
    EXPECT_EQ(report.failures[0].error.code(), kNotFound);
    std::vector<std::string> expected = {"0:1/3", "1:2/3 failed 1", "2:3/3"};
    // A failed item still counts as done and is reported. Stopping on error cuts the list to the
    // first two entries, as no progress call is made for the item never tried.
    expected.resize(c.attempted);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(dir_.ReadFile("1.copy"), "one");
  }
  // This copy comes from the first run, since the second stops before reaching the item.
  EXPECT_EQ(dir_.ReadFile("3.copy"), "three");
  EXPECT_TRUE(orb::CopyMany({}).ok());
}

TEST_F(OrbEntryPointTest, ConversionsRefuseWhatHasNoFileForm) {
  const orb::Result<std::string> notUrl = orb::UrlToPath("plain/words");
  ASSERT_FALSE(notUrl);
  EXPECT_EQ(notUrl.error().code(), E_INVALIDARG);
  // A well-formed URL of another scheme is refused with the same code as text that is no URL at
  // all.
  const orb::Result<std::string> noFile = orb::UrlToPath("pel://site1/a/b.txt");
  ASSERT_FALSE(noFile);
  EXPECT_EQ(noFile.error().code(), E_INVALIDARG);
  EXPECT_FALSE(orb::PathToUrl(""));
  EXPECT_FALSE(orb::Location("").ToUrl());
  EXPECT_TRUE(orb::Location("pel://site1/a").IsUrl());
  // A scheme has to start with a letter, so the leading digit makes this a path.
  EXPECT_FALSE(orb::Location("1pel://site1/a").IsUrl());
  EXPECT_FALSE(orb::Location(std::filesystem::path("pel://site1/a")).IsUrl());
}

// GoogleTest runs each EXPECT_DEATH statement in a child process, so the test goes on afterwards.
// The pattern is a regular expression, hence the escaped parentheses.
TEST(OrbResultDeathTest, ReadingTheWrongSideIsAContractViolation) {
  const orb::Result<int> failed = orb::Error(E_FAIL);
  EXPECT_DEATH((void)failed.value(), "value\\(\\) of a failed result");
  const orb::Result<int> fine = 3;
  EXPECT_DEATH((void)fine.error(), "error\\(\\) of a successful result");
  // value_or may be called on either side: it gives 7 for the failure and the stored 3 for the
  // success.
  EXPECT_EQ(failed.value_or(7), 7);
  EXPECT_EQ(fine.value_or(7), 3);
}

}  // namespace
