// KorRealPathCache: KorGetRealPath for the many paths of one walk over folders, resolving each parent
// folder once.
//
// The answer for every path is the one KorGetRealPath gives (same codes, same resolved text). A path
// "/parent/leaf" whose parent was the last one resolved costs one lstat of the leaf: a leaf that is no
// symbolic link is the resolved parent joined with the leaf; a symbolic link, ".", "..", a trailing "/",
// a relative path or any unexpected failure is resolved in full by KorGetRealPath. The resolved parent is
// kept for the life of the cache: a folder replaced by a link during the walk is seen only by a new
// cache. One cache per walk and thread; no locking.
#pragma once

#include <string>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KOR_ORB_API KorRealPathCache {
 public:
  KorRealPathCache() = default;

  // KorGetRealPath(&path, ...) through the cache:
  //   - the path exists: S_OK, `real` = the resolved path;
  //   - nothing exists at the path (ENOENT, ENOTDIR): S_FALSE, `real` = the path unchanged;
  //   - another failure: its code; E_INVALIDARG for an empty path or one holding a NUL; `real` unchanged.
  HRESULT GetRealPath(const KorUnicodeString& path, KorUnicodeString& real);

 private:
  // The full resolution (KorGetRealPath), for the paths the cache cannot take.
  static HRESULT Resolve(const KorUnicodeString& path, KorUnicodeString& real);

  std::string parent_;          // the last parent resolved (native bytes), empty when none
  std::string resolvedParent_;  // its real path
};
