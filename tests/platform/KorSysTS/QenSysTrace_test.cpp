/*
 * Checks that a trace object is created just for names listed in the KOR_TRACE variable, and that
 * its lines reach the log with the right severity and origin; both tests change the environment
 * inside a child process and hand back their failures as text.
 */
#include "platform/KorSysTS/QenSysTrace.h"

#include <gtest/gtest.h>

#include "tests/support/KorChildProcess.h"
#include "tests/support/KorLogCapture.h"

namespace {

TEST(QenSysTrace, ExistsOnlyWhenKorTraceNamesIt) {
  KorExpectInChild([] {
    KorChildFailures f;
    struct Case {
      std::optional<std::string> value;
      const char* name;
      // Names match as whole entries of the comma-separated list, so "ZanILBx" does not switch on
      // "ZanILB".
      bool on;
    } cases[] = {{std::nullopt, "ZanILB", false}, {"ZanILB", "ZanILB", true}, {"a,ZanILB,b", "ZanILB", true},
                 {"ZanILBx", "ZanILB", false},    {"", "ZanILB", false},      {"a,b", "b", true}};
    for (const Case& c : cases) {
      KorApplyEnv({{"KOR_TRACE", c.value}});
      bool on = QenSysTrace::Create(c.name) != nullptr;
      f.Expect(on == c.on, std::string(c.name) + " with KOR_TRACE=" + c.value.value_or("(unset)"));
    }
    return f.Text();
  });
}

TEST(QenSysTrace, WritesInformationAndErrorLinesToTheErrorLog) {
  KorExpectInChild([] {
    KorApplyEnv({{"KOR_TRACE", "T1"}});
    KorChildFailures f;
    auto trace = QenSysTrace::Create("T1");
    if (!trace) return std::string("no trace");
    KorLogCapture capture;
    trace->Info("wrote %lu bytes", 42ul);
    trace->Error("ModuleX", 17, "FAILED %s", "here");
    std::vector<KorLogRecord> r = capture.Records();
    // Leaves early because the checks below index both records.
    if (r.size() != 2) return std::string("two records expected");
    f.Expect(r[0].text == "wrote 42 bytes" && r[0].severity == 0 && r[0].messageId == "T1",
             "information line");
    f.Expect(r[1].text == "FAILED here" && r[1].severity == 1 && r[1].module == "ModuleX" && r[1].line == 17,
             "error line");
    return f.Text();
  });
}

}  // namespace
