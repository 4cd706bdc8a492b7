// KorOrbMd5: an incremental MD5 digest, the one the local-file sites and the orb tool compute.
//
// It runs OpenSSL's MD5 directly (MD5_Init, MD5_Update, MD5_Final), not through the EVP layer: the first
// EVP digest of a process loads the OpenSSL configuration and fetches the algorithm from the default
// provider, about 5 million instructions (1.5 to 3 ms), more than the digest of a 1 MiB file. The bytes
// of the digest are the same. One object per digest; no locking.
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
  // The digest of every byte added since construction. Call once.
  KorMD5 Final();

 private:
  alignas(8) unsigned char state_[96];  // OpenSSL's MD5_CTX
};
