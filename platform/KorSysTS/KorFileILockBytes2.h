// KorFileILockBytes2: a byte stream over a file. Making the stream does not touch the file system; Open
// does:
// - access is the low two bits of the mode: 0 read, 1 write, 2 read-write (3 is E_INVALIDARG). A write or
//   read-write open creates the file when it is missing (mode 0666 & umask); missing parent folders are
//   not created (the open fails with 0x80070002, or 0x80070003 when a file stands in the path);
// - a write or read-write open with flag 0x8000 (KOR_STGM_TRUNCATE) empties the file, after the hold
//   below is taken, so a refused open never truncates a file that someone else holds;
// - an option with bit 0x2 (KOR_OPEN_OPTION_EXCLUSIVE) takes an exclusive hold (flock, non-blocking)
//   for as long as the stream is open: another open that asks for the hold fails with 0x80070020
//   (sharing violation) until it is released; opens that do not ask for it are not hindered;
// - other bits of mode and option (0x40, 0x80000000, 0x800000, 0x800) are accepted and change nothing;
// - one open at a time per stream object: Open while open answers E_UNEXPECTED.
// ReadAt and WriteAt use pread/pwrite at absolute offsets, retried on interruption and short transfers
// until the count is done or the end of the file is reached (a read past the end delivers fewer bytes
// with S_OK). ReadAt, WriteAt, Flush (fsync) and SetSize (ftruncate) on a stream that is not open answer
// E_UNEXPECTED; a write on a stream opened for reading fails with the system's code (E_HANDLE). Stat
// gives the size and times (fstat when open, stat of the path otherwise). Close answers S_OK, or S_FALSE
// when the stream was not open; the descriptor is closed by Close and by the last Release. Every system
// failure goes through KorHResultFromErrno. Descriptors are opened with O_CLOEXEC.
#pragma once

#include <cstdint>

#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

// Makes a file stream for `path`. S_OK with *out holding one reference for the caller; E_INVALIDARG for
// a null out, an empty path or a path holding a NUL (*out untouched). `flags` is not used (pass 0).
KOR_ORB_API HRESULT KorCreateFileILockBytes2(const KorUnicodeString& path, KorILockBytes2** out,
                                             std::uint32_t flags = 0);
