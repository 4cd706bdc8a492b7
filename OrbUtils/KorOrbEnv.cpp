/*
 * Turns environment variables into the fields of one record. The helpers test whether a variable
 * is present, and the constructor combines that with the development stage and the test-run flag.
 * Callers reach the shared record through env(), whose static local is built on the first call, so
 * variables changed after that have no effect on it.
 */
#include "OrbUtils/KorOrbEnv.h"

#include <optional>
#include <string>

#include "platform/KorArk/KorArkEnv.h"
#include "platform/KorSysTS/QenSysPath.h"
#include "platform/sysbase0/KorEnv.h"

namespace {
// Tests that the optional holds a value, not what the value is, so a variable set to "0" also
// counts as on.
unsigned char IsSet(const char* name) {
  return KorGetEnv(name) ? 1 : 0;
}
unsigned char IsUnset(const char* name) {
  return KorGetEnv(name) ? 0 : 1;
}
// The condition comes first, so outside its stage or test run the variable is not even looked up.
unsigned char IsSetWhen(bool condition, const char* name) {
  return condition && KorGetEnv(name) ? 1 : 0;
}
KorUnicodeString TextWhen(bool condition, const char* name) {
  if (!condition) return {};
  std::optional<std::string> value = KorGetEnv(name);
  return value ? KorUnicodeString(*value) : KorUnicodeString();
}
}  // namespace

KorOrbEnv::KorOrbEnv() {
  const bool development = KorDevelopmentStage(0) != 0;
  const KorArkEnv& ark = ark_env();
  const bool testRun = ark.TestRun();

  massiveCopyMustFail = 0;
  failureOnExistPath.Set(TextWhen(true, "RUX_ORB_FAILURE_ON_EXIST"));
  // The conditional operator binds last, so the whole "or" is tested. RUX_CHECK_CACHE gives 1 even
  // when NoStreamCheck() is true; without it, a development stage gives 1 unless NoStreamCheck()
  // is true.
  checkCache = IsSet("RUX_CHECK_CACHE") || (development && !ark.NoStreamCheck()) ? 1 : 0;
  noSimpleCorrelationId = IsSet("RUX_NO_SIMPLE_CORELATION_ID");
  simulateFailureMtDownload = IsSetWhen(testRun, "RUX_SIMULATE_FAILURE_MT_DOWNLOAD");
  simulateFailureZipMtDownload = IsSetWhen(testRun, "RUX_SIMULATE_FAILURE_ZIP_MT_DOWNLOAD");
  simulateFailureGetTicketMtDownload = IsSetWhen(testRun, "RUX_SIMULATE_FAILURE_GETTICKET_MT_DOWNLOAD");
  forceLongPathPattern = IsSet("RUX_FORCE_LONG_PATH_PATTERN");
  testIndusPerfo = IsSet("TEST_INDUS_PERFO");
  deleteManaged = IsSet("RUX_DELETE_MANAGED");
  copyPlmDictionary = IsSet("RUX_COPY_PLMDICTIONARY");
  forceFlush = IsSet("RUX_FORCE_FLUSH");
  // These four work the other way round: the feature is on until its NO_ variable is set.
  pavoEnabled = IsUnset("NO_RUX_PAVO");
  pavoAsyncEnabled = IsUnset("NO_RUX_PAVO_ASYNC");
  pavoFallbackEnabled = IsUnset("NO_RUX_PAVO_FALLBACK");
  pavoEmptyFallbackEnabled = IsUnset("NO_RUX_PAVO_EMPTY_FALLBACK");
  dumpLocalStorageLocks = IsSet("ORB_DUMP_LOCAL_STORAGE_LOCKS");
  customLsFolderPath = TextWhen(development, "RUX_CUSTOM_LS_FOLDER_PATH");
  noLsFolderContentCheck = IsSetWhen(development, "RUX_NO_LS_FOLDER_CONTENT_CHECK");
  noLsFolderNetpathCheck = IsSetWhen(development, "RUX_NO_LS_FOLDER_NETPATH_CHECK");
  manageMultipleLsFolders = IsSetWhen(development, "RUX_MANAGE_MULTIPLE_LS_FOLDERS");
  localStorageExplorerActivateMove = IsSetWhen(development, "RUX_LOCAL_STORAGE_EXPLORER_ACTIVATE_MOVE");
}

const KorOrbEnv& KorOrbEnv::env() {
  static const KorOrbEnv record;
  return record;
}

unsigned char KorOrbEnv::CheckIfMassiveCopyMustFail() const {
  if (massiveCopyMustFail) return 1;
  KorUnicodeString path = failureOnExistPath.Get();
  // An empty path ends the test before the file system is asked.
  return !path.IsEmpty() && QenSysPath::Exists(path) ? 1 : 0;
}
