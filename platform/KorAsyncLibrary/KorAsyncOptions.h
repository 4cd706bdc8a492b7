// KorAsyncOptions: how a continuation runs: a name (for diagnostics; the future it makes carries it), the
// executor it runs on (none: inline, on the thread that resolves the future or attaches the continuation),
// and a cancellation token (when cancelled before the continuation has run, the continuation is skipped
// and its future fails with the cancellation error).
#pragma once

#include <string>
#include <utility>

#include "platform/KorArk/KorArkSR.h"
#include "platform/KorAsyncLibrary/KorAsyncCancellation.h"
#include "platform/KorAsyncLibrary/KorAsyncExecutor.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorAsyncOptions {
 public:
  KorAsyncOptions() = default;
  explicit KorAsyncOptions(std::string name, KorArkSR<KorIAsyncExecutor> executor = {},
                           KorAsyncCancellationToken cancellation = {})
      : name_(std::move(name)), executor_(std::move(executor)), cancellation_(std::move(cancellation)) {}

  const std::string& GetName() const { return name_; }
  const KorArkSR<KorIAsyncExecutor>& GetExecutor() const { return executor_; }
  const KorAsyncCancellationToken& GetCancellation() const { return cancellation_; }

  KorAsyncOptions& SetName(std::string name) {
    name_ = std::move(name);
    return *this;
  }
  KorAsyncOptions& SetExecutor(KorArkSR<KorIAsyncExecutor> executor) {
    executor_ = std::move(executor);
    return *this;
  }
  KorAsyncOptions& SetCancellation(KorAsyncCancellationToken cancellation) {
    cancellation_ = std::move(cancellation);
    return *this;
  }

 private:
  std::string name_;
  KorArkSR<KorIAsyncExecutor> executor_;
  KorAsyncCancellationToken cancellation_;
};
