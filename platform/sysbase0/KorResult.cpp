/*
 * Turns result codes into fixed texts for messages: a symbolic name and a short phrase. One
 * constant table holds both, and KorResultName and KorResultDescription look the code up through
 * Find and pick their column. A code without an entry gives null, so callers must check the
 * pointer before printing it. Nothing here changes at run time, so lookups can run on several
 * threads at once.
 */
#include "platform/sysbase0/KorResult.h"

namespace {
// The texts are string literals: the pointers handed out stay valid for the whole process and must
// not be freed.
struct NamedCode {
  HRESULT code;
  const char* name;
  const char* description;  // a plain phrase, as a tool prints it after the argument
};

// Codes must be unique here, as Find stops at the first match. One condition can need several
// entries because the facility is part of the code: STG_E_FILENOTFOUND is 0x80030002, while
// KorHResultFromWin32(2) is 0x80070002. Win32 numbers are given in decimal, so 267 (0x10B) becomes
// 0x8007010B. Win32 error 5 needs no entry of its own, since it yields 0x80070005, which is
// E_ACCESSDENIED.
constexpr NamedCode kNames[] = {
    {S_OK, "S_OK", "success"},
    {S_FALSE, "S_FALSE", "nothing to do"},
    {E_NOTIMPL, "E_NOTIMPL", "not supported by the vault site"},
    {E_NOINTERFACE, "E_NOINTERFACE", "not offered by the vault site"},
    {E_POINTER, "E_POINTER", "null pointer"},
    {E_ABORT, "E_ABORT", "aborted"},
    {E_FAIL, "E_FAIL", "failed"},
    {E_PENDING, "E_PENDING", "not finished"},
    {E_UNEXPECTED, "E_UNEXPECTED", "unexpected failure"},
    {E_ACCESSDENIED, "E_ACCESSDENIED", "permission denied"},
    {E_HANDLE, "E_HANDLE", "bad handle"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "out of memory"},
    {E_INVALIDARG, "E_INVALIDARG", "invalid argument"},
    {STG_E_FILENOTFOUND, "STG_E_FILENOTFOUND", "no such file"},
    {STG_E_PATHNOTFOUND, "STG_E_PATHNOTFOUND", "no such folder"},
    {STG_E_ACCESSDENIED, "STG_E_ACCESSDENIED", "permission denied"},
    {STG_E_INVALIDHANDLE, "STG_E_INVALIDHANDLE", "bad handle"},
    {STG_E_READFAULT, "STG_E_READFAULT", "read error"},
    {STG_E_WRITEFAULT, "STG_E_WRITEFAULT", "write error"},
    {STG_E_SHAREVIOLATION, "STG_E_SHAREVIOLATION", "in use by another holder"},
    {STG_E_LOCKVIOLATION, "STG_E_LOCKVIOLATION", "locked by another holder"},
    {STG_E_FILEALREADYEXISTS, "STG_E_FILEALREADYEXISTS", "already exists"},
    {STG_E_MEDIUMFULL, "STG_E_MEDIUMFULL", "no space left on the device"},
    {STG_E_INVALIDFUNCTION, "STG_E_INVALIDFUNCTION", "not supported"},
    {STG_E_UNIMPLEMENTEDFUNCTION, "STG_E_UNIMPLEMENTEDFUNCTION", "not supported"},
    {KorHResultFromWin32(2), "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)", "no such file or folder"},
    {KorHResultFromWin32(3), "HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)", "a folder of the path is missing"},
    {KorHResultFromWin32(32), "HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)", "in use by another holder"},
    {KorHResultFromWin32(80), "HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)", "already exists"},
    {KorHResultFromWin32(112), "HRESULT_FROM_WIN32(ERROR_DISK_FULL)", "no space left on the device"},
    {KorHResultFromWin32(222), "HRESULT_FROM_WIN32(ERROR_BAD_FILE_TYPE)", "not a regular file"},
    {KorHResultFromWin32(267), "HRESULT_FROM_WIN32(ERROR_DIRECTORY)", "is a folder"},
    {KorHResultFromWin32(38), "HRESULT_FROM_WIN32(ERROR_HANDLE_EOF)",
     "the file ended before its stated size"},
    {KorHResultFromWin32(206), "HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE)", "file name too long"},
    {KorHResultFromWin32(1921), "HRESULT_FROM_WIN32(ERROR_CANT_RESOLVE_FILENAME)",
     "too many levels of symbolic links"},
    // Exchanges with remote services (the remote fetch site's HTTP client, the object store's).
    {KorHResultFromWin32(13), "HRESULT_FROM_WIN32(ERROR_INVALID_DATA)", "malformed data"},
    {KorHResultFromWin32(59), "HRESULT_FROM_WIN32(ERROR_UNEXP_NET_ERR)", "network error"},
    {KorHResultFromWin32(1225), "HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED)", "connection refused"},
    {KorHResultFromWin32(1460), "HRESULT_FROM_WIN32(ERROR_TIMEOUT)", "timed out"},
    {KorHResultFromWin32(11001), "HRESULT_FROM_WIN32(WSAHOST_NOT_FOUND)", "host not found"},
    {static_cast<HRESULT>(0x800B0109u), "CERT_E_UNTRUSTEDROOT", "certificate not trusted"},
    {KorHResultFromWin32(23), "HRESULT_FROM_WIN32(ERROR_CRC)", "the data does not match its digest"},
    {KorHResultFromWin32(64), "HRESULT_FROM_WIN32(ERROR_NETNAME_DELETED)", "the connection was reset"},
    {KorHResultFromWin32(145), "HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY)", "not empty"},
    {KorHResultFromWin32(170), "HRESULT_FROM_WIN32(ERROR_BUSY)", "busy, try again later"},
    {KorHResultFromWin32(183), "HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)", "already exists"},
    {KorHResultFromWin32(1006), "HRESULT_FROM_WIN32(ERROR_FILE_INVALID)", "changed while being read"},
};

// Compares the full 32-bit value in table order, with no fallback by facility or sign: an unlisted
// failure is not reported as E_FAIL. The result points into kNames, or is null.
const NamedCode* Find(HRESULT hr) {
  for (const NamedCode& entry : kNames) {
    if (entry.code == hr) return &entry;
  }
  return nullptr;
}
}  // namespace

// Win32 codes are named in macro form: 0x80070070 (112) gives
// "HRESULT_FROM_WIN32(ERROR_DISK_FULL)".
const char* KorResultName(HRESULT hr) {
  const NamedCode* entry = Find(hr);
  return entry != nullptr ? entry->name : nullptr;
}

// Phrases are not unique: STG_E_FILEALREADYEXISTS and the Win32 codes 80 and 183 all give "already
// exists", so a caller must branch on the code, not on the text.
const char* KorResultDescription(HRESULT hr) {
  const NamedCode* entry = Find(hr);
  return entry != nullptr ? entry->description : nullptr;
}
