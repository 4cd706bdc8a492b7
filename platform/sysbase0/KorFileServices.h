// File and folder services of the platform: real-path resolution, expansion of environment references
// in a text, deletion, access tests, status, folder creation and removal, path joining, the temporary
// folder and the operating-system code. Every system-call failure is answered through
// KorHResultFromErrno (platform/os/KorErrno.h). Thread-safe (no state of their own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

// Resolves `path` to its real path (symbolic links, "." and ".." resolved, absolute).
//   - the path exists: S_OK, *realPath = a new string with the resolved path;
//   - nothing exists at the path (ENOENT, ENOTDIR): S_FALSE, *realPath = a new copy of the path unchanged;
//   - another failure (EACCES, ELOOP, ...): its code, *realPath = null;
//   - null or empty path, or a path holding a NUL: E_INVALIDARG, *realPath = null.
// The caller owns the returned string and frees it with `delete`. `reserved` is not used.
// REQUIRES: realPath != nullptr.
KOR_ORB_API HRESULT KorGetRealPath(const KorUnicodeString* path, KorUnicodeString** realPath,
                                   void** reserved = nullptr);

// Expands, in place, the references to environment variables in *text: $NAME, ${NAME} and %NAME%, where
// NAME is a letter or "_" followed by letters, digits and "_" (for %NAME% any text without "%" and
// spaces). A reference to an unset variable, a "$" or "%" that starts no reference, and an unterminated
// "${" or "%" are left as written. Values are inserted as they are (not expanded again). Answers S_OK;
// E_INVALIDARG for a null text.
KOR_ORB_API HRESULT KorExpandString(KorUnicodeString* text);

// Deletes the file (or symbolic link) at `path`; a folder is not deleted. S_OK, or the system's failure
// (a missing file gives 0x80070002, a folder 0x8007010B); E_INVALIDARG for an empty path.
KOR_ORB_API HRESULT KorDeleteFile(const KorUnicodeString& path);

// access(2) of `path` with `mode` (0 exists, 2 write, 4 read, 6 both, the values of R_OK / W_OK): 0 when
// allowed, -1 when not (or for an empty path). `flags` is not used.
KOR_ORB_API int KorFileAccess(const KorUnicodeString& path, int mode, int flags = 0);

// Status of one path (symbolic links followed).
struct KOR_ORB_API KorFileInfo {
  std::uint32_t mode = 0;  // st_mode: 0x4000 (S_IFDIR) for a folder, 0x8000 (S_IFREG) for a file
  std::uint64_t size = 0;
  std::time_t modified = 0;
  std::time_t accessed = 0;
  std::time_t changed = 0;
};

// Fills *info with the status of `path`. S_OK, or the system's failure (*info is then untouched).
// REQUIRES: info != nullptr.
KOR_ORB_API HRESULT KorFileStat(const KorUnicodeString& path, KorFileInfo* info);
inline HRESULT KorGetFileInfo(const KorUnicodeString& path, KorFileInfo* info) {
  return KorFileStat(path, info);
}

// Creates one folder (mode 0777 & umask). S_OK, or the system's failure (0x80070050 when something is
// already there, 0x80070002 when the parent folder is missing).
KOR_ORB_API HRESULT KorCreateDirectory(const KorUnicodeString& path);

// Removes the folder and everything in it. Symbolic links inside are removed, never followed; folders
// are entered by descriptor, so one replaced by a link meanwhile fails the removal. S_OK, or the first
// failure (what could be removed before it is gone). E_INVALIDARG for an empty path or "/".
KOR_ORB_API HRESULT KorRemoveDirectoryR(const KorUnicodeString& path);

// `folder` joined with `name` by exactly one "/" (an empty part gives the other one unchanged).
KOR_ORB_API KorUnicodeString KorMakePath(const KorUnicodeString& folder, const KorUnicodeString& name);

// The temporary folder: TMPDIR when set and not empty, else "/tmp".
KOR_ORB_API KorUnicodeString KorGetTemporaryDirectory();

// The operating-system code that selects the form of native paths: 0, the slash form, here.
KOR_ORB_API unsigned short KorGetOperatingSystem();

// fopen of `path` with the C `mode` ("r", "w", "a", "rb" ...), the descriptor not inherited by child
// programs. Null on failure (errno tells why) or for an empty path. The caller closes it with KorFClose.
KOR_ORB_API std::FILE* KorFOpen(const KorUnicodeString& path, const char* mode);
// fwrite of `count` bytes: answers the count written.
KOR_ORB_API std::size_t KorFWrite(const void* bytes, std::size_t count, std::FILE* file);
// fclose: S_OK, or the system's failure. A null file gives E_INVALIDARG.
KOR_ORB_API HRESULT KorFClose(std::FILE* file);

// Suspends the calling thread for `milliseconds` (resumed after interruptions until the time is spent).
KOR_ORB_API void KorSleep(unsigned int milliseconds);
