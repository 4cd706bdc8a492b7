/*
 * Builds the record of run settings from environment variables; ark_env keeps its first reading in
 * a function-local static, so later environment changes show only through a direct FromEnvironment
 * call.
 */
#include "platform/KorArk/KorArkEnv.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/sysbase0/KorEnv.h"

namespace {
unsigned int ParseFlags(const std::optional<std::string>& text) {
  if (!text || text->empty()) return 0;
  // strtoul leaves errno alone on success, so a stale error would turn a valid number into 0.
  errno = 0;
  char* end = nullptr;
  unsigned long value = std::strtoul(text->c_str(), &end, 0);
  // "12x" gives 0 because end stops at the x.
  if (errno != 0 || *end != '\0' || text->front() == '-' || value > 0xFFFFFFFFul) return 0;
  return static_cast<unsigned int>(value);
}

KorUnicodeString TextOf(const char* name) {
  std::optional<std::string> value = KorGetEnv(name);
  return value ? KorUnicodeString(*value) : KorUnicodeString();
}
}  // namespace

KorArkEnv KorArkEnv::FromEnvironment() {
  KorArkEnv env;
  env.flags = ParseFlags(KorGetEnv("KOR_ARK_FLAGS"));
  env.testTemporaryFolder = TextOf("KOR_TEST_TEMPORARY_FOLDER");
  env.testName = TextOf("KOR_TEST_NAME");
  env.testContextText = TextOf("KOR_TEST_CONTEXT");
  return env;
}

const KorArkEnv& ark_env() {
  static const KorArkEnv env = KorArkEnv::FromEnvironment();
  return env;
}
