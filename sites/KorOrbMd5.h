// KorOrbMd5: an incremental MD5 digest, the one the local-file sites, the S3 site and the orb tool compute.
//
// It runs libmd's MD5 (Debian's libmd0, the BSD digest functions: MD5Init, MD5Update, MD5Final), a small C
// library that a program loads at no measurable cost. OpenSSL's libcrypto, used before, added about 2.5
// million instructions of relocation to every start of every program of the sites library, `orb cp` of a
// small file included, for a digest hardly faster on large files (256 MiB: libmd 0.50 s, OpenSSL 0.47 to
// 0.49 s, md5sum 0.51 to 0.54 s). One object per digest; no locking.
#pragma once

#include <cstddef>

#include "OrbUtils/KorMD5.h"
#include "sites/KorOrbVaultSitesExport.h"

class KOR_ORB_SITES_API KorOrbMd5 {
 public:
  KorOrbMd5();
  KorOrbMd5(const KorOrbMd5&) = delete;
  KorOrbMd5& operator=(const KorOrbMd5&) = delete;

  // Adds `size` bytes at `data` to the digest.
  void Update(const void* data, std::size_t size);
  // The digest of every byte added since construction or the last Reset. Call once, then Reset before
  // adding bytes again.
  KorMD5 Final();
  // The same digest as its 16 bytes, in `bytes`.
  void Final(unsigned char bytes[KorMD5::MD5_SIZE]);
  // Starts a new digest: as if just constructed.
  void Reset();

 private:
  alignas(8) unsigned char state_[96];  // libmd's MD5_CTX
};
