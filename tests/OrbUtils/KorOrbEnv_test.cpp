#include "OrbUtils/KorOrbEnv.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/KorChildProcess.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

// Every variable the record or its inputs read, unset before each case so that the case alone decides.
const char* const kAllVariables[] = {
    "RUX_ORB_FAILURE_ON_EXIST",
    "RUX_CHECK_CACHE",
    "RUX_NO_SIMPLE_CORELATION_ID",
    "RUX_SIMULATE_FAILURE_MT_DOWNLOAD",
    "RUX_SIMULATE_FAILURE_ZIP_MT_DOWNLOAD",
    "RUX_SIMULATE_FAILURE_GETTICKET_MT_DOWNLOAD",
    "RUX_FORCE_LONG_PATH_PATTERN",
    "TEST_INDUS_PERFO",
    "RUX_DELETE_MANAGED",
    "RUX_COPY_PLMDICTIONARY",
    "RUX_FORCE_FLUSH",
    "NO_RUX_PAVO",
    "NO_RUX_PAVO_ASYNC",
    "NO_RUX_PAVO_FALLBACK",
    "NO_RUX_PAVO_EMPTY_FALLBACK",
    "ORB_DUMP_LOCAL_STORAGE_LOCKS",
    "RUX_CUSTOM_LS_FOLDER_PATH",
    "RUX_NO_LS_FOLDER_CONTENT_CHECK",
    "RUX_NO_LS_FOLDER_NETPATH_CHECK",
    "RUX_MANAGE_MULTIPLE_LS_FOLDERS",
    "RUX_LOCAL_STORAGE_EXPLORER_ACTIVATE_MOVE",
    "KOR_DEVELOPMENT_STAGE",
    "KOR_ARK_FLAGS",
};

void ClearSwitches() {
  for (const char* name : kAllVariables) unsetenv(name);
}

std::map<std::string, std::string> Fields(const KorOrbEnv& e) {
  auto n = [](unsigned char v) { return std::to_string(v); };
  return {
      {"massiveCopyMustFail", n(e.massiveCopyMustFail)},
      {"failureOnExistPath", e.failureOnExistPath.Get().ConvertToChar()},
      {"checkCache", n(e.checkCache)},
      {"noSimpleCorrelationId", n(e.noSimpleCorrelationId)},
      {"simulateFailureMtDownload", n(e.simulateFailureMtDownload)},
      {"simulateFailureZipMtDownload", n(e.simulateFailureZipMtDownload)},
      {"simulateFailureGetTicketMtDownload", n(e.simulateFailureGetTicketMtDownload)},
      {"forceLongPathPattern", n(e.forceLongPathPattern)},
      {"testIndusPerfo", n(e.testIndusPerfo)},
      {"deleteManaged", n(e.deleteManaged)},
      {"copyPlmDictionary", n(e.copyPlmDictionary)},
      {"forceFlush", n(e.forceFlush)},
      {"pavoEnabled", n(e.pavoEnabled)},
      {"pavoAsyncEnabled", n(e.pavoAsyncEnabled)},
      {"pavoFallbackEnabled", n(e.pavoFallbackEnabled)},
      {"pavoEmptyFallbackEnabled", n(e.pavoEmptyFallbackEnabled)},
      {"dumpLocalStorageLocks", n(e.dumpLocalStorageLocks)},
      {"customLsFolderPath", e.customLsFolderPath.ConvertToChar()},
      {"noLsFolderContentCheck", n(e.noLsFolderContentCheck)},
      {"noLsFolderNetpathCheck", n(e.noLsFolderNetpathCheck)},
      {"manageMultipleLsFolders", n(e.manageMultipleLsFolders)},
      {"localStorageExplorerActivateMove", n(e.localStorageExplorerActivateMove)},
  };
}

// The values of a record read from an empty environment, with `changes` on top.
std::map<std::string, std::string> Expected(const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> all = {
      {"massiveCopyMustFail", "0"},
      {"failureOnExistPath", ""},
      {"checkCache", "0"},
      {"noSimpleCorrelationId", "0"},
      {"simulateFailureMtDownload", "0"},
      {"simulateFailureZipMtDownload", "0"},
      {"simulateFailureGetTicketMtDownload", "0"},
      {"forceLongPathPattern", "0"},
      {"testIndusPerfo", "0"},
      {"deleteManaged", "0"},
      {"copyPlmDictionary", "0"},
      {"forceFlush", "0"},
      {"pavoEnabled", "1"},
      {"pavoAsyncEnabled", "1"},
      {"pavoFallbackEnabled", "1"},
      {"pavoEmptyFallbackEnabled", "1"},
      {"dumpLocalStorageLocks", "0"},
      {"customLsFolderPath", ""},
      {"noLsFolderContentCheck", "0"},
      {"noLsFolderNetpathCheck", "0"},
      {"manageMultipleLsFolders", "0"},
      {"localStorageExplorerActivateMove", "0"},
  };
  for (const auto& [name, value] : changes) all[name] = value;
  return all;
}

std::string Compare(const std::map<std::string, std::string>& got,
                    const std::map<std::string, std::string>& want) {
  KorChildFailures failures;
  for (const auto& [name, value] : want) {
    auto found = got.find(name);
    std::string actual = found == got.end() ? "(missing)" : found->second;
    failures.Expect(actual == value, name + " is '" + actual + "', expected '" + value + "'");
  }
  return failures.Text();
}

TEST(KorOrbEnvTest, SwitchesFollowTheEnvironment) {
  struct Case {
    const char* name;
    std::vector<KorEnvChange> env;
    std::map<std::string, std::string> fields;
  };
  const std::vector<Case> cases = {
      {"empty environment", {}, {}},
      {"cache check asked outside a development stage", {{"RUX_CHECK_CACHE", ""}}, {{"checkCache", "1"}}},
      {"development stage checks the cache", {{"KOR_DEVELOPMENT_STAGE", "1"}}, {{"checkCache", "1"}}},
      {"development stage with the no-check flag",
       {{"KOR_DEVELOPMENT_STAGE", "1"}, {"KOR_ARK_FLAGS", "4"}},
       {{"checkCache", "0"}}},
      {"no-check flag outside a development stage", {{"KOR_ARK_FLAGS", "4"}}, {{"checkCache", "0"}}},
      {"cache check asked despite the no-check flag",
       {{"KOR_DEVELOPMENT_STAGE", "1"}, {"KOR_ARK_FLAGS", "4"}, {"RUX_CHECK_CACHE", "0"}},
       {{"checkCache", "1"}}},
      {"other flag bits leave the cache check on",
       {{"KOR_DEVELOPMENT_STAGE", "1"}, {"KOR_ARK_FLAGS", "0x1B"}},
       {{"checkCache", "1"}}},
      {"pavo switched off by empty values",
       {{"NO_RUX_PAVO", ""},
        {"NO_RUX_PAVO_ASYNC", ""},
        {"NO_RUX_PAVO_FALLBACK", ""},
        {"NO_RUX_PAVO_EMPTY_FALLBACK", ""}},
       {{"pavoEnabled", "0"},
        {"pavoAsyncEnabled", "0"},
        {"pavoFallbackEnabled", "0"},
        {"pavoEmptyFallbackEnabled", "0"}}},
      {"only NO_RUX_PAVO", {{"NO_RUX_PAVO", "0"}}, {{"pavoEnabled", "0"}}},
      {"plain switches, any value",
       {{"RUX_NO_SIMPLE_CORELATION_ID", "0"},
        {"RUX_FORCE_LONG_PATH_PATTERN", ""},
        {"TEST_INDUS_PERFO", "no"},
        {"RUX_DELETE_MANAGED", "false"},
        {"RUX_COPY_PLMDICTIONARY", "1"},
        {"RUX_FORCE_FLUSH", "x"},
        {"ORB_DUMP_LOCAL_STORAGE_LOCKS", ""}},
       {{"noSimpleCorrelationId", "1"},
        {"forceLongPathPattern", "1"},
        {"testIndusPerfo", "1"},
        {"deleteManaged", "1"},
        {"copyPlmDictionary", "1"},
        {"forceFlush", "1"},
        {"dumpLocalStorageLocks", "1"}}},
      {"failure path taken unchanged",
       {{"RUX_ORB_FAILURE_ON_EXIST", " /a dir/x "}},
       {{"failureOnExistPath", " /a dir/x "}}},
      {"failure simulations need a test run",
       {{"RUX_SIMULATE_FAILURE_MT_DOWNLOAD", ""},
        {"RUX_SIMULATE_FAILURE_ZIP_MT_DOWNLOAD", ""},
        {"RUX_SIMULATE_FAILURE_GETTICKET_MT_DOWNLOAD", ""},
        {"KOR_DEVELOPMENT_STAGE", "1"}},
       {{"checkCache", "1"}}},
      {"failure simulations in a test run",
       {{"RUX_SIMULATE_FAILURE_MT_DOWNLOAD", ""},
        {"RUX_SIMULATE_FAILURE_ZIP_MT_DOWNLOAD", ""},
        {"RUX_SIMULATE_FAILURE_GETTICKET_MT_DOWNLOAD", ""},
        {"KOR_ARK_FLAGS", "16"}},
       {{"simulateFailureMtDownload", "1"},
        {"simulateFailureZipMtDownload", "1"},
        {"simulateFailureGetTicketMtDownload", "1"}}},
      {"test run alone simulates nothing", {{"KOR_ARK_FLAGS", "16"}}, {}},
      {"local storage switches ignored outside a development stage",
       {{"RUX_CUSTOM_LS_FOLDER_PATH", "/ls"},
        {"RUX_NO_LS_FOLDER_CONTENT_CHECK", ""},
        {"RUX_NO_LS_FOLDER_NETPATH_CHECK", ""},
        {"RUX_MANAGE_MULTIPLE_LS_FOLDERS", ""},
        {"RUX_LOCAL_STORAGE_EXPLORER_ACTIVATE_MOVE", ""}},
       {}},
      {"local storage switches in a development stage",
       {{"KOR_DEVELOPMENT_STAGE", ""},
        {"KOR_ARK_FLAGS", "4"},
        {"RUX_CUSTOM_LS_FOLDER_PATH", "/ls folder"},
        {"RUX_NO_LS_FOLDER_CONTENT_CHECK", ""},
        {"RUX_NO_LS_FOLDER_NETPATH_CHECK", ""},
        {"RUX_MANAGE_MULTIPLE_LS_FOLDERS", ""},
        {"RUX_LOCAL_STORAGE_EXPLORER_ACTIVATE_MOVE", ""}},
       {{"customLsFolderPath", "/ls folder"},
        {"noLsFolderContentCheck", "1"},
        {"noLsFolderNetpathCheck", "1"},
        {"manageMultipleLsFolders", "1"},
        {"localStorageExplorerActivateMove", "1"}}},
      {"empty custom folder in a development stage",
       {{"KOR_DEVELOPMENT_STAGE", ""}, {"KOR_ARK_FLAGS", "4"}, {"RUX_CUSTOM_LS_FOLDER_PATH", ""}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KorExpectInChild([&] {
      ClearSwitches();
      KorApplyEnv(c.env);
      return Compare(Fields(KorOrbEnv::env()), Expected(c.fields));
    });
  }
}

TEST(KorOrbEnvTest, TheRecordIsReadOnceAndNeverRefreshed) {
  KorExpectInChild([] {
    ClearSwitches();
    const KorOrbEnv* first = &KorOrbEnv::env();
    KorApplyEnv({{"NO_RUX_PAVO", ""},
                 {"RUX_DELETE_MANAGED", ""},
                 {"KOR_DEVELOPMENT_STAGE", ""},
                 {"RUX_CUSTOM_LS_FOLDER_PATH", "/late"}});
    KorChildFailures failures;
    failures.Expect(&KorOrbEnv::env() == first, "a second record");
    failures.Expect(Compare(Fields(KorOrbEnv::env()), Expected({})).empty(), "the record changed");
    // A record made now reads the new environment: the process-wide one stays as it was.
    KorOrbEnv fresh;
    failures.Expect(fresh.pavoEnabled == 0 && fresh.deleteManaged == 1, "a fresh record missed the change");
    return failures.Text();
  });
}

TEST(KorOrbEnvTest, FirstUseFromManyThreadsBuildsOneRecord) {
  KorExpectInChild([] {
    ClearSwitches();
    KorApplyEnv({{"RUX_FORCE_FLUSH", ""}});
    std::vector<const KorOrbEnv*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      threads.emplace_back([&seen, i] { seen[i] = &KorOrbEnv::env(); });
    }
    for (std::thread& t : threads) t.join();
    KorChildFailures failures;
    for (const KorOrbEnv* p : seen) failures.Expect(p == seen[0], "two records");
    failures.Expect(seen[0]->forceFlush == 1, "forceFlush");
    return failures.Text();
  });
}

TEST(KorOrbEnvTest, RecordsCopyEveryField) {
  KorOrbEnv source;
  source.failureOnExistPath.Set("/x");
  source.customLsFolderPath = "/ls";
  source.deleteManaged = 1;
  source.pavoEnabled = 0;
  KorOrbEnv copy(source);
  EXPECT_EQ(Fields(copy), Fields(source));
  KorOrbEnv assigned;
  assigned = source;
  EXPECT_EQ(Fields(assigned), Fields(source));
  KorOrbEnv moved(std::move(copy));
  EXPECT_EQ(Fields(moved), Fields(source));
}

// The path is tested at each call: creating or deleting it switches the failure while the process runs.
TEST(KorOrbEnvMassiveCopyTest, FailureFollowsThePathAtEachCall) {
  KorExpectInChild([] {
    KorTestTempFolder dir;
    const std::string marker = dir.Path("fail now");
    ClearSwitches();
    KorApplyEnv({{"RUX_ORB_FAILURE_ON_EXIST", marker}});
    const KorOrbEnv& env = KorOrbEnv::env();
    KorChildFailures failures;
    failures.Expect(env.CheckIfMassiveCopyMustFail() == 0, "fails before the file exists");
    dir.WriteFile("fail now", "x");
    failures.Expect(env.CheckIfMassiveCopyMustFail() == 1, "does not fail once the file exists");
    std::filesystem::remove(marker);
    failures.Expect(env.CheckIfMassiveCopyMustFail() == 0, "still fails after the file is gone");
    std::filesystem::create_directory(marker);
    failures.Expect(env.CheckIfMassiveCopyMustFail() == 1, "a folder at the path does not count");
    return failures.Text();
  });
}

TEST(KorOrbEnvMassiveCopyTest, FailureWithoutAPathOrForced) {
  KorTestTempFolder dir;
  const std::string folder = dir.Root();
  struct Case {
    const char* name;
    unsigned char forced;
    std::string path;
    unsigned char expected;
  };
  const Case cases[] = {
      {"no path", 0, "", 0},
      {"path absent", 0, folder + "/absent", 0},
      {"path present", 0, folder, 1},
      {"forced without path", 1, "", 1},
      {"forced, path absent", 1, folder + "/absent", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KorOrbEnv record;
    record.massiveCopyMustFail = c.forced;
    record.failureOnExistPath.Set(KorUnicodeString(c.path));
    EXPECT_EQ(record.CheckIfMassiveCopyMustFail(), c.expected);
  }
}

}  // namespace
