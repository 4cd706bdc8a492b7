// Routing cost of the vault-site registry: GetVaultSiteComponentInChargeOf with 10, 1,000 and 100,000
// registered prefixes (spread over at most 1,000 sites) for URLs of path depth 1, 4 and 16, and the
// cost of a miss (a URL that no prefix covers, walked up to its bare protocol).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "OrbCoreSession/KorOrbPLMAndVaultSiteSessionManager.h"
#include "OrbCoreSession/KorOrbVaultSiteDescriptorDefinition.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentLifeCycle.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "bench/BenchSupport.h"
#include "platform/sysbase0/KorTie.h"

namespace {

// A minimal site: takes charge of the prefixes handed to it at creation.
std::vector<std::string> pendingPrefixes;

// The constructor takes no arguments, so a site gets its prefixes through pendingPrefixes, which
// has to be filled before the site is created. It later reports them in UrlPrefixToRegister.
class BenchSite : public KorBaseUnknown, public bench::IdleSiteOperations {
  KOR_DECLARE_CLASS()
 public:
  // A moved-from vector is valid but its content is unspecified; clearing it makes sure that the
  // next site does not inherit these prefixes.
  BenchSite() : prefixes_(std::move(pendingPrefixes)) { pendingPrefixes.clear(); }
  KorUnicodeString Get_ComponentName() const { return "BenchSite"; }
  HRESULT Get_Property(const KorUnicodeString&, KorUnicodeString&) const { return E_NOTIMPL; }
  HRESULT ReleaseURL(const KorOrbUrl&, KorOrbTransaction*) { return E_NOTIMPL; }
  HRESULT UrlPrefixToRegister(KorListPtrKorOrbUrl& prefixes) {
    for (const std::string& p : prefixes_) prefixes.Append(new KorOrbUrl(KorUnicodeString(p)));
    return S_OK;
  }

 private:
  std::vector<std::string> prefixes_;
};
KOR_IMPLEMENT_CLASS(BenchSite, KorBaseUnknown, KorGuid("b3c4d5e6-0000-4000-8000-000000000b01"),
                    "registry_bench")
KOR_REGISTER_CREATE_FUNCTION(BenchSite)
KOR_REGISTER_TIE(KorIOrbSoftComponent, BenchSite)
KOR_REGISTER_TIE(KorIOrbSoftComponentLifeCycle, BenchSite)
KOR_REGISTER_TIE(KorIOrbVaultUrlLifeCycleManager, BenchSite)

std::string Prefix(int i) {
  // The closing slash ends the site name, so that site1 is not a textual prefix of site10.
  return "bench://site" + std::to_string(i) + "/";
}

// A registry holding `prefixCount` prefixes over at most 1,000 sites.
std::unique_ptr<KorOrbPLMAndVaultSiteSessionManager> MakeRegistry(int prefixCount) {
  auto registry = std::make_unique<KorOrbPLMAndVaultSiteSessionManager>();
  const int sites = prefixCount < 1000 ? prefixCount : 1000;
  // 100,000 prefixes give 1,000 sites of 100 each, site 3 taking numbers 300 to 399; 10 prefixes
  // give 10 sites of one. The division drops a remainder, so counts above 1,000 should be
  // multiples of 1,000, and the count must not be 0.
  const int perSite = prefixCount / sites;
  for (int s = 0; s < sites; ++s) {
    pendingPrefixes.clear();
    // Must come before the registration below, as the site takes its prefixes from this vector
    // when it is constructed.
    for (int k = 0; k < perSite; ++k) pendingPrefixes.push_back(Prefix(s * perSite + k));
    auto* descriptor = new KorOrbVaultSiteDescriptorDefinition(KorUnicodeString("site" + std::to_string(s)));
    descriptor->DeclareComponentImplementingVaultBehavior(KorUnicodeString("BenchSite"));
    int index = 0;
    registry->RegisterVaultSiteDescriptorDefinition(descriptor, index);
  }
  return registry;
}

KorOrbPLMAndVaultSiteSessionManager& Registry(int prefixCount) {
  static std::unique_ptr<KorOrbPLMAndVaultSiteSessionManager> cache[3];
  // Any count other than 10 or 1000 falls into slot 2 and would share whatever registry was built
  // there first. A new size in Arguments needs its own slot.
  int slot = prefixCount == 10 ? 0 : prefixCount == 1000 ? 1 : 2;
  // Kept for the whole process, so hit and miss runs at every depth reuse one registry per size.
  // Nothing guards the slot against concurrent threads.
  if (!cache[slot]) cache[slot] = MakeRegistry(prefixCount);
  return *cache[slot];
}

// A URL of site `i` whose identifier has `depth` path elements (protocol `protocol`).
KorOrbUrl DeepUrl(const std::string& protocol, int i, int depth) {
  std::string text = protocol + "://site" + std::to_string(i) + "/";
  // Starts at 1 because file.bin is itself one element: depth 1 gives site5/file.bin, depth 4 puts
  // level1/level2/level3/ before it.
  for (int d = 1; d < depth; ++d) text += "level" + std::to_string(d) + "/";
  text += "file.bin";
  return KorOrbUrl(KorUnicodeString(text));
}

void BM_RouteHit(benchmark::State& state) {
  const int prefixes = static_cast<int>(state.range(0));
  const int depth = static_cast<int>(state.range(1));
  KorOrbPLMAndVaultSiteSessionManager& registry = Registry(prefixes);
  std::vector<KorOrbUrl> urls;
  // The multiplier scatters the 64 URLs over the prefixes: with 1,000 of them, i = 1 picks 919 and
  // i = 2 picks 838. The remainder stays below the prefix count, so each URL names a registered
  // site.
  for (int i = 0; i < 64; ++i) urls.push_back(DeepUrl("bench", (i * 7919) % prefixes, depth));
  std::size_t n = 0;
  for (auto _ : state) {
    KorIOrbSoftComponent* component = registry.GetVaultSiteComponentInChargeOf(urls[n++ & 63]);
    benchmark::DoNotOptimize(component);
    if (component == nullptr) {
      state.SkipWithError("no site in charge");
      break;
    }
    // The lookup hands over a reference on the component, so it is given back each time, within
    // the measured loop.
    component->Release();
  }
  state.counters["prefixes"] = registry.PrefixCount();
}

void BM_RouteMiss(benchmark::State& state) {
  const int prefixes = static_cast<int>(state.range(0));
  const int depth = static_cast<int>(state.range(1));
  KorOrbPLMAndVaultSiteSessionManager& registry = Registry(prefixes);
  std::vector<KorOrbUrl> urls;
  // Same sites and depths as in BM_RouteHit, but under a protocol that no BenchSite registers, so
  // that the lookup finds nothing.
  for (int i = 0; i < 64; ++i) urls.push_back(DeepUrl("other", (i * 7919) % prefixes, depth));
  std::size_t n = 0;
  for (auto _ : state) {
    KorIOrbSoftComponent* component = registry.GetVaultSiteComponentInChargeOf(urls[n++ & 63]);
    benchmark::DoNotOptimize(component);
    if (component != nullptr) {
      // Even an unwanted hit carries a reference, which has to be released before leaving the
      // loop.
      component->Release();
      state.SkipWithError("unexpected hit");
      break;
    }
  }
}

void Arguments(benchmark::internal::Benchmark* b) {
  for (int prefixes : {10, 1000, 100000}) {
    // Produces nine runs per benchmark; the prefix count arrives as range(0) and the depth as
    // range(1).
    for (int depth : {1, 4, 16}) b->Args({prefixes, depth});
  }
}

BENCHMARK(BM_RouteHit)->Apply(Arguments);
BENCHMARK(BM_RouteMiss)->Apply(Arguments);

}  // namespace

BENCHMARK_MAIN();
