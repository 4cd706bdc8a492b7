// KorOrbUtils: path services of the library: resolving and expanding a path, removing the long-path
// prefix, the platform file path of a URL, link resolution and file deletion. Static operations, no
// state: every operation may run on any thread.
#pragma once

#include "OrbUtils/KorOrbUrl.h"
#include "platform/KorArk/KorArkFilePath.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KOR_ORB_API KorOrbUtils {
 public:
  // Paths this long (in characters) or longer keep their long-path prefix in FilterLongPath.
  static constexpr int kLongPathLength = 259;

  // Resolves *path (KorGetRealPath) and expands the environment references in the result
  // (KorExpandString). Answers the resolution's failure (*path unchanged), else the expansion's result.
  // A successful resolution that yields no path answers S_OK with *path unchanged. A null path answers
  // the resolution's E_INVALIDARG.
  static HRESULT ExpandPath(KorUnicodeString* path);

  // Removes every long-path prefix \\?\ from `path`, unless the result is kLongPathLength characters or
  // longer: such a path keeps its text as given.
  static void FilterLongPath(KorUnicodeString& path);

  // `out` receives the native path of `url` for the running system's operating-system code
  // (KorOrbUrlUtils::FromUrlToNativeFilePath), long-path prefix filtered, as UTF-8. Answers E_INVALIDARG
  // for an unset URL, otherwise the conversion's result; `out` is untouched on failure.
  static HRESULT FromUrlToPath(const KorOrbUrl& url, KorArkFilePath& out);

  // KorGetRealPath of `path`: the platform's failure code, or S_OK for every success. *realPath as the
  // platform leaves it; the caller deletes it. REQUIRES: realPath != nullptr.
  static HRESULT GetRealPathLnk(const KorUnicodeString* path, KorUnicodeString** realPath, void** reserved);

  // Deletes the file (or link) at `path`: 0 when deleted, -1 otherwise.
  static int DeleteHardLink(const KorUnicodeString& path);
};
