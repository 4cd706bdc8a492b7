// A second process for the cache-site tests: starts one cache site on a cache directory, writes
// "init 0x<result>" on its standard output, and, with "hold", keeps the site running (its versioning file
// held) until its standard input ends; then shuts the site down.
//
//   cache_site_holder CLASS HEAD LOCK INDEX_VERSION DELETE_CACHE hold|once
#include <cstdio>
#include <string>

#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentLifeCycle.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/sysbase0/KorDictionary.h"
#include "sites/KorOrbCacheFileVaultSite.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr,
                 "usage: %s CLASS HEAD LOCK INDEX_VERSION DELETE_CACHE hold|once\n(versioning file %s)\n",
                 argv[0], KorOrbCacheFileVaultSite::kVersioningFileName);
    return 2;
  }
  KorArkSR<KorIOrbSoftComponentLifeCycle> site;
  if (FAILED(KorCreateClassInstance(argv[1], nullptr, 0, IID_KorIOrbSoftComponentLifeCycle, site.PutVoid())))
    return 3;
  KorOrbUnicodeStringHashtable table;
  const char* names[] = {"Zan.SessionCacheHead", "Zan.LockRequired", "Zan.IndexVersion", "Zan.DeleteCache"};
  for (int i = 0; i < 4; ++i) table.PutString(KorUnicodeString(names[i]), KorUnicodeString(argv[2 + i]));
  table.PutString(KorUnicodeString("Zan.Schema"), KorUnicodeString("PW"));
  const HRESULT hr = site->Init(table);
  std::printf("init 0x%08X\n", static_cast<unsigned>(hr));
  std::fflush(stdout);
  if (std::string(argv[6]) == "hold") {
    for (int c; (c = std::getchar()) != EOF;) {
    }
  }
  site->Shutdown(table);
  return 0;
}
