// URL value type: parsing, text form, hash, order, equality and the search-part table, on typical
// URLs of about 40, 100 and 190 characters (the argument is the URL's index in kTexts).
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "OrbUtils/KorOrbUrl.h"

namespace {

const char* const kTexts[] = {
    // 40 characters
    "pel://site1/projects/alpha/part.dat?v=12",
    // 100 characters
    "file:///home/user/.local/share/KorOrbSystem/storage/0f3a9c2e/assembly-main/frame.part?rev=12&mode=r",
    // 190 characters
    ("pel://plm-server-01.example.org/vault/projects/2026/aircraft-wing/structures/ribs/rib-017/"
     "rib-017-machined.CATPart?version=34&lock=none&ctx=design-review&user=jdoe&session=a1b2c3d4&mode=r"),
};

KorUnicodeString Text(const benchmark::State& state) {
  return KorUnicodeString(kTexts[state.range(0)]);
}

void SetLabel(benchmark::State& state, const KorUnicodeString& text) {
  state.SetLabel(std::to_string(text.GetLengthInChar()) + " chars");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.GetLengthInChar());
}

void BM_Parse(benchmark::State& state) {
  const KorUnicodeString text = Text(state);
  for (auto _ : state) {
    KorOrbUrl url(text);
    benchmark::DoNotOptimize(url);
  }
  SetLabel(state, text);
}

void BM_ToUnicodeString(benchmark::State& state) {
  const KorUnicodeString text = Text(state);
  const KorOrbUrl url(text);
  for (auto _ : state) {
    KorUnicodeString out = url.ToUnicodeString();
    benchmark::DoNotOptimize(out);
  }
  SetLabel(state, text);
}

void BM_Hash(benchmark::State& state) {
  const KorUnicodeString text = Text(state);
  const KorOrbUrl url(text);
  for (auto _ : state) benchmark::DoNotOptimize(url.Hash());
  SetLabel(state, text);
}

// The anchor of BM_Hash: std::hash of the same text held as UTF-16, as a std::u16string.
void BM_StdHashOfText(benchmark::State& state) {
  const KorUnicodeString text = Text(state);
  const std::u16string units = text.Units();
  for (auto _ : state) benchmark::DoNotOptimize(std::hash<std::u16string>()(units));
  SetLabel(state, text);
}

// Two URLs that differ only in the last character of the identifier: the order has to read it all.
void BM_Compare(benchmark::State& state) {
  const KorUnicodeString text = Text(state);
  const KorOrbUrl a(text);
  const KorOrbUrl b(a.GetProtocolKeyString(), a.GetSiteKeyString(), a.GetIdentifier() + KorUnicodeString("x"),
                    a.GetSearchPart());
  const KorOrbUrl c(a);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.Compare(b));
    benchmark::DoNotOptimize(a.Compare(c));
  }
  SetLabel(state, text);
}

// Equal URLs held in different strings: every field is compared.
void BM_Equal(benchmark::State& state) {
  const KorUnicodeString text = Text(state);
  const KorOrbUrl a(text);
  const KorOrbUrl b{KorUnicodeString(kTexts[state.range(0)])};
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
  SetLabel(state, text);
}

void BM_SearchPartAsHashtable(benchmark::State& state) {
  const KorUnicodeString text = Text(state);
  const KorOrbUrl url(text);
  for (auto _ : state) {
    KorOrbUnicodeStringHashtable table;
    url.GetSearchPartAsHashtable(table);
    benchmark::DoNotOptimize(table);
  }
  SetLabel(state, text);
}

BENCHMARK(BM_Parse)->DenseRange(0, 2);
BENCHMARK(BM_ToUnicodeString)->DenseRange(0, 2);
BENCHMARK(BM_Hash)->DenseRange(0, 2);
BENCHMARK(BM_StdHashOfText)->DenseRange(0, 2);
BENCHMARK(BM_Compare)->DenseRange(0, 2);
BENCHMARK(BM_Equal)->DenseRange(0, 2);
BENCHMARK(BM_SearchPartAsHashtable)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
