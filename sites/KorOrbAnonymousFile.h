// KorOrbAnonymousFile: a file without a name, in a given folder, for content downloaded by the remote
// fetch site. The file is made and unlinked at once, so it never shows in the folder (nobody can open a
// partial download by its path) and its space goes back to the system when the last descriptor closes,
// whatever ends the process. Its descriptor is owned by the object (closed by the destructor).
//
// Every system call of the remote fetch site is in this file's functions, through the system-call
// table (platform/os/KorPosix.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/KorPosix.h"
#include "platform/sysbase0/KorResult.h"

namespace kor_vault_sites {

class KorOrbAnonymousFile {
 public:
  KorOrbAnonymousFile() = default;
  KorOrbAnonymousFile(KorOrbAnonymousFile&& other) noexcept = default;
  KorOrbAnonymousFile& operator=(KorOrbAnonymousFile&& other) noexcept = default;
  KorOrbAnonymousFile(const KorOrbAnonymousFile&) = delete;
  KorOrbAnonymousFile& operator=(const KorOrbAnonymousFile&) = delete;

  // Makes an empty anonymous file in `folder` (read-write, mode 0600, close-on-exec; O_TMPFILE, else a
  // fresh name removed at once). S_OK with the file in `file` (its previous file closed); the system's
  // failure code otherwise (`file` untouched).
  static HRESULT Create(const std::string& folder, KorOrbAnonymousFile& file);

  bool IsOpen() const { return fd_.IsOpen(); }
  int Descriptor() const { return fd_.Get(); }

  // Writes all `count` bytes at `offset`, retried on interruption and short writes. S_OK, or the
  // system's failure code (0x80070070 for a full disk).
  HRESULT WriteAt(std::uint64_t offset, const void* bytes, std::size_t count) const;
  // Reads up to `count` bytes at `offset` (fewer at the end of the file); `read` receives the count.
  HRESULT ReadAt(std::uint64_t offset, void* bytes, std::size_t count, std::size_t& read) const;
  // The file's size.
  HRESULT Size(std::uint64_t& size) const;

 private:
  KorOs::Fd fd_;
};

// Writes all `count` bytes at `offset` of the descriptor `fd` (as KorOrbAnonymousFile::WriteAt).
HRESULT KorOrbWriteAllAt(int fd, std::uint64_t offset, const void* bytes, std::size_t count);

}  // namespace kor_vault_sites
