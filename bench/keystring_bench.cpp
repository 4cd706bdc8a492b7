// Cost of interning key strings (already interned texts, the common case of URL parsing and site
// comparison), from one thread and from several, and of ordering handles.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/KorArk/KorArkKeyString.h"

namespace {

// Measures KorArkKeyString::put for texts it has already seen and for newly built ones, and
// HashCompare on finished handles. Texts supplies 1,024 distinct strings, a power of two, so that
// the loops can wrap their index with a mask instead of a division.
std::vector<KorUnicodeString> Texts(int n) {
  std::vector<KorUnicodeString> texts;
  for (int i = 0; i < n; ++i) texts.emplace_back("server-" + std::to_string(i) + ".example.org");
  return texts;
}

void BM_InternKnownText(benchmark::State& state) {
  static const std::vector<KorUnicodeString> texts = Texts(1024);
  // Interning every text before the loop makes each timed put meet a known text, even on its first
  // pass.
  for (const auto& t : texts) KorArkKeyString::put(t);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(KorArkKeyString::put(texts[i++ & 1023]));
  }
}
BENCHMARK(BM_InternKnownText)->Threads(1)->Threads(4)->Threads(8);

void BM_InternNewText(benchmark::State& state) {
  long n = 0;
  // The thread index in the prefix keeps concurrent threads from interning each other's texts.
  const std::string prefix = "fresh-" + std::to_string(state.thread_index()) + "-";
  for (auto _ : state) {
    benchmark::DoNotOptimize(KorArkKeyString::put(KorUnicodeString(prefix + std::to_string(n++))));
  }
}
BENCHMARK(BM_InternNewText)->Threads(1)->Threads(4);

void BM_HashCompare(benchmark::State& state) {
  static const std::vector<KorUnicodeString> texts = Texts(1024);
  std::vector<KorArkKeyString> keys;
  for (const auto& t : texts) keys.push_back(KorArkKeyString::put(t));
  std::size_t i = 0;
  for (auto _ : state) {
    // The two indexes differ by 6i + 3, which is odd and so never a multiple of 1024: a key is
    // never compared with itself. For i = 0 the pair is 0 and 3, for i = 1 it is 1 and 10.
    benchmark::DoNotOptimize(KorArkKeyString::HashCompare(keys[i & 1023], keys[(i * 7 + 3) & 1023]));
    ++i;
  }
}
BENCHMARK(BM_HashCompare);

}  // namespace

BENCHMARK_MAIN();
