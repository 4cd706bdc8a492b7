// Costs of the asynchronous and diagnostic platform pieces: a timing probe when probes are off, a
// promise resolved through a continuation, a when-all-done over many futures, and a round trip through
// the thread-pool executor.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/KorArk/KorArkPerfProbe.h"
#include "platform/KorAsyncLibrary/KorAsyncFuture.h"
#include "platform/KorAsyncLibrary/KorAsyncThreadPoolExecutor.h"
#include "platform/KorAsyncLibrary/KorAsyncWhenAllDone.h"

namespace {

// Measures each piece in a function of its own, registered right after it, with no state shared
// between them. The future benchmarks build a new chain on every pass and end by reading its
// result, so set-up is timed along with resolution. The thread pool is created before its loop,
// which keeps thread start-up out of the figures.
void BM_PerfProbeOff(benchmark::State& state) {
  if (KorArkPerfProbe::IsEnabled()) {
    state.SkipWithError("KOR_PERF_PROBES is set");
    return;
  }
  for (auto _ : state) {
    KorArkPerfProbe probe(__PRETTY_FUNCTION__);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PerfProbeOff);

void BM_ResolveWithInlineContinuation(benchmark::State& state) {
  for (auto _ : state) {
    KorAsyncPromise<int, long> promise;
    // Attached while the promise is still pending, so SetValue(1) below is what triggers it and
    // the result is 2.
    auto next = promise.GetFuture().OnSuccess([](const int& v) { return v + 1; });
    promise.SetValue(1);
    benchmark::DoNotOptimize(next.GetResult().GetValue());
  }
}
BENCHMARK(BM_ResolveWithInlineContinuation);

void BM_WhenAllDone(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    std::vector<KorAsyncPromise<int, long>> promises(count);
    std::vector<KorAsyncFuture<int, long>> futures;
    futures.reserve(count);
    for (auto& p : promises) futures.push_back(p.GetFuture());
    auto all = WhenAllDone(futures, "bench");
    // Resolving starts after WhenAllDone has taken the futures, so all inputs are pending when it
    // is called.
    for (std::size_t i = 0; i < count; ++i) promises[i].SetValue(static_cast<int>(i));
    benchmark::DoNotOptimize(all.GetResult().GetValue().size());
  }
  // Counts inputs, not passes: 10 passes over 64 futures give 640 items.
  state.SetItemsProcessed(state.iterations() * static_cast<long>(count));
}
BENCHMARK(BM_WhenAllDone)->Arg(4)->Arg(64)->Arg(1024);

void BM_ThreadPoolRoundTrip(benchmark::State& state) {
  KorArkSR<KorAsyncThreadPoolExecutor> pool = KorAsyncThreadPoolExecutor::Create(4);
  KorAsyncOptions options("round trip", KorArkSR<KorIAsyncExecutor>(pool));
  for (auto _ : state) {
    // The source future already holds 1, leaving the trip through the executor as the main cost.
    auto done =
        KorAsyncFuture<int, long>::FromValue(1).OnSuccess([](const int& v) { return v + 1; }, options);
    benchmark::DoNotOptimize(done.GetResult().GetValue());
  }
}
BENCHMARK(BM_ThreadPoolRoundTrip);

}  // namespace

BENCHMARK_MAIN();
