/*
 * Checks the two ways of writing to the error log: the stream returned by logerr, and the begin,
 * add field and end calls on a handle. KorLogCapture collects what is written, so the first two
 * tests compare records field by field. The last test installs no capture and lets both kinds go
 * to the file named by KOR_ERROR_LOG, where it checks the line format instead.
 */
#include "platform/sysbase0/KorLogStream.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <iostream>
#include <string>

#include "platform/sysbase0/KorSysErrLogEx.h"
#include "tests/support/KorLogCapture.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

TEST(KorLogStream, EachEndOfLineWritesOneRecordWithLevelAndTag) {
  KorLogCapture log;
  {
    KorLogStream s = logerr('W', "FYR");
    s << "one " << KorUnicodeString("caf\xC3\xA9") << ' ' << 42 << std::endl;
    s << std::endl;  // an empty line is still a line
    // No end of line follows, so the third record can only come from the stream's destruction at
    // the closing brace.
    s << "left without end of line";
  }
  logerr('E', nullptr) << "untagged" << std::endl;
  std::vector<KorLogRecord> records = log.Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].kind, KorLogKind::kStream);
  EXPECT_EQ(records[0].level, 'W');
  EXPECT_EQ(records[0].tag, "FYR");
  EXPECT_EQ(records[0].text, "one caf\xC3\xA9 42");
  EXPECT_EQ(records[1].text, "");
  EXPECT_EQ(records[2].text, "left without end of line");
  EXPECT_EQ(records[3].level, 'E');
  EXPECT_EQ(records[3].tag, "");
}

TEST(KorSysErrLogEx, ARecordIsWrittenWithItsFieldsWhenEnded) {
  KorLogCapture log;
  KorSysErrLogExHandle handle;
  // A handle that was not begun refuses both calls with E_HANDLE instead of starting a record.
  EXPECT_EQ(KorSysErrLogExAddField(handle, "x", "y"), E_HANDLE);
  EXPECT_EQ(KorSysErrLogExEnd(handle), E_HANDLE);
  ASSERT_EQ(KorSysErrLogExBegin("WAR_FYR_LR_Storage", 2, "", "FYR", handle, 0), S_OK);
  EXPECT_TRUE(handle.IsOpen());
  EXPECT_EQ(KorSysErrLogExAddField(handle, "", "the message"), S_OK);
  EXPECT_EQ(KorSysErrLogExAddField(handle, "path", "/x"), S_OK);
  // Fields only gather in the handle; nothing reaches the log before the end call.
  EXPECT_TRUE(log.Records().empty());
  EXPECT_EQ(KorSysErrLogExEnd(handle), S_OK);
  EXPECT_FALSE(handle.IsOpen());
  {
    // Destroying an open handle discards its record: the count of 1 expected below leaves no room
    // for DROPPED.
    KorSysErrLogExHandle dropped;
    KorSysErrLogExBegin("DROPPED", 1, nullptr, nullptr, dropped, 0);
  }
  EXPECT_EQ(KorSysErrLogExBegin(nullptr, 1, "", "", handle, 0), E_INVALIDARG);
  EXPECT_EQ(KorSysErrLogExBegin("", 1, "", "", handle, 0), E_INVALIDARG);

  std::vector<KorLogRecord> records = log.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, KorLogKind::kRecord);
  EXPECT_EQ(records[0].messageId, "WAR_FYR_LR_Storage");
  EXPECT_EQ(records[0].severity, 2);
  EXPECT_EQ(records[0].tag, "FYR");
  ASSERT_EQ(records[0].fields.size(), 2u);
  EXPECT_EQ(records[0].fields[0], (std::pair<std::string, std::string>("", "the message")));
  EXPECT_EQ(records[0].fields[1], (std::pair<std::string, std::string>("path", "/x")));
}

TEST(KorLogStream, BothKindsReachTheErrorLogFile) {
  KorTestTempFolder dir;
  const std::string path = dir.Path("error.log");
  setenv("KOR_ERROR_LOG", path.c_str(), 1);
  logerr('W', "FYR") << "stream text" << std::endl;
  KorSysErrLogExHandle handle;
  // The text given here comes first in the line, then each field after a bar, as name=value or as
  // the bare value when the name is empty.
  KorSysErrLogExBegin("WAR_X", 2, "text", "FYR", handle, 0);
  KorSysErrLogExAddField(handle, "", "unnamed");
  KorSysErrLogExAddField(handle, "name", "value");
  KorSysErrLogExEnd(handle);
  unsetenv("KOR_ERROR_LOG");
  const std::string lines = dir.ReadFile("error.log");
  EXPECT_NE(lines.find(" W FYR stream text\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" 2 WAR_X FYR text | unnamed | name=value\n"), std::string::npos) << lines;
}

}  // namespace
