// A program linked with the library's objects (as this test program and the orb tool are) holds the
// library's code itself: it loads no component module, since each module is linked with
// libKorOrbSystem.so and would bring a second copy of the library into the process. A lookup of a class
// it does not hold fails and, when modules are named, says once that they are not loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorDictionary.h"
#include "platform/sysbase0/KorLibraryLocation.h"
#include "tests/support/KorChildProcess.h"
#include "tests/support/KorLogCapture.h"
#include "tests/support/KorSysFaults.h"

namespace {

TEST(KorDictionaryModulesInProgramTest, NoModuleIsLoadedAndANamedListIsLoggedOnce) {
  ASSERT_FALSE(KorLibraryIsSharedLibrary());
  struct Case {
    const char* name;
    std::optional<std::string> modules;
    bool logged;
  };
  const Case cases[] = {
      {"two modules", std::string("/opt/one/libKorOne.so::/opt/two/libKorTwo.so"), true},
      {"only separators", std::string("::"), false},
      {"empty", std::string(""), false},
      {"unset", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KorExpectInChild([&] {
      KorApplyEnv({{"KOR_COMPONENT_MODULES", c.modules}});
      static int loads = 0;
      KorSysCallOverride calls;
      calls.Table().dlopen = [](const char*, int) -> void* {
        ++loads;
        return nullptr;
      };
      KorLogCapture capture;
      KorChildFailures failures;
      for (const char* className : {"KorNoSuchClassAnywhere", "KorNoOtherClass"}) {
        void* out = reinterpret_cast<void*>(0x1);
        failures.Expect(KorCreateClassInstance(className, nullptr, 0, IID_KorBaseUnknown, &out) == E_FAIL,
                        std::string(className) + " is made");
        failures.Expect(out == nullptr, "out-parameter cleared");
      }
      failures.Expect(loads == 0, std::to_string(loads) + " libraries loaded");
      const auto texts = capture.ErrorTexts("KOR_MODULE");
      failures.Expect(texts.size() == (c.logged ? 1u : 0u), std::to_string(texts.size()) + " log lines");
      if (c.logged && !texts.empty()) {
        failures.Expect(texts[0] ==
                            "Component modules are not loaded by a program linked with the library's "
                            "objects: " +
                                *c.modules,
                        texts[0]);
      }
      return failures.Text();
    });
  }
}

}  // namespace
