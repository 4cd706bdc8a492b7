// Native file operations of the local-file vault sites: what each site answers about a file, the copy
// of one file, and the streamed MD5 digest. Paths are native bytes (KorUnicodeString::ToNative). Every
// system call goes through platform/os (KorPosix.h); every failure is translated by KorHResultFromErrno.
// Only regular files are read or written: a FIFO, socket or device fails at once with
// KOR_E_NOT_REGULAR_FILE, a folder with 0x8007010B.
#pragma once

#include <cstdint>
#include <string>

#include "OrbUtils/KorMD5.h"
#include "platform/sysbase0/KorResult.h"
#include "sites/KorOrbVaultSitesExport.h"

namespace kor_vault_sites {

struct KOR_ORB_SITES_API NativeCopyOptions {
  // Advise the kernel to drop the copied pages from its cache afterwards (sites without caching).
  bool dropCache = false;
  // Make the target a hard link of the source when the file system allows it; else copy the bytes.
  bool hardLink = false;
  // Give the target the source's access and modification times.
  bool keepTimes = false;
  // Leave an existing target alone (the copy answers S_FALSE and touches nothing).
  bool skipExisting = false;
  // A source that is a symbolic link is copied as a link with the same text (else the file it names is
  // copied).
  bool linksAsLinks = false;
  // The target is probably not there (a copy into a tree being made): it is looked at only when the copy
  // is put in place (KorAtomicFile::Options::targetLikelyNew), one system call less a new file; a target
  // found then is checked and replaced as always, its bytes written first.
  bool targetLikelyNew = false;
};

// S_OK when a regular file is at `path`; S_FALSE when nothing is there (a missing file or folder on the
// way); the failure code otherwise (a folder at `path` gives 0x8007010B).
KOR_ORB_SITES_API HRESULT QueryNativeFile(const std::string& path);

// True when `path` names a folder (following symbolic links).
KOR_ORB_SITES_API bool IsNativeFolder(const std::string& path);

// S_OK with `bytes` set when `path` is a regular file; the failure code otherwise (`bytes` unchanged).
KOR_ORB_SITES_API HRESULT NativeFileSize(const std::string& path, std::int64_t& bytes);

// S_OK when `path` is a regular file that can be opened for reading; the failure code otherwise.
KOR_ORB_SITES_API HRESULT CheckNativeFile(const std::string& path);

// Deletes the file at `path`: S_OK; S_FALSE when nothing was there; the failure code otherwise (a folder
// is never removed).
KOR_ORB_SITES_API HRESULT DeleteNativeFile(const std::string& path);

// Creates `folder` and every missing folder above it. S_OK also when it exists already.
KOR_ORB_SITES_API HRESULT CreateNativeFolders(const std::string& folder);

// Creates `folder` (and the folders above it) for this user alone: the folder itself is made with mode
// 0700. S_OK when it is then a real folder (not a symbolic link) owned by this user and not writable by
// others; E_ACCESSDENIED when something of that name exists that fails these checks (someone else could
// plant files in it, or a file squats the name); the creation's failure otherwise.
KOR_ORB_SITES_API HRESULT CreatePrivateFolder(const std::string& folder);

// Copies the file at `source` to `target`, creating the target's missing folders. `bytes` receives the
// number of bytes copied. Promises:
// - the source is opened first: when it cannot be read (or is not a regular file), nothing is created or
//   changed at the target;
// - when `target` is the source file itself (same device and inode), nothing is touched (S_OK, 0 bytes);
// - the target is replaced whole (platform/os/KorAtomicFile.h): the copy is written beside it and renamed
//   over it once complete, so a failure or a killed process leaves the old target as it was; an existing
//   target that is not a regular file, or that this process may not write, is refused;
// - a new target gets the source's permission bits masked by the umask (as cp does); a replaced one
//   keeps its own; holes of a sparse source stay holes;
// - the source is read to its end whatever its stated size (files of /proc or FUSE that state 0); a
//   source that ends before its stated size fails with 0x80070026 (the end of the file came early).
// `*replaced` (when not null) is false when the copy made a new target, true otherwise.
KOR_ORB_SITES_API HRESULT CopyNativeFile(const std::string& source, const std::string& target,
                                         const NativeCopyOptions& options, std::uint64_t& bytes,
                                         bool* replaced = nullptr);

// The MD5 digest of the file at `path`, read in large sequential blocks (never the whole file in memory).
// S_OK with `digest` set; the failure code otherwise (`digest` unchanged).
KOR_ORB_SITES_API HRESULT NativeFileMD5(const std::string& path, bool dropCache, KorMD5& digest);

}  // namespace kor_vault_sites
