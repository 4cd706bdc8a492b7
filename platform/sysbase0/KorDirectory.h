// Reading a folder entry by entry: KorOpenDirectory, KorReadDirectory, KorCloseDirectory. The entries
// come in the file system's order and include "." and ".." (callers skip them). For a sorted walk with
// entry types, see QenSysDirectoryIterator (platform/KorSysTS/QenSysDirectoryIterator.h).
#pragma once

#include <memory>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

// An open folder. Owned by whoever opened it; freed by KorCloseDirectory (or by KorDirectoryPtr).
struct KorDirectory;

// Opens the folder. S_OK with *out set, or the system's failure (KorHResultFromErrno: 0x80070002 for a
// missing folder, 0x80070003 for a file) with *out null; E_INVALIDARG for an empty path.
// REQUIRES: out != nullptr.
KOR_ORB_API HRESULT KorOpenDirectory(const KorUnicodeString& path, KorDirectory** out);

// Reads the next entry's name into *name: S_OK; S_FALSE at the end (*name emptied); a failure code
// when the folder cannot be read further. REQUIRES: directory and name are not null.
KOR_ORB_API HRESULT KorReadDirectory(KorDirectory* directory, KorUnicodeString* name);

// Closes the folder and frees the handle. S_OK, or the system's failure (the handle is freed all the
// same); E_INVALIDARG for a null handle.
KOR_ORB_API HRESULT KorCloseDirectory(KorDirectory* directory);

// Closes the folder when it goes out of scope.
struct KOR_ORB_API KorDirectoryCloser {
  void operator()(KorDirectory* directory) const { KorCloseDirectory(directory); }
};
using KorDirectoryPtr = std::unique_ptr<KorDirectory, KorDirectoryCloser>;
