// KorOrbFileCopyProgress: the process-wide progress of the massive copiers of this library (the local-file
// sites', the S3 site's and the remote fetch site's): items finished, bytes copied, items failed and the
// first failures with their URLs and codes. Every copier adds to it as items finish; a tool reads it from
// another thread to draw a progress bar and to list the failed items of a massive copy, which the copy's
// single result code cannot name. Items that the library copies itself (sites without a copier) are not
// counted. Thread-safe.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbUrl.h"
#include "platform/sysbase0/KorResult.h"
#include "sites/KorOrbVaultSitesExport.h"

struct KOR_ORB_SITES_API KorOrbFileCopyFailure {
  std::string source;  // URL texts
  std::string target;
  HRESULT code = S_OK;
};

class KOR_ORB_SITES_API KorOrbFileCopyProgress {
 public:
  // At most this many failures are kept with their texts; ItemsFailed() counts all of them.
  static constexpr std::size_t kKeptFailures = 10000;

  // The single record of the process (made on first use, never destroyed).
  static KorOrbFileCopyProgress& Get();

  // Sets every count to 0 and forgets the failures (a tool does it before a transfer it watches).
  void Reset();

  // One item finished: successfully with `bytes` copied, or failed.
  void AddDone(std::uint64_t bytes);
  void AddFailure(std::string source, std::string target, HRESULT code);
  // One item finished with `code`: AddDone(bytes) when it succeeded, else AddFailure with the URLs' texts.
  void Record(const KorOrbUrl& source, const KorOrbUrl& target, HRESULT code, std::uint64_t bytes);

  std::uint64_t ItemsDone() const { return items_.load(std::memory_order_relaxed); }  // failed included
  std::uint64_t BytesDone() const { return bytes_.load(std::memory_order_relaxed); }
  std::uint64_t ItemsFailed() const { return failed_.load(std::memory_order_relaxed); }
  // The kept failures, in the order they were added.
  std::vector<KorOrbFileCopyFailure> Failures() const;

 private:
  KorOrbFileCopyProgress() = default;

  std::atomic<std::uint64_t> items_{0};
  std::atomic<std::uint64_t> bytes_{0};
  std::atomic<std::uint64_t> failed_{0};
  mutable std::mutex mutex_;
  std::vector<KorOrbFileCopyFailure> failures_;
};
