/*
 * Collects the outcome of copied items from several threads: atomics hold the counts and a mutex
 * guards the list of failures. Record chooses between AddDone and AddFailure by the item's code,
 * and either way the item counts as finished.
 */
#include "sites/KorOrbFileCopyProgress.h"

#include <utility>

KorOrbFileCopyProgress& KorOrbFileCopyProgress::Get() {
  static KorOrbFileCopyProgress* const progress = new KorOrbFileCopyProgress;
  return *progress;
}

void KorOrbFileCopyProgress::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  items_ = 0;
  bytes_ = 0;
  failed_ = 0;
  failures_.clear();
}

void KorOrbFileCopyProgress::AddDone(std::uint64_t bytes) {
  bytes_.fetch_add(bytes, std::memory_order_relaxed);
  items_.fetch_add(1, std::memory_order_relaxed);
}

void KorOrbFileCopyProgress::AddFailure(std::string source, std::string target, HRESULT code) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // With 10001 failures the last one's texts are dropped, yet failed_ still reaches 10001.
    if (failures_.size() < kKeptFailures) {
      failures_.push_back(KorOrbFileCopyFailure{std::move(source), std::move(target), code});
    }
  }
  failed_.fetch_add(1, std::memory_order_relaxed);
  items_.fetch_add(1, std::memory_order_relaxed);
}

std::vector<KorOrbFileCopyFailure> KorOrbFileCopyProgress::Failures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The copy is made under the lock, so the caller can walk it while copiers add more failures.
  return failures_;
}

void KorOrbFileCopyProgress::Record(const KorOrbUrl& source, const KorOrbUrl& target, HRESULT code,
                                    std::uint64_t bytes) {
  if (SUCCEEDED(code)) {
    AddDone(bytes);
  } else {
    AddFailure(source.ToUnicodeString().ConvertToChar(), target.ToUnicodeString().ConvertToChar(), code);
  }
}
