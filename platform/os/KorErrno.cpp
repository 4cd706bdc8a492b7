/*
 * Turns errno values into HRESULTs with one switch, where related errors share a code and unlisted
 * ones become E_FAIL.
 */
#include "platform/os/KorErrno.h"

#include <cerrno>

HRESULT KorHResultFromErrno(int err) {
  switch (err) {
    // A zero errno still maps to a failure, so a caller already on its error path never gets a
    // success code back.
    case 0:
      return E_FAIL;
    case ENOENT:
      return KorHResultFromWin32(2);
    case ENOTDIR:
      return KorHResultFromWin32(3);
    case ENAMETOOLONG:
      return KorHResultFromWin32(206);  // ERROR_FILENAME_EXCED_RANGE
    case ELOOP:
      return KorHResultFromWin32(1921);  // ERROR_CANT_RESOLVE_FILENAME: a loop of symbolic links
    case EACCES:
    case EPERM:
    case EROFS:
      return E_ACCESSDENIED;
    case ENOMEM:
      return E_OUTOFMEMORY;
    case EEXIST:
    case ENOTEMPTY:
      return KorHResultFromWin32(80);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return KorHResultFromWin32(112);
    case EINVAL:
      return E_INVALIDARG;
    case EBADF:
      return E_HANDLE;
    case EAGAIN:
    case EBUSY:
    case ETXTBSY:
      return KorHResultFromWin32(32);
    case EISDIR:
      return KorHResultFromWin32(267);
    default:
      return E_FAIL;
  }
}

// Call this directly after the failed call, because any library call in between may overwrite
// errno.
HRESULT KorHResultFromLastErrno() {
  return KorHResultFromErrno(errno);
}
