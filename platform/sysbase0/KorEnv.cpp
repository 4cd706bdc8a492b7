/*
 * Reads and sets process environment variables under one shared mutex, so a value is copied out
 * before KorPutEnv can replace it.
 */
#include "platform/sysbase0/KorEnv.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/os/KorErrno.h"
#include "platform/sysbase0/KorFatal.h"

namespace {
std::mutex& EnvMutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

std::optional<std::string> KorGetEnv(const char* name) {
  KOR_ASSERT(name != nullptr, "KorGetEnv needs a name");
  std::lock_guard<std::mutex> lock(EnvMutex());
  if (const char* value = std::getenv(name)) return std::string(value);
  // Reached only when KorTemp is unset; a KorTemp set to an empty text is returned empty.
  if (std::strcmp(name, "KorTemp") == 0) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && tmp[0] != '\0' ? tmp : "/tmp");
  }
  return std::nullopt;
}

HRESULT KorPutEnv(const char* assignment) {
  if (assignment == nullptr) return E_INVALIDARG;
  const char* eq = std::strchr(assignment, '=');
  if (eq == nullptr || eq == assignment) return E_INVALIDARG;
  // The split is at the first '=', so "A=b=c" sets A to "b=c".
  std::string name(assignment, eq);
  std::lock_guard<std::mutex> lock(EnvMutex());
  if (setenv(name.c_str(), eq + 1, 1) != 0) return KorHResultFromLastErrno();
  return S_OK;
}

int KorDevelopmentStage(int) {
  // Only presence counts: even the value "0" answers 1.
  return KorGetEnv("KOR_DEVELOPMENT_STAGE") ? 1 : 0;
}
