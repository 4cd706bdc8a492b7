/*
 * Checks where log records go: to the installed sink, to the files named by KOR_ERROR_LOG and
 * KOR_ABEND_LOG, or to standard error. The tests change process-wide state, namely the sink, the
 * environment variables and the standard error descriptor, so where a record ends up depends on
 * the order of setting, writing and undoing.
 */
#include "platform/sysbase0/KorLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <algorithm>
#include "tests/support/KorLogCapture.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(KorLogTest, CaptureReceivesRecordsAndRestoresThePreviousSink) {
  std::vector<std::string> outer;
  // The sink holds a reference to outer, so it has to be replaced again before outer goes out of
  // scope.
  KorLogSink previous = KorLogSetSink([&](const KorLogRecord& r) { outer.push_back(r.text); });
  {
    KorLogCapture capture;
    KorSysLogAbend("inner");
    ASSERT_EQ(capture.AbendTexts().size(), 1u);
    EXPECT_EQ(capture.AbendTexts()[0], "inner");
  }
  // The capture is gone here, so the record must arrive at the sink that was set before it; outer
  // then holds 1 text, not 2.
  KorSysLogAbend("outer");
  KorLogSetSink(std::move(previous));
  ASSERT_EQ(outer.size(), 1u);
  EXPECT_EQ(outer[0], "outer");
}

TEST(KorLogTest, DefaultOutputAppendsOneLinePerRecordToTheNamedFiles) {
  {
    // mkstemp replaces the X characters in place, so these have to be writable arrays, not
    // pointers to literals.
    char errorPath[] = "/tmp/kor_error_logXXXXXX";
    char abendPath[] = "/tmp/kor_abend_logXXXXXX";
    int e = mkstemp(errorPath);
    int a = mkstemp(abendPath);
    ASSERT_GE(e, 0);
    ASSERT_GE(a, 0);
    close(e);
    close(a);
    setenv("KOR_ERROR_LOG", errorPath, 1);
    setenv("KOR_ABEND_LOG", abendPath, 1);
    KorLogRecord record;
    record.severity = 1;
    record.module = "Module";
    record.line = 42;
    record.messageId = "ORB_001";
    record.text = "copy failed";
    KorLogWrite(record);
    // The same record twice: 2 line ends in the file show that the second write appends rather
    // than replaces.
    KorLogWrite(record);
    KorSysLogAbend("post mortem");
    unsetenv("KOR_ERROR_LOG");
    unsetenv("KOR_ABEND_LOG");
    std::string errors = ReadAll(errorPath);
    std::string abends = ReadAll(abendPath);
    unlink(errorPath);
    unlink(abendPath);
    EXPECT_NE(errors.find(" 1 Module:42 ORB_001 copy failed\n"), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2);
    EXPECT_NE(abends.find(" ABEND post mortem\n"), std::string::npos) << abends;
  }
}

TEST(KorLogTest, QuietScopesWriteOnlyToALogThatWasAskedFor) {
  unsetenv("KOR_ERROR_LOG");
  char errorPath[] = "/tmp/kor_error_logXXXXXX", stderrPath[] = "/tmp/kor_stderrXXXXXX";
  const int e = mkstemp(errorPath), captured = mkstemp(stderrPath);
  ASSERT_GE(e, 0);
  ASSERT_GE(captured, 0);
  close(e);
  KorLogRecord record;
  record.messageId = "ORB_001";
  record.text = "notice";
  // Text still buffered must leave before the descriptor is switched, or it would end up in the
  // captured file.
  std::fflush(stderr);
  const int savedStderr = dup(STDERR_FILENO);
  dup2(captured, STDERR_FILENO);
  {
    KorLogQuietScope quiet;
    KorLogWrite(record);  // dropped: no log was asked for
    setenv("KOR_ERROR_LOG", errorPath, 1);
    KorLogWrite(record);  // to the file asked for
    unsetenv("KOR_ERROR_LOG");
    KorLogCapture capture;
    KorLogWrite(record);  // to the sink
    EXPECT_EQ(capture.ErrorTexts("ORB_001").size(), 1u);
  }
  // A different text tells this write apart from the quiet one, which must not show up in the
  // captured output.
  record.text = "loud";
  KorLogWrite(record);  // out of the scope: standard error as before
  std::fflush(stderr);
  dup2(savedStderr, STDERR_FILENO);
  close(savedStderr);
  close(captured);
  const std::string err = ReadAll(stderrPath), file = ReadAll(errorPath);
  unlink(stderrPath);
  unlink(errorPath);
  EXPECT_EQ(err.find("notice"), std::string::npos) << err;
  EXPECT_NE(err.find("ORB_001 loud\n"), std::string::npos) << err;
  EXPECT_NE(file.find("ORB_001 notice\n"), std::string::npos) << file;
}

}  // namespace
