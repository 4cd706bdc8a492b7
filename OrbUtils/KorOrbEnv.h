// KorOrbEnv: the process-wide record of the environment switches that change the library's behaviour.
// env() reads the environment once, on its first call (thread-safe), and the record never changes
// afterwards; only CheckIfMassiveCopyMustFail looks at the file system again at each call.
//
// A switch is on when its variable is set, whatever its value (an empty value too); the two text fields
// take the value unchanged. Some switches count only in a development stage (KorDevelopmentStage(0)
// non-zero) or in a test run (the testRun flag of the platform's KorArkEnv record).
#pragma once

#include "platform/KorSysTS/KorSysTSUnicodeString.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorOrbEnv {
 public:
  // Reads the environment now, field by field in declaration order.
  KorOrbEnv();
  KorOrbEnv(const KorOrbEnv&) = default;
  KorOrbEnv(KorOrbEnv&&) = default;
  KorOrbEnv& operator=(const KorOrbEnv&) = default;
  KorOrbEnv& operator=(KorOrbEnv&&) = default;
  ~KorOrbEnv() = default;

  // The process-wide record, built on the first call.
  static const KorOrbEnv& env();

  // 1 when massive copies must fail: massiveCopyMustFail is set, or failureOnExistPath names a file or
  // folder that exists now (tested at each call); else 0.
  unsigned char CheckIfMassiveCopyMustFail() const;

  unsigned char massiveCopyMustFail = 0;
  KorSysTSUnicodeString failureOnExistPath;              // RUX_ORB_FAILURE_ON_EXIST
  unsigned char checkCache = 0;                          // RUX_CHECK_CACHE, else development stage without
                                                         // KorArkEnv::kNoStreamCheck
  unsigned char noSimpleCorrelationId = 0;               // RUX_NO_SIMPLE_CORELATION_ID
  unsigned char simulateFailureMtDownload = 0;           // test run and RUX_SIMULATE_FAILURE_MT_DOWNLOAD
  unsigned char simulateFailureZipMtDownload = 0;        // test run and RUX_SIMULATE_FAILURE_ZIP_MT_DOWNLOAD
  unsigned char simulateFailureGetTicketMtDownload = 0;  // test run and
                                                         // RUX_SIMULATE_FAILURE_GETTICKET_MT_DOWNLOAD
  unsigned char forceLongPathPattern = 0;                // RUX_FORCE_LONG_PATH_PATTERN
  unsigned char testIndusPerfo = 0;                      // TEST_INDUS_PERFO
  unsigned char deleteManaged = 0;                       // RUX_DELETE_MANAGED
  unsigned char copyPlmDictionary = 0;                   // RUX_COPY_PLMDICTIONARY
  unsigned char forceFlush = 0;                          // RUX_FORCE_FLUSH
  unsigned char pavoEnabled = 1;                         // unless NO_RUX_PAVO
  unsigned char pavoAsyncEnabled = 1;                    // unless NO_RUX_PAVO_ASYNC
  unsigned char pavoFallbackEnabled = 1;                 // unless NO_RUX_PAVO_FALLBACK
  unsigned char pavoEmptyFallbackEnabled = 1;            // unless NO_RUX_PAVO_EMPTY_FALLBACK
  unsigned char dumpLocalStorageLocks = 0;               // ORB_DUMP_LOCAL_STORAGE_LOCKS
  KorUnicodeString customLsFolderPath;                   // development stage: RUX_CUSTOM_LS_FOLDER_PATH
  unsigned char noLsFolderContentCheck = 0;              // development stage: RUX_NO_LS_FOLDER_CONTENT_CHECK
  unsigned char noLsFolderNetpathCheck = 0;              // development stage: RUX_NO_LS_FOLDER_NETPATH_CHECK
  unsigned char manageMultipleLsFolders = 0;             // development stage: RUX_MANAGE_MULTIPLE_LS_FOLDERS
  unsigned char localStorageExplorerActivateMove = 0;    // development stage:
                                                         // RUX_LOCAL_STORAGE_EXPLORER_ACTIVATE_MOVE
};
