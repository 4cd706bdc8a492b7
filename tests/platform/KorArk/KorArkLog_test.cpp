/*
 * Logs through KorArk::LogError and reads the result back from a KorLogCapture that is constructed
 * before the first call. One test passes a callable that fills a text stream, the other passes
 * ready text and then an empty writer. Both forms must end in the same kind of record.
 */
#include "platform/KorArk/KorArkLog.h"

#include <gtest/gtest.h>

#include "platform/sysbase0/KorResult.h"
#include "tests/support/KorLogCapture.h"

namespace {

TEST(KorArkLogError, WritesOneErrorRecordWithEveryField) {
  KorLogCapture capture;
  int calls = 0;
  KorArk::LogError(1, "KorOrbUrlAndStreamSessionManager_StreamServices", 42, "ORB_001",
                   [&](KorArkTextStream& s) {
                     ++calls;
                     // E_PENDING is 0x8000000A; as a signed 32-bit number that is 2147483658 -
                     // 4294967296 = -2147483638, the text expected below.
                     s << "Source open RC = " << E_PENDING;
                   });
  ASSERT_EQ(capture.Records().size(), 1u);
  const KorLogRecord r = capture.Records()[0];
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(r.kind, KorLogKind::kError);
  EXPECT_EQ(r.severity, 1);
  EXPECT_EQ(r.module, "KorOrbUrlAndStreamSessionManager_StreamServices");
  EXPECT_EQ(r.line, 42);
  EXPECT_EQ(r.messageId, "ORB_001");
  EXPECT_EQ(r.text, "Source open RC = -2147483638");
  EXPECT_EQ(capture.ErrorTexts("ORB_001"), std::vector<std::string>{"Source open RC = -2147483638"});
}

TEST(KorArkLogError, KeepsSeverityAndAcceptsReadyTextAndNullNames) {
  KorLogCapture capture;
  KorArk::LogError(0, "m", 1, "WKN3_GetSingleSteamImpl", std::string("GetSingleSteam Not impl for X"));
  // Null names and a default-constructed writer must still produce a record, with an empty string
  // in each place.
  KorArk::LogError(2, nullptr, 7, nullptr, KorArk::TextWriter());
  auto records = capture.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].severity, 0);
  EXPECT_EQ(records[0].messageId, "WKN3_GetSingleSteamImpl");
  EXPECT_EQ(records[0].text, "GetSingleSteam Not impl for X");
  EXPECT_EQ(records[1].severity, 2);
  EXPECT_EQ(records[1].module, "");
  EXPECT_EQ(records[1].messageId, "");
  EXPECT_EQ(records[1].text, "");
  EXPECT_TRUE(capture.AbendTexts().empty());
}

}  // namespace
