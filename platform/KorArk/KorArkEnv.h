// KorArkEnv: the collection library's record of the process's run settings, read from the environment
// once, on the first call of ark_env(), and never refreshed.
//
//   flags               KOR_ARK_FLAGS: a number (decimal, or 0x.. hexadecimal, or 0.. octal); 0 when unset
//                       or not a number. Bits count from 0; the named bits are below.
//   testTemporaryFolder KOR_TEST_TEMPORARY_FOLDER: the running test's temporary folder (empty when unset)
//   testName            KOR_TEST_NAME: the running test's name (empty when unset)
//   testContextText     KOR_TEST_CONTEXT: the running test's context text (empty when unset)
#pragma once

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"

struct KOR_ORB_API KorArkEnv {
  // Bit 2: the stream check after downloads is not wanted in a development stage.
  static constexpr unsigned int kNoStreamCheck = 1u << 2;
  // Bit 4: the process is a test run.
  static constexpr unsigned int kTestRun = 1u << 4;

  unsigned int flags = 0;
  KorUnicodeString testTemporaryFolder;
  KorUnicodeString testName;
  KorUnicodeString testContextText;

  bool NoStreamCheck() const { return (flags & kNoStreamCheck) != 0; }
  bool TestRun() const { return (flags & kTestRun) != 0; }

  // Reads the variables above now.
  static KorArkEnv FromEnvironment();
};

// The process-wide record, read on the first call (thread-safe).
KOR_ORB_API const KorArkEnv& ark_env();
