// KorFileILockBytes2: a byte stream over a file. Making the stream does not touch the file system; Open
// does:
// - access is the low two bits of the mode: 0 read, 1 write, 2 read-write (3 is E_INVALIDARG). Only a
//   regular file is opened: a folder fails with 0x8007010B, a FIFO, socket or device at once with
//   KOR_E_NOT_REGULAR_FILE (never blocking). A write or read-write open creates the file when it is
//   missing (mode 0666 & umask); missing parent folders are not created (the open fails with 0x80070002,
//   or 0x80070003 when a file stands in the path);
// - a write or read-write open with flag 0x8000 (KOR_STGM_TRUNCATE) is a whole-file replacement: the
//   stream writes a temporary file beside the target (platform/os/KorAtomicFile.h) and Close renames it
//   over the target, so the old content stays whole until then and whenever the writer fails, gives up
//   (Close with KOR_CLOSE_DISCARD), releases the stream without Close, or is killed. A replaced file keeps
//   its permission bits; a read-only file is not replaced (E_ACCESSDENIED);
// - an option with bit 0x2 (KOR_OPEN_OPTION_EXCLUSIVE) takes an exclusive hold (flock, non-blocking)
//   for as long as the stream is open: another open that asks for the hold fails with 0x80070020
//   (sharing violation) until it is released; opens that do not ask for it are not hindered. Such an
//   open writes in place, also with flag 0x8000 (the file is emptied after the hold is taken), and it
//   holds the file that the path names once the hold is taken (a file replaced meanwhile is opened anew);
// - other opens write in place; other bits of mode and option (0x40, 0x80000000, 0x800000, 0x800) are
//   accepted and change nothing;
// - one open at a time per stream object: Open while open answers E_UNEXPECTED.
// ReadAt and WriteAt use pread/pwrite at absolute offsets, retried on interruption and short transfers
// until the count is done or the end of the file is reached (a read past the end delivers fewer bytes
// with S_OK). ReadAt, WriteAt, Flush (fsync) and SetSize (ftruncate) on a stream that is not open answer
// E_UNEXPECTED; a write on a stream opened for reading fails with the system's code (E_HANDLE). Stat
// gives the size and times (fstat when open, stat of the path otherwise). Close answers S_OK (for a
// replacement: the rename's result), or S_FALSE when the stream was not open; the descriptor is closed
// by Close and by the last Release. Every system failure goes through KorHResultFromErrno. Descriptors
// are opened with O_CLOEXEC.
#pragma once

#include <cstdint>

#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

// Makes a file stream for `path` (its native bytes, KorUnicodeString::ToNative). S_OK with *out holding
// one reference for the caller; E_INVALIDARG for a null out, an empty path or a path that names no native
// file (a NUL, a lone surrogate outside U+DC80..U+DCFF) (*out untouched). `flags` is not used (pass 0).
KOR_ORB_API HRESULT KorCreateFileILockBytes2(const KorUnicodeString& path, KorILockBytes2** out,
                                             std::uint32_t flags = 0);
