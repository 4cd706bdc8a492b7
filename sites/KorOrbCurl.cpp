/*
 * Binds libcurl at run time and shares one table of its functions across the process.
 * KorOrbLoadCurl does a single load, and KorOrbCurl adds the global start and publishes the table
 * once both have worked. Callers must test for null before using the table.
 */
#include "sites/KorOrbCurl.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/os/KorSysCalls.h"

namespace kor_vault_sites {

namespace {

// The loader's words for the last failure, else the text of errno.
std::string LoaderFailure(const std::string& what) {
  const char* why = KorSysCalls().dlerror();
  return what + ": " + (why != nullptr ? why : std::strerror(errno));
}

}  // namespace

HRESULT KorOrbLoadCurl(const char* library, KorOrbCurlApi& api, std::string& reason) {
  KorSysCalls().dlerror();  // forget an earlier failure
  void* module = KorSysCalls().dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    reason = LoaderFailure(std::string("cannot load ") + library);
    return kHttpNoTransport;
  }
  // Filled apart from `api`, so a missing function leaves the caller's table unchanged.
  KorOrbCurlApi loaded;
// For easy_init this looks up "curl_easy_init" and gives the pointer its declared type; the first
// name not found returns from KorOrbLoadCurl.
#define KOR_ORB_CURL_BIND(name)                                                             \
  loaded.name = reinterpret_cast<decltype(loaded.name)>(KorSysCalls().dlsym(module, "curl_" #name)); \
  if (loaded.name == nullptr) {                                                                   \
    reason = LoaderFailure(std::string("no curl_" #name " in ") + library);                     \
    return kHttpNoTransport;                                                                      \
  }
  KOR_ORB_CURL_FUNCTIONS(KOR_ORB_CURL_BIND)
#undef KOR_ORB_CURL_BIND
  api = loaded;
  return S_OK;
}

const KorOrbCurlApi* KorOrbCurl(std::string& reason) {
  static std::atomic<const KorOrbCurlApi*> ready{nullptr};
  if (const KorOrbCurlApi* api = ready.load(std::memory_order_acquire)) return api;
  static std::mutex mutex;
  static KorOrbCurlApi functions;
  std::lock_guard lock(mutex);
  // Another thread may have finished the load while this one waited for the mutex.
  if (const KorOrbCurlApi* api = ready.load(std::memory_order_relaxed)) return api;
  KorOrbCurlApi loaded;
  if (FAILED(KorOrbLoadCurl(kKorOrbCurlLibrary, loaded, reason))) return nullptr;
  if (const CURLcode code = loaded.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    reason = std::string("libcurl cannot start: ") + loaded.easy_strerror(code);
    return nullptr;
  }
  functions = loaded;
  // The release store comes after the table is filled and pairs with the acquire load above, so a
  // thread that takes the path without the lock sees complete pointers.
  ready.store(&functions, std::memory_order_release);
  return &functions;
}

}  // namespace kor_vault_sites
