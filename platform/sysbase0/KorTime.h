// KorTime: a point in time to the millisecond (milliseconds since 1970-01-01 00:00:00 UTC), read from the
// system clock or given, and its calendar text in local time or UTC (KorTz).
#pragma once

#include <cstdint>
#include <string>

#include "platform/sysbase0/KorOrbExport.h"

// The time zone of a calendar text: the process's local time (the TZ rules of the C library) or UTC.
enum KorTz : int { KorTzLocal = 0, KorTzUtc = 1 };

class KOR_ORB_API KorTime {
 public:
  // The epoch.
  KorTime() = default;
  explicit KorTime(std::int64_t millisecondsSinceEpoch) : ms_(millisecondsSinceEpoch) {}
  // The system clock now (one reading: seconds and milliseconds belong together).
  static KorTime Now();

  std::int64_t MillisecondsSinceEpoch() const { return ms_; }
  // Whole seconds since the epoch (rounded down, also before 1970).
  std::int64_t Seconds() const;
  // The milliseconds past the second, 0 to 999.
  int Milliseconds() const;

  // The time in `tz` formatted with the strftime `format` ("%Y-%m-%d-%H.%M.%S" ...); empty for an empty
  // or null format, or a time the C library cannot break down.
  std::string Format(const char* format, KorTz tz) const;

 private:
  std::int64_t ms_ = 0;
};
