// Grouping cost of massive transfers: 100,000 items (and 10,000 for scale) spread over 10 vault sites
// whose massive copiers do nothing, so that the figures are the library's own work: routing each source
// and target, filing the items per site, building the batches and handing each site its batch.
//   BM_MassiveCopyGrouping      CopyUrlsToUrls: one transfer, one copier call per site
//   BM_MassiveDownloadGrouping  DownloadUrls: the same items in batches of 10,000 (ten transfers)
// and the heap the library holds per item while the sites' copiers run (glibc's count of allocated
// bytes, taken at each copier call, less that before the transfer), for items of one site and of ten:
//   BM_MassiveCopyMemory, BM_MassiveDownloadMemory   counter heap_per_item (bytes)
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstddef>

#include <string>
#include <vector>

#include "OrbCoreSession/KorOrbMassiveCopy_Adaptor.h"
#include "OrbCoreSession/KorOrbPLMAndVaultSiteSessionManager.h"
#include "OrbCoreSession/KorOrbUrlAndStreamSessionManager.h"
#include "OrbCoreSession/KorOrbVaultSiteDescriptorDefinition.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentLifeCycle.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "bench/BenchSupport.h"
#include "platform/sysbase0/KorTie.h"

namespace {

constexpr int kSites = 10;

// While set, each copier call records the heap in use into g_peakHeap.
bool g_watchHeap = false;
std::size_t g_peakHeap = 0;

std::size_t HeapInUse() {
  return mallinfo2().uordblks;
}

// A copier that accepts every batch without moving anything.
class IdleCopier : public KorOrbMassiveCopy_Adaptor {
 public:
  HRESULT Copy(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>&,
               const KorOrbMassiveCopyStatus*, unsigned char) override {
    benchmark::DoNotOptimize(sources.Size());
    if (g_watchHeap) g_peakHeap = std::max(g_peakHeap, HeapInUse());
    return S_OK;
  }
};

std::string Prefix(int site) {
  return "mbench" + std::to_string(site) + "://s/";
}

int g_nextSite = 0;

// A site that takes charge of one prefix and hands out an idle copier.
class MassiveBenchSite : public KorBaseUnknown,
                         public bench::IdleSiteOperations,
                         public bench::IdleAccessOperations {
  KOR_DECLARE_CLASS()
 public:
  MassiveBenchSite() : prefix_(Prefix(g_nextSite++)) {}
  KorUnicodeString Get_ComponentName() const { return "MassiveBenchSite"; }
  HRESULT Get_Property(const KorUnicodeString&, KorUnicodeString&) const { return E_NOTIMPL; }
  HRESULT ReleaseURL(const KorOrbUrl&, KorOrbTransaction*) { return E_NOTIMPL; }
  HRESULT UrlPrefixToRegister(KorListPtrKorOrbUrl& prefixes) {
    prefixes.Append(new KorOrbUrl(KorUnicodeString(prefix_)));
    return S_OK;
  }
  HRESULT OpenConnection(const KorOrbUrl&, KorOrbURLConnection&, KorOrbTransaction*) { return E_NOTIMPL; }
  HRESULT CreateCopy(KorIOrbMassiveCopy*& copier, KorOrbTransaction*) const {
    copier = new IdleCopier;
    return S_OK;
  }

 private:
  std::string prefix_;
};
KOR_IMPLEMENT_CLASS(MassiveBenchSite, KorBaseUnknown, KorGuid("b3c4d5e6-0000-4000-8000-000000000c01"),
                    "massive_bench")
KOR_REGISTER_CREATE_FUNCTION(MassiveBenchSite)
KOR_REGISTER_TIE(KorIOrbSoftComponent, MassiveBenchSite)
KOR_REGISTER_TIE(KorIOrbSoftComponentLifeCycle, MassiveBenchSite)
KOR_REGISTER_TIE(KorIOrbVaultUrlLifeCycleManager, MassiveBenchSite)
KOR_REGISTER_TIE(KorIOrbVaultAccess, MassiveBenchSite)

// Registers the ten sites in the process-wide registry, once.
void RegisterSites() {
  static const bool registered = [] {
    KorOrbPLMAndVaultSiteSessionManager* registry = KorOrbPLMAndVaultSiteSessionManager::GetSessionManager();
    for (int i = 0; i < kSites; ++i) {
      auto* descriptor =
          new KorOrbVaultSiteDescriptorDefinition(KorUnicodeString("MassiveBench" + std::to_string(i)));
      descriptor->DeclareComponentImplementingVaultBehavior(KorUnicodeString("MassiveBenchSite"));
      int index = 0;
      registry->RegisterVaultSiteDescriptorDefinition(descriptor, index);
    }
    return true;
  }();
  (void)registered;
}

// Item i comes from site i % sites and goes to site (i + 1) % sites.
void MakeItems(int count, int sites, KorArkArray<KorOrbUrl>& sources, KorArkArray<KorOrbUrl>& targets) {
  sources.Reserve(count);
  targets.Reserve(count);
  for (int i = 0; i < count; ++i) {
    sources.Append(KorOrbUrl(KorUnicodeString(Prefix(i % sites) + "item" + std::to_string(i))));
    targets.Append(KorOrbUrl(KorUnicodeString(Prefix((i + 1) % sites) + "copy" + std::to_string(i))));
  }
}

// Times `transfer` over the items of `state.range(0)`; `transfer` answers the result of one transfer.
template <class Transfer>
void RunGrouping(benchmark::State& state, Transfer transfer) {
  RegisterSites();
  KorArkArray<KorOrbUrl> sources;
  KorArkArray<KorOrbUrl> targets;
  MakeItems(static_cast<int>(state.range(0)), kSites, sources, targets);
  KorOrbUrlAndStreamSessionManager& manager = KorOrbUrlAndStreamSessionManager::GetSessionManagerRef();
  for (auto _ : state) {
    HRESULT hr = transfer(manager, sources, targets);
    if (hr != S_OK) state.SkipWithError("transfer failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MassiveCopyGrouping(benchmark::State& state) {
  RunGrouping(state, [](KorOrbUrlAndStreamSessionManager& manager, const KorArkArray<KorOrbUrl>& sources,
                        const KorArkArray<KorOrbUrl>& targets) {
    return manager.CopyUrlsToUrls(sources, targets, nullptr);
  });
}
BENCHMARK(BM_MassiveCopyGrouping)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MassiveDownloadGrouping(benchmark::State& state) {
  RunGrouping(state, [](KorOrbUrlAndStreamSessionManager& manager, const KorArkArray<KorOrbUrl>& sources,
                        const KorArkArray<KorOrbUrl>& targets) {
    return manager.DownloadUrls(sources, targets, nullptr, 1);
  });
}
BENCHMARK(BM_MassiveDownloadGrouping)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Runs `transfer` over state.range(0) items of state.range(1) sites and reports the heap the library
// held per item at the copiers' calls.
template <class Transfer>
void RunMemory(benchmark::State& state, Transfer transfer) {
  RegisterSites();
  const int count = static_cast<int>(state.range(0));
  KorArkArray<KorOrbUrl> sources;
  KorArkArray<KorOrbUrl> targets;
  MakeItems(count, static_cast<int>(state.range(1)), sources, targets);
  KorOrbUrlAndStreamSessionManager& manager = KorOrbUrlAndStreamSessionManager::GetSessionManagerRef();
  double perItem = 0;
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    g_peakHeap = before;
    g_watchHeap = true;
    HRESULT hr = transfer(manager, sources, targets);
    g_watchHeap = false;
    if (hr != S_OK) state.SkipWithError("transfer failed");
    perItem = static_cast<double>(g_peakHeap - before) / count;
  }
  state.counters["heap_per_item"] = perItem;
}

void BM_MassiveCopyMemory(benchmark::State& state) {
  RunMemory(state, [](KorOrbUrlAndStreamSessionManager& manager, const KorArkArray<KorOrbUrl>& sources,
                      const KorArkArray<KorOrbUrl>& targets) {
    return manager.CopyUrlsToUrls(sources, targets, nullptr);
  });
}
BENCHMARK(BM_MassiveCopyMemory)->Args({100000, 1})->Args({100000, kSites})->Iterations(3);

void BM_MassiveDownloadMemory(benchmark::State& state) {
  RunMemory(state, [](KorOrbUrlAndStreamSessionManager& manager, const KorArkArray<KorOrbUrl>& sources,
                      const KorArkArray<KorOrbUrl>& targets) {
    return manager.DownloadUrls(sources, targets, nullptr, 1);
  });
}
BENCHMARK(BM_MassiveDownloadMemory)->Args({100000, 1})->Args({100000, kSites})->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
