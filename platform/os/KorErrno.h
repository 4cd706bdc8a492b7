// The one translation of an errno value into a result code. Every system-call failure of the platform
// layer goes through it.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

// Win32-facility code for errno `err`: ENOENT -> 0x80070002, ENOTDIR -> 0x80070003, ENAMETOOLONG ->
// 0x800700CE (ERROR_FILENAME_EXCED_RANGE), ELOOP -> 0x80070781 (ERROR_CANT_RESOLVE_FILENAME), EACCES/EPERM ->
// E_ACCESSDENIED, ENOMEM -> E_OUTOFMEMORY, EEXIST -> 0x80070050, ENOSPC -> 0x80070070, EINVAL ->
// E_INVALIDARG, EBADF -> E_HANDLE, EAGAIN/EWOULDBLOCK/EBUSY -> 0x80070020 (sharing violation), EISDIR ->
// 0x8007010B, anything else E_FAIL. REQUIRES: err != 0.
KOR_ORB_API HRESULT KorHResultFromErrno(int err);

// KorHResultFromErrno(errno), read at the call.
KOR_ORB_API HRESULT KorHResultFromLastErrno();

// The failure of a file operation on something that is not a regular file (a FIFO, socket or device,
// which would block or never end): HRESULT_FROM_WIN32(ERROR_BAD_FILE_TYPE), 0x800700DE.
constexpr HRESULT KOR_E_NOT_REGULAR_FILE = KorHResultFromWin32(222);
