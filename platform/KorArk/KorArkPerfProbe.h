// KorArkPerfProbe: a scoped timing probe with a label.
//
// Off unless the environment variable KOR_PERF_PROBES names a file when the first probe of the process is
// made (read once). When off, a probe costs one relaxed atomic load. When on, each probe appends one line
// "<label> <duration in microseconds>\n" to that file at scope exit, with a single write per line (lines
// of concurrent probes never interleave). A file that cannot be opened turns the probes off.
#pragma once

#include <atomic>
#include <chrono>

#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorArkPerfProbe {
 public:
  // REQUIRES: `label` stays valid until the probe ends (a literal or __PRETTY_FUNCTION__); null counts as "".
  explicit KorArkPerfProbe(const char* label) {
    int state = s_state.load(std::memory_order_relaxed);
    if (state == kOff || !IsEnabled()) return;
    label_ = label ? label : "";
    start_ = std::chrono::steady_clock::now();
  }
  ~KorArkPerfProbe() {
    if (label_) Record();
  }
  KorArkPerfProbe(const KorArkPerfProbe&) = delete;
  KorArkPerfProbe& operator=(const KorArkPerfProbe&) = delete;

  // True when probes write to the file (reads the environment on first use).
  static bool IsEnabled();

 private:
  enum : int { kUnknown = 0, kOff = 1, kOn = 2 };
  static bool InitialiseEnabled();
  void Record();

  static std::atomic<int> s_state;
  const char* label_ = nullptr;
  std::chrono::steady_clock::time_point start_{};
};
