// KorOrbReplaceFileWhole: replaces a file's content whole without ever leaving it half-written. The
// bytes go to a new temporary file in the same folder (named ".<name>.<random>.log", so that a leftover
// of a crash counts as a log file), which is flushed to disk (fsync) and then renamed over the target;
// the folder is synced after the rename. Internal to the local storage.
#pragma once

#include <cstddef>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorResult.h"

// S_OK when `path` holds exactly the `size` bytes at `bytes` (a file there before keeps its permission
// bits). On failure the system's code (KorHResultFromErrno), E_INVALIDARG for an empty path or one
// holding a NUL; whatever was at `path` is then untouched and the temporary file is removed.
HRESULT KorOrbReplaceFileWhole(const KorUnicodeString& path, const unsigned char* bytes, std::size_t size);
