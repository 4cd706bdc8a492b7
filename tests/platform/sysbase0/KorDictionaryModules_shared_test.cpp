// Creation by class name for classes of other libraries: the modules named in KOR_COMPONENT_MODULES, then
// the companion vault-site library beside libKorOrbSystem.so, are loaded once, when a class is first
// asked for that the dictionary does not hold. Runs linked with the shared library, as applications are.
#include "platform/sysbase0/KorDictionary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sysbase0/KorBaseUnknown.h"
#include "tests/support/KorChildProcess.h"
#include "tests/support/KorLogCapture.h"
#include "tests/support/KorSysFaults.h"

namespace {

// The body runs in a child process because the environment and the set of loaded libraries belong
// to the whole process; a module loaded here would still be present when a later test checks that
// it is absent.
TEST(KorDictionaryModulesTest, UnknownClassLoadsListedModulesOnceAndLogsAMissingOneOnce) {
  const char* binaryDir = std::getenv("KOR_TEST_BINARY_DIR");
  if (binaryDir == nullptr) GTEST_SKIP() << "KOR_TEST_BINARY_DIR is not set (run through ctest)";
  const std::string module = std::string(binaryDir) + "/lib/libKorOrbVaultSites.so";
  if (access(module.c_str(), R_OK) != 0) GTEST_SKIP() << module << " is not built";
  const std::string missing = "/nonexistent/libKorNoSuchModule.so";
  KorExpectInChild([&] {
    // The value is a colon-separated list with an empty entry in the middle. The file that cannot
    // be loaded comes first, so finding the real module loaded later shows that the walk goes on
    // after a failure, and the single log line shows that the empty entry is skipped silently.
    KorApplyEnv({{"KOR_COMPONENT_MODULES", missing + "::" + module}});
    KorLogCapture capture;
    KorChildFailures failures;
    // With RTLD_NOLOAD, dlopen answers a handle only for a library already in the process. Null
    // here means that the handle found after the lookups was brought in by them.
    failures.Expect(dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD) == nullptr,
                    "module loaded before any request");
    // Two different names are needed: the first lookup loads the list, and the second must not
    // walk it again, or the missing file would be logged twice.
    for (const char* className : {"KorNoSuchClassAnywhere", "KorNoOtherClass"}) {
      // A non-null start value, so that the check for a cleared out-parameter can fail.
      void* out = reinterpret_cast<void*>(0x1);
      failures.Expect(KorCreateClassInstance(className, nullptr, 0, IID_KorBaseUnknown, &out) == E_FAIL,
                      std::string(className) + " is made");
      failures.Expect(out == nullptr, "out-parameter cleared");
    }
    // A successful dlopen adds a reference even with RTLD_NOLOAD, hence the matching dlclose.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
    failures.Expect(handle != nullptr, "listed module not loaded");
    if (handle != nullptr) dlclose(handle);
    const auto texts = capture.ErrorTexts("KOR_MODULE");
    failures.Expect(texts.size() == 1, "missing module logged " + std::to_string(texts.size()) + " times");
    if (!texts.empty()) failures.Expect(texts[0].find(missing) != std::string::npos, texts[0]);
    return failures.Text();
  });
}

// With the variable removed there is no listed module, so the class can only come from the
// companion. Unlike the test above, a library file that is not there fails this test instead of
// skipping it.
TEST(KorDictionaryModulesTest, TheCompanionSitesLibraryBesideTheCoreGivesTheBuiltInSites) {
  const std::string companion = KOR_COMPANION_FILE;
  ASSERT_EQ(access(companion.c_str(), R_OK), 0) << companion;
  KorExpectInChild([&] {
    KorApplyEnv({{"KOR_COMPONENT_MODULES", std::nullopt}});
    KorChildFailures failures;
    failures.Expect(dlopen(companion.c_str(), RTLD_NOW | RTLD_NOLOAD) == nullptr,
                    "companion loaded before any request");
    void* out = nullptr;
    failures.Expect(
        KorCreateClassInstance("KorZanfileVaultSiteComponent", nullptr, 0, IID_KorBaseUnknown, &out) == S_OK,
        "the file site class is not made");
    if (out != nullptr) static_cast<KorBaseUnknown*>(out)->Release();
    void* handle = dlopen(companion.c_str(), RTLD_NOW | RTLD_NOLOAD);
    failures.Expect(handle != nullptr, "companion not loaded");
    if (handle != nullptr) dlclose(handle);
    return failures.Text();
  });
}

// Modules are loaded through the system-call table: a load that fails there is logged with its reason
// and the class is not made.
TEST(KorDictionaryModulesTest, ModulesAreLoadedThroughTheSystemCallTable) {
  KorExpectInChild([&] {
    KorApplyEnv({{"KOR_COMPONENT_MODULES", std::string("/opt/one/libKorOne.so")}});
    // Static, because the table takes plain function pointers and a lambda with captures does not
    // convert to one.
    static std::vector<std::string> asked;
    KorSysCallOverride calls;
    calls.Table().dlopen = [](const char* file, int) -> void* {
      asked.push_back(file);
      return nullptr;
    };
    calls.Table().dlerror = []() -> char* { return const_cast<char*>("refused on purpose"); };
    KorLogCapture capture;
    KorChildFailures failures;
    void* out = nullptr;
    failures.Expect(
        KorCreateClassInstance("KorNoSuchClassHere", nullptr, 0, IID_KorBaseUnknown, &out) == E_FAIL,
        "a class is made");
    failures.Expect(!asked.empty() && asked[0] == "/opt/one/libKorOne.so", "the listed module asked first");
    // The size is tested first because it guards asked[1]. The paths are compared as files, since
    // the same library may be reached by a differently spelled path.
    failures.Expect(asked.size() == 2 && std::filesystem::equivalent(asked[1], KOR_COMPANION_FILE),
                    "then the companion");
    const auto texts = capture.ErrorTexts("KOR_MODULE");
    // Two libraries were asked for and both were refused, so two lines are due; the first must
    // carry the text that dlerror gave.
    failures.Expect(texts.size() == 2, "each failed load logged once, got " + std::to_string(texts.size()));
    if (!texts.empty()) failures.Expect(texts[0].find("refused on purpose") != std::string::npos, texts[0]);
    return failures.Text();
  });
}

}  // namespace
