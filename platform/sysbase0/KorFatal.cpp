/*
 * Reports broken contracts at two strengths: the fatal path prints, logs, runs the hooks and
 * aborts, while the check path logs, counts and returns. The hook table and both counters are
 * atomics, so this code takes no lock of its own.
 */
#include "platform/sysbase0/KorFatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sysbase0/KorLog.h"

namespace {
constexpr int kMaxHooks = 16;
std::atomic<KorSysFatalHook> g_hooks[kMaxHooks];
std::atomic<int> g_hookCount{0};
std::atomic<long> g_checkFailures{0};
}  // namespace

void KorSysAddFatalHook(KorSysFatalHook hook) {
  // The count rises before the hook is stored, so a concurrent fatal error may meet a null slot,
  // which its loop skips.
  int slot = g_hookCount.fetch_add(1);
  if (slot < kMaxHooks) {
    g_hooks[slot].store(hook);
  } else {
    g_hookCount.store(kMaxHooks);
  }
}

void KorSysFatalError(const char* assertionText, const char* file, int line) {
  std::fprintf(stderr, "FATAL: %s at %s:%d\n", assertionText ? assertionText : "", file ? file : "?", line);
  std::fflush(stderr);
  KorSysLogAbend(std::string("FATAL: ") + (assertionText ? assertionText : ""));
  int count = g_hookCount.load();
  // The count can briefly read 17 while a surplus registration is being refused.
  if (count > kMaxHooks) count = kMaxHooks;
  for (int i = 0; i < count; ++i) {
    if (KorSysFatalHook hook = g_hooks[i].load()) hook();
  }
  std::abort();
}

void KorSysCheckFailureSimple(const char* checkText, const char* file, int line) {
  g_checkFailures.fetch_add(1);
  std::string text = std::string("CHECK FAILED: ") + (checkText ? checkText : "") + " at " +
                     (file ? file : "?") + ":" + std::to_string(line);
  KorSysLogAbend(text);
}

long KorSysCheckFailureCount() {
  return g_checkFailures.load();
}
