// Throughput of the stream copies (CopyILB2ToILB2 between two byte streams, CopyUrlToUrl between two URLs
// of an in-memory vault site) next to a plain memcpy of the same number of bytes, for 1 MiB, 64 MiB and
// 1 GiB; and the peak memory a copy needs whatever the stream size (it holds one buffer of at most
// 300000 bytes).
//
// Counters: bytes_per_second for every copy; peak_rss_growth_KiB for the copy from a generated source to
// a discarding target (neither holds the bytes, so any growth is the copy's own memory). That benchmark
// runs first, so that the process's peak is not yet raised by the in-memory streams of the others; a copy
// through a buffer of the whole stream follows for comparison (its growth is the stream's size).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "OrbCoreSession/KorOrbPLMAndVaultSiteSessionManager.h"
#include "OrbCoreSession/KorOrbUrlAndStreamSessionManager.h"
#include "OrbCoreSession/KorOrbVaultSiteDescriptorDefinition.h"
#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentLifeCycle.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "bench/BenchSupport.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/KorSysTS/KorMemoryILockBytes2.h"
#include "platform/sysbase0/KorTie.h"

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kGiB = 1024 * kMiB;

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

// A byte stream of a fixed size whose bytes are made on each read and whose writes are dropped: it holds
// no bytes of its own.
class GeneratedStream final : public KorILockBytes2 {
 public:
  explicit GeneratedStream(std::uint64_t size) : size_(size) {}

  HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
  unsigned long AddRef() override { return ++refs_; }
  unsigned long Release() override {
    const unsigned long left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count, std::uint32_t* read) override {
    const std::uint64_t available = offset < size_ ? size_ - offset : 0;
    const std::uint32_t n = static_cast<std::uint32_t>(available < count ? available : count);
    std::memset(buffer, static_cast<int>(offset & 0xFF), n);
    if (read) *read = n;
    return S_OK;
  }
  HRESULT WriteAt(std::uint64_t, const void*, std::uint32_t count, std::uint32_t* written) override {
    if (written) *written = count;
    return S_OK;
  }
  HRESULT Flush() override { return S_OK; }
  HRESULT SetSize(std::uint64_t) override { return S_OK; }
  HRESULT LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return S_OK; }
  HRESULT UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return S_OK; }
  HRESULT Stat(STATSTG* stat, std::uint32_t) override {
    *stat = STATSTG{};
    stat->cbSize = size_;
    return S_OK;
  }
  HRESULT Open(std::uint32_t, std::uint32_t, std::int64_t, std::int64_t*) override { return S_OK; }
  HRESULT Close(std::uint32_t) override { return S_OK; }
  HRESULT Purge() override { return S_OK; }

 private:
  ~GeneratedStream() override = default;
  std::uint64_t size_;
  std::atomic<unsigned long> refs_{1};
};

KorArkSR<KorILockBytes2> MemoryStream(std::int64_t size) {
  KorILockBytes2* raw = nullptr;
  const std::string bytes(static_cast<std::size_t>(size), 'b');
  KorCreateMemoryILockBytes2(bytes.data(), bytes.size(), &raw);
  return KorArkSR<KorILockBytes2>::Adopt(raw);
}

// A vault site of in-memory streams under "benchmem://site/", found by class name like any other site.
class BenchMemoryVaultSite : public KorBaseUnknown,
                             public bench::IdleSiteOperations,
                             public bench::IdleAccessOperations {
  KOR_DECLARE_CLASS()

 public:
  static std::map<std::string, KorArkSR<KorILockBytes2>>& Streams() {
    static std::map<std::string, KorArkSR<KorILockBytes2>> streams;
    return streams;
  }

  KorUnicodeString Get_ComponentName() const { return KorUnicodeString("BenchMemoryVaultSite"); }
  HRESULT Get_Property(const KorUnicodeString&, KorUnicodeString&) const { return S_FALSE; }
  HRESULT ReleaseURL(const KorOrbUrl&, KorOrbTransaction*) { return S_OK; }
  HRESULT UrlPrefixToRegister(KorListPtrKorOrbUrl& prefixes) {
    prefixes.Append(new KorOrbUrl(KorUnicodeString("benchmem://site/")));
    return S_OK;
  }
  HRESULT OpenConnection(const KorOrbUrl& url, KorOrbURLConnection& connection, KorOrbTransaction*) {
    auto found = Streams().find(url.ToUnicodeString().ConvertToChar());
    if (found == Streams().end()) return E_FAIL;
    return connection.InitWith(url, found->second.get());
  }
  HRESULT CreateCopy(KorIOrbMassiveCopy*& copier, KorOrbTransaction*) const {
    copier = nullptr;
    return E_NOTIMPL;
  }
};

KOR_IMPLEMENT_CLASS(BenchMemoryVaultSite, KorBaseUnknown, KorGuid("b3ac0c0e-0b1e-4c0e-9a5e-c0b1e5c0b1e5"),
                    "copy_bench")
KOR_REGISTER_TIE(KorIOrbSoftComponent, BenchMemoryVaultSite)
KOR_REGISTER_TIE(KorIOrbSoftComponentLifeCycle, BenchMemoryVaultSite)
KOR_REGISTER_TIE(KorIOrbVaultUrlLifeCycleManager, BenchMemoryVaultSite)
KOR_REGISTER_TIE(KorIOrbVaultAccess, BenchMemoryVaultSite)
KOR_REGISTER_CREATE_FUNCTION(BenchMemoryVaultSite)

void RegisterBenchSite() {
  static const bool registered = [] {
    auto* descriptor = new KorOrbVaultSiteDescriptorDefinition(KorUnicodeString("BenchMemory"));
    descriptor->DeclareComponentImplementingVaultBehavior(KorUnicodeString("BenchMemoryVaultSite"));
    int index = 0;
    return SUCCEEDED(
        KorOrbPLMAndVaultSiteSessionManager::GetSessionManager()->RegisterVaultSiteDescriptorDefinition(
            descriptor, index));
  }();
  if (!registered) std::abort();
}

KorOrbUrlAndStreamSessionManager& Sm() {
  return KorOrbUrlAndStreamSessionManager::GetSessionManagerRef();
}

void BM_CopyHoldsOneBuffer(benchmark::State& state) {
  const std::int64_t size = state.range(0);
  KorArkSR<KorILockBytes2> source = KorArkSR<KorILockBytes2>::Adopt(new GeneratedStream(size));
  KorArkSR<KorILockBytes2> target = KorArkSR<KorILockBytes2>::Adopt(new GeneratedStream(0));
  const long before = PeakRssKiB();
  for (auto _ : state) {
    if (FAILED(Sm().CopyILB2ToILB2(source.get(), target.get(), 0))) state.SkipWithError("copy failed");
  }
  state.counters["peak_rss_growth_KiB"] = static_cast<double>(PeakRssKiB() - before);
  state.SetBytesProcessed(state.iterations() * size);
}

// For comparison: the same copy through one buffer of the whole stream, as a copy that does not chunk
// would need. Shows that the peak counter sees such memory.
void BM_WholeStreamBufferForComparison(benchmark::State& state) {
  const std::int64_t size = state.range(0);
  KorArkSR<KorILockBytes2> source = KorArkSR<KorILockBytes2>::Adopt(new GeneratedStream(size));
  KorArkSR<KorILockBytes2> target = KorArkSR<KorILockBytes2>::Adopt(new GeneratedStream(0));
  const long before = PeakRssKiB();
  for (auto _ : state) {
    std::vector<char> whole(static_cast<std::size_t>(size));
    for (std::int64_t offset = 0; offset < size; offset += kMiB) {
      source->ReadAt(static_cast<std::uint64_t>(offset), whole.data() + offset,
                     static_cast<std::uint32_t>(kMiB), nullptr);
    }
    target->WriteAt(0, whole.data(), static_cast<std::uint32_t>(size), nullptr);
    benchmark::DoNotOptimize(whole.data());
  }
  state.counters["peak_rss_growth_KiB"] = static_cast<double>(PeakRssKiB() - before);
  state.SetBytesProcessed(state.iterations() * size);
}

void BM_Memcpy(benchmark::State& state) {
  const std::int64_t size = state.range(0);
  std::vector<char> source(static_cast<std::size_t>(size), 'b');
  std::vector<char> target(static_cast<std::size_t>(size), 0);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * size);
}

void BM_CopyILB2ToILB2(benchmark::State& state) {
  const std::int64_t size = state.range(0);
  KorArkSR<KorILockBytes2> source = MemoryStream(size);
  KorArkSR<KorILockBytes2> target = MemoryStream(size);  // room for the bytes from the start
  for (auto _ : state) {
    if (FAILED(Sm().CopyILB2ToILB2(source.get(), target.get(), 0))) state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(state.iterations() * size);
}

void BM_CopyUrlToUrl(benchmark::State& state) {
  const std::int64_t size = state.range(0);
  RegisterBenchSite();
  BenchMemoryVaultSite::Streams()["benchmem://site/source"] = MemoryStream(size);
  BenchMemoryVaultSite::Streams()["benchmem://site/target"] = MemoryStream(size);
  const KorOrbUrl source(KorUnicodeString("benchmem://site/source"));
  const KorOrbUrl target(KorUnicodeString("benchmem://site/target"));
  for (auto _ : state) {
    if (FAILED(Sm().CopyUrlToUrl(source, target, nullptr, 1))) state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(state.iterations() * size);
  BenchMemoryVaultSite::Streams().clear();
}

// 1 GiB takes about a second per copy: a fixed, small count of iterations.
void Sizes(benchmark::internal::Benchmark* bench) {
  bench->Arg(kMiB)->Arg(64 * kMiB)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_CopyHoldsOneBuffer)->Arg(kMiB)->Arg(64 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyHoldsOneBuffer)->Arg(kGiB)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeStreamBufferForComparison)->Arg(64 * kMiB)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Apply(Sizes);
BENCHMARK(BM_Memcpy)->Arg(kGiB)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyILB2ToILB2)->Apply(Sizes);
BENCHMARK(BM_CopyILB2ToILB2)->Arg(kGiB)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyUrlToUrl)->Apply(Sizes);
BENCHMARK(BM_CopyUrlToUrl)->Arg(kGiB)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
