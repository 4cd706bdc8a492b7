// The URL hash maps against std::unordered_map with the same keys, the same hash (the key's stored hash)
// and the same equality: Put, Get of present and absent keys, and a full iteration, for 1,000 and
// 1,000,000 keys. Both maps start from their default size and grow as entries arrive.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "OrbUtils/KorOrbUrlToVoidPtrHashMap.h"

namespace {

// Loads one key sequence into two kinds of map and times the same work on each, so paired figures
// can be compared. Keys and AbsentKeys build their vectors on first use and lend them by
// reference; FilledKor and FilledStd turn the first of these into a map. The Put benchmarks time
// that filling, while the Get and Iterate ones fill a map ahead of their timing loop and then just
// read it. KeyHash passes on the key's own HashFunc, so the standard map does not hash the text in
// its own way.
struct KeyHash {
  std::size_t operator()(const KorOrbUrlKey& k) const noexcept { return k.HashFunc(); }
};
using StdMap = std::unordered_map<KorOrbUrlKey, void*, KeyHash>;

// URLs shaped like the library's: a few protocols and sites, nested identifiers, some search parts.
std::vector<KorOrbUrlKey> MakeKeys(int n, int salt) {
  static const char* const protocols[] = {"pel", "file", "PW", "cache"};
  std::vector<KorOrbUrlKey> keys;
  keys.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::string text = std::string(protocols[i % 4]) + "://site" + std::to_string(i % 13) + "/vault/dir" +
                       std::to_string(i % 997) + "/object-" + std::to_string(salt) + "-" + std::to_string(i);
    if (i % 5 == 0) text += "?rev=" + std::to_string(i % 7);
    keys.emplace_back(KorOrbUrl(KorUnicodeString(text)));
  }
  return keys;
}

const std::vector<KorOrbUrlKey>& Keys(int n) {
  // The first call builds both sizes, whichever one it asks for. An n other than 1000 gets the
  // million keys, so a new benchmark size needs a vector of its own here and in AbsentKeys.
  static std::vector<KorOrbUrlKey> small = MakeKeys(1000, 0), large = MakeKeys(1000000, 0);
  return n == 1000 ? small : large;
}
const std::vector<KorOrbUrlKey>& AbsentKeys(int n) {
  // Salt 1 yields object-1-i where Keys has object-0-i: same shape and length, yet no text in
  // common, so each lookup misses.
  static std::vector<KorOrbUrlKey> small = MakeKeys(1000, 1), large = MakeKeys(1000000, 1);
  return n == 1000 ? small : large;
}
void* Value(std::size_t i) {
  // The pointer is a number in disguise and must not be dereferenced. Adding 1 keeps index 0 from
  // becoming null, which BM_Std_Get uses for a key that was not found.
  return reinterpret_cast<void*>(i + 1);
}

KorOrbUrlToVoidPtrHashMap FilledKor(int n) {
  KorOrbUrlToVoidPtrHashMap map;
  const auto& keys = Keys(n);
  for (std::size_t i = 0; i < keys.size(); ++i) map.Put(keys[i], Value(i));
  return map;
}
StdMap FilledStd(int n) {
  StdMap map;
  const auto& keys = Keys(n);
  for (std::size_t i = 0; i < keys.size(); ++i) map.emplace(keys[i], Value(i));
  return map;
}

void BM_Kor_Put(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // The map lives for one iteration, so its growth from the default size and its destruction are
    // both part of the measured time.
    KorOrbUrlToVoidPtrHashMap map = FilledKor(n);
    benchmark::DoNotOptimize(map.GetLength());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void BM_Std_Put(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    StdMap map = FilledStd(n);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

template <bool Present>
void BM_Kor_Get(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const KorOrbUrlToVoidPtrHashMap map = FilledKor(n);
  const auto& keys = Present ? Keys(n) : AbsentKeys(n);
  for (auto _ : state) {
    for (const KorOrbUrlKey& k : keys) {
      void* v = nullptr;
      benchmark::DoNotOptimize(map.Get(k, v));
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
template <bool Present>
void BM_Std_Get(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const StdMap map = FilledStd(n);
  const auto& keys = Present ? Keys(n) : AbsentKeys(n);
  for (auto _ : state) {
    for (const KorOrbUrlKey& k : keys) {
      auto it = map.find(k);
      // Reading the value on a hit matches Get, which hands it out through v; end() has no element
      // to read.
      void* v = it == map.end() ? nullptr : it->second;
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Kor_Iterate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const KorOrbUrlToVoidPtrHashMap map = FilledKor(n);
  for (auto _ : state) {
    std::size_t sum = 0;
    // Adding up value and key hash makes the walk touch both halves of each entry, and the sum
    // gives the optimizer a result it has to keep.
    for (auto it = map.cBegin(); !it.IsEnd(); it.Next())
      sum += reinterpret_cast<std::size_t>(it.GetVal()) + it.GetKey().HashFunc();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void BM_Std_Iterate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const StdMap map = FilledStd(n);
  for (auto _ : state) {
    std::size_t sum = 0;
    for (const auto& [key, val] : map) sum += reinterpret_cast<std::size_t>(val) + key.HashFunc();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

#define KOR_HASHMAP_BENCH(fn) BENCHMARK(fn)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond)
KOR_HASHMAP_BENCH(BM_Kor_Put);
KOR_HASHMAP_BENCH(BM_Std_Put);
KOR_HASHMAP_BENCH(BM_Kor_Get<true>);
KOR_HASHMAP_BENCH(BM_Std_Get<true>);
KOR_HASHMAP_BENCH(BM_Kor_Get<false>);
KOR_HASHMAP_BENCH(BM_Std_Get<false>);
KOR_HASHMAP_BENCH(BM_Kor_Iterate);
KOR_HASHMAP_BENCH(BM_Std_Iterate);

}  // namespace

BENCHMARK_MAIN();
