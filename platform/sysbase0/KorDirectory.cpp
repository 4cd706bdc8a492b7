/*
 * Wraps the C library's directory stream in an opaque handle: opening allocates it, each read
 * advances it, and closing must come last because it frees the handle.
 */
#include "platform/sysbase0/KorDirectory.h"

#include <dirent.h>

#include <cerrno>
#include <string>

#include "platform/os/KorErrno.h"
#include "platform/os/KorSysCalls.h"
#include "platform/sysbase0/KorFatal.h"

struct KorDirectory {
  DIR* dir = nullptr;
};

HRESULT KorOpenDirectory(const KorUnicodeString& path, KorDirectory** out) {
  KOR_ASSERT(out != nullptr, "KorOpenDirectory: out != nullptr");
  *out = nullptr;
  std::string native;
  if (path.IsEmpty() || !path.ToNative(native)) return E_INVALIDARG;
  DIR* dir = KorSysCalls().opendir(native.c_str());
  if (!dir) return KorHResultFromLastErrno();
  *out = new KorDirectory{dir};
  return S_OK;
}

HRESULT KorReadDirectory(KorDirectory* directory, KorUnicodeString* name) {
  KOR_ASSERT(directory != nullptr && name != nullptr, "KorReadDirectory: directory && name");
  // readdir returns null both at the end and on failure; zeroing errno first lets the code below
  // tell S_FALSE from an error.
  errno = 0;
  const dirent* entry = KorSysCalls().readdir(directory->dir);
  if (!entry) {
    name->Clear();
    return errno == 0 ? S_FALSE : KorHResultFromLastErrno();
  }
  *name = KorUnicodeString(entry->d_name);
  return S_OK;
}

HRESULT KorCloseDirectory(KorDirectory* directory) {
  if (!directory) return E_INVALIDARG;
  int rc = KorSysCalls().closedir(directory->dir);
  // Saved before the delete, which may change errno.
  int err = errno;
  delete directory;
  return rc == 0 ? S_OK : KorHResultFromErrno(err);
}
