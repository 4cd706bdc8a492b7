// The fatal-error service (contract violations: programming errors, never results) and the non-fatal
// check service.
//
// KorSysFatalError writes "FATAL: <text> at <file>:<line>" to standard error and to the abend log, runs
// the registered fatal hooks (abend traces), and aborts the process. Death tests match on <text>.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"

[[noreturn]] KOR_ORB_API void KorSysFatalError(const char* assertionText, const char* file, int line);

// Reports a broken check without stopping: writes "CHECK FAILED: <text> at <file>:<line>" to the abend
// log and counts it (KorSysCheckFailureCount) so tests can see it happened.
KOR_ORB_API void KorSysCheckFailureSimple(const char* checkText, const char* file, int line);
KOR_ORB_API long KorSysCheckFailureCount();

// A function run by KorSysFatalError before it aborts (for example to dump trace buffers). Hooks run in
// registration order; at most 16 are kept. The hook must not allocate unboundedly or call back here.
using KorSysFatalHook = void (*)();
KOR_ORB_API void KorSysAddFatalHook(KorSysFatalHook hook);

// Stops the process when `cond` is false, naming `text` as the broken contract.
#define KOR_ASSERT(cond, text)                                 \
  do {                                                         \
    if (!(cond)) KorSysFatalError((text), __FILE__, __LINE__); \
  } while (0)

// Reports `text` through the non-fatal check service when `cond` is false, and goes on.
#define KOR_CHECK(cond, text)                                          \
  do {                                                                 \
    if (!(cond)) KorSysCheckFailureSimple((text), __FILE__, __LINE__); \
  } while (0)
