// KorOrbCurl: the libcurl functions of the network sites ("Pavo", "S3"), loaded into the process at
// their first real use rather than linked into the sites library.
//
// libcurl brings some thirty shared libraries (TLS, HTTP/2, IDN, Kerberos, LDAP, ...) and an OpenSSL
// initialisation that reads the system's configuration. Linked, every program of the sites library paid
// for them at each start (about 9 million instructions of relocation and 2 million of initialisation),
// `orb cp` of a local file included. Loaded here, a process pays only when it first speaks HTTP: creating
// the sites, registering them and copying files never loads libcurl.
//
// The functions come from the library named kKorOrbCurlLibrary through the system-call table's loader
// entries (`dlopen`, `dlsym`), with the types of <curl/curl.h>, and curl_global_init has run once when
// they are handed out. The library stays loaded until the process ends.
#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/sysbase0/KorResult.h"

namespace kor_vault_sites {

// The library's run-time name (its soname, unchanged since libcurl 7.16).
inline constexpr const char kKorOrbCurlLibrary[] = "libcurl.so.4";

// The failure of a network exchange when libcurl cannot be loaded (ERROR_MOD_NOT_FOUND).
constexpr HRESULT kHttpNoTransport = KorHResultFromWin32(126);

// X(name): the functions used, curl_<name> in <curl/curl.h>.
#define KOR_ORB_CURL_FUNCTIONS(X)                                                                    \
  X(global_init) X(easy_init) X(easy_cleanup) X(easy_reset) X(easy_setopt) X(easy_perform)           \
      X(easy_getinfo) X(easy_strerror) X(slist_append) X(slist_free_all)

struct KorOrbCurlApi {
#define KOR_ORB_CURL_ENTRY(name) decltype(&::curl_##name) name = nullptr;
  KOR_ORB_CURL_FUNCTIONS(KOR_ORB_CURL_ENTRY)
#undef KOR_ORB_CURL_ENTRY
};

// The process's libcurl functions, loading the library and running curl_global_init on the first
// successful call; null when the library or one of its functions cannot be loaded, with `reason` saying
// why (the loader's words). A failed load is tried again at the next call. Thread-safe.
const KorOrbCurlApi* KorOrbCurl(std::string& reason);

// One load of `library`, without the process's cache: fills `api` and answers S_OK, or answers
// kHttpNoTransport with `reason` (nothing to undo: a module loaded without all its functions stays
// loaded). Does not run curl_global_init. For KorOrbCurl and tests.
HRESULT KorOrbLoadCurl(const char* library, KorOrbCurlApi& api, std::string& reason);

}  // namespace kor_vault_sites
