// Native file operations of the local-file vault sites: what each site answers about a file, the copy
// of one file (in-kernel copy_file_range with a read/write fallback, missing target folders created),
// and the streamed MD5 digest. Every system failure is translated by KorHResultFromErrno.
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
// others; E_ACCESSDENIED when a folder of that name exists that fails these checks (someone else could
// plant files in it); the creation's failure otherwise.
KOR_ORB_SITES_API HRESULT CreatePrivateFolder(const std::string& folder);

// Copies the file at `source` to `target`, creating the target's missing folders. `bytes` receives the
// number of bytes copied. Promises:
// - the source is opened first: when it cannot be read, nothing is created or changed at the target;
// - when `target` is the source file itself (same device and inode), nothing is touched (S_OK, 0 bytes);
// - otherwise the target ends up holding exactly the source's bytes; on a failure after the target was
//   opened it may hold part of them and the failure code is answered.
KOR_ORB_SITES_API HRESULT CopyNativeFile(const std::string& source, const std::string& target,
                                         const NativeCopyOptions& options, std::uint64_t& bytes);

// The MD5 digest of the file at `path`, read in large sequential blocks (never the whole file in memory).
// S_OK with `digest` set; the failure code otherwise (`digest` unchanged).
KOR_ORB_SITES_API HRESULT NativeFileMD5(const std::string& path, bool dropCache, KorMD5& digest);

}  // namespace kor_vault_sites
