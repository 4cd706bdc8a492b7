/*
 * Checks a time kept as milliseconds since the epoch: its split into seconds and remainder, its
 * text in UTC and local time, and its reading of the system clock.
 */
#include "platform/sysbase0/KorTime.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

// Sets TZ for the test's duration.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    // The text is copied because setenv may invalidate the pointer from getenv. An unset TZ leaves
    // old_ empty, so the destructor can unset it again instead of setting an empty value.
    if (const char* old = ::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(KorTime, FormatsInUtcAndLocalTime) {
  ScopedTimeZone zone("UTC-2");  // two hours east of UTC
  const KorTime t(1700000000007);  // 2023-11-14 22:13:20.007 UTC
  EXPECT_EQ(t.Format("%Y-%m-%d-%H.%M.%S", KorTzUtc), "2023-11-14-22.13.20");
  // 22:13 plus two hours crosses midnight, so the date changes as well.
  EXPECT_EQ(t.Format("%Y-%m-%d-%H.%M.%S", KorTzLocal), "2023-11-15-00.13.20");
  EXPECT_EQ(t.Milliseconds(), 7);
  EXPECT_EQ(t.Seconds(), 1700000000);
  EXPECT_EQ(t.Format("", KorTzUtc), "");
  EXPECT_EQ(t.Format(nullptr, KorTzUtc), "");
}

TEST(KorTime, MillisecondsBeforeTheEpochStayInRange) {
  const KorTime t(-1);  // 1969-12-31 23:59:59.999
  // The seconds round down: -1 ms is -1 s plus 999 ms. Plain integer division would give 0 and -1.
  EXPECT_EQ(t.Seconds(), -1);
  EXPECT_EQ(t.Milliseconds(), 999);
  EXPECT_EQ(t.Format("%H.%M.%S", KorTzUtc), "23.59.59");
}

TEST(KorTime, NowReadsTheSystemClock) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const KorTime now = KorTime::Now();
  EXPECT_GE(now.MillisecondsSinceEpoch(), before);
  // The minute of slack keeps a slow machine from failing the test.
  EXPECT_LT(now.MillisecondsSinceEpoch(), before + 60000);
}

}  // namespace
