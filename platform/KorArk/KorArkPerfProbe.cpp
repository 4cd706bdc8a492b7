/*
 * Times a scope and appends the result as one line to the file named by the environment. The first
 * caller that finds the state unknown opens the file, once per process; later ones read just the
 * atomic state. Record runs only for probes that got a label, so the descriptor is open by then.
 */
#include "platform/KorArk/KorArkPerfProbe.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/os/KorPosix.h"

std::atomic<int> KorArkPerfProbe::s_state{KorArkPerfProbe::kUnknown};

namespace {
int g_probeFile = -1;

}  // namespace

bool KorArkPerfProbe::InitialiseEnabled() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* path = std::getenv("KOR_PERF_PROBES");
    if (path && *path) g_probeFile = KorOs::Open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    // The release store follows the write to g_probeFile, so a thread that loads kOn with acquire
    // also sees the descriptor.
    s_state.store(g_probeFile >= 0 ? kOn : kOff, std::memory_order_release);
  });
  return s_state.load(std::memory_order_acquire) == kOn;
}

bool KorArkPerfProbe::IsEnabled() {
  int state = s_state.load(std::memory_order_acquire);
  return state == kUnknown ? InitialiseEnabled() : state == kOn;
}

void KorArkPerfProbe::Record() {
  auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_)
          .count();
  std::string line = label_;
  line += ' ';
  line += std::to_string(micros);
  line += '\n';
  // One write per line on an O_APPEND descriptor; the lock keeps lines whole on every file system.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  KorOs::WriteAll(g_probeFile, line.data(), line.size());
}
