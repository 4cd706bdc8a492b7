/*
 * Checks which loaded file an address or an object belongs to, using code and objects from the
 * shared library, code and objects from the test program, and memory that belongs to neither. The
 * answers are computed while the table is filled, then compared with the path behind
 * /proc/self/exe.
 */
#include "platform/os/KorModuleOfAddress.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <string>

#include "platform/KorArk/KorArkSR.h"
#include "platform/KorAsyncLibrary/KorAsyncThreadPoolExecutor.h"
#include "platform/sysbase0/KorBaseUnknown.h"

namespace {

int FunctionOfTheTestProgram(int x) {
  return x + 1;
}

class TestProgramObject : public KorBaseUnknown {};

std::string ThisProgram() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink adds no terminating zero, so the length comes from its result. Failure gives an empty
  // string, on which the test stops.
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string BaseName(const std::string& path) {
  // Without a '/', rfind gives npos and adding 1 wraps to 0, so the whole text is returned.
  return path.substr(path.rfind('/') + 1);
}

TEST(KorModuleOfAddressTest, NamesTheLibraryOrTheProgramHoldingTheCode) {
  const std::string program = ThisProgram();
  ASSERT_FALSE(program.empty());
  int local = 0;
  auto heap = std::make_unique<int>(0);
  // Made inside the library, by a class whose virtual table only the library holds.
  KorArkSR<KorAsyncThreadPoolExecutor> libraryObject = KorAsyncThreadPoolExecutor::Create(1);
  // Lives on the stack like `local`, yet must be attributed to the program: an object is placed by
  // its class's code, not by where it is stored.
  TestProgramObject programObject;

  struct Case {
    const char* name;
    KorModuleFileName module;
    std::string expectedBase;  // empty: the library; "-": unknown
  };
  const Case cases[] = {
      {"library function", KorModuleOfAddress(reinterpret_cast<const void*>(&KorModuleOfAddress)), ""},
      {"library object", KorModuleOfObject(libraryObject.get()), ""},
      {"program function", KorModuleOfAddress(reinterpret_cast<const void*>(&FunctionOfTheTestProgram)),
       BaseName(program)},
      {"program object", KorModuleOfObject(&programObject), BaseName(program)},
      {"null", KorModuleOfAddress(nullptr), "-"},
      {"null object", KorModuleOfObject(nullptr), "-"},
      {"stack", KorModuleOfAddress(&local), "-"},
      {"heap", KorModuleOfAddress(heap.get()), "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expectedBase == "-") {
      EXPECT_TRUE(c.module.empty());
      EXPECT_EQ(c.module.fullPath, "");
      continue;
    }
    ASSERT_FALSE(c.module.fullPath.empty());
    EXPECT_EQ(c.module.fullPath[0], '/');
    EXPECT_EQ(BaseName(c.module.fullPath), c.module.baseName);
    EXPECT_EQ(access(c.module.fullPath.c_str(), F_OK), 0);
    if (c.expectedBase.empty()) {
      // rfind with position 0 matches only at the start, so a version suffix after ".so" is
      // accepted.
      EXPECT_EQ(c.module.baseName.rfind("libKorOrbSystem.so", 0), 0u) << c.module.baseName;
    } else {
      EXPECT_EQ(c.module.baseName, c.expectedBase);
      EXPECT_EQ(c.module.fullPath, program);
    }
  }
}

}  // namespace
