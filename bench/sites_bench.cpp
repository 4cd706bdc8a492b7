// Costs of the local-file vault sites measured in process: one native file copy and one streamed MD5
// digest of 64 MiB, and massive copies of 1,000 files of 4 KiB on 1 and on the default number of
// worker threads, into fresh targets. Data lives in a fresh folder under TMPDIR (else /tmp), removed at the
// end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbUrl.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "platform/KorArk/KorArkArray.h"
#include "sites/KorOrbFileMassiveCopier.h"
#include "sites/KorOrbNativeFile.h"

namespace {

std::string& Folder() {
  static std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sites_bench.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return folder;
}

void WriteFile(const std::string& path, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::ofstream(path, std::ios::binary) << bytes;
}

KorOrbUrl UrlOf(const std::string& path) {
  KorOrbUrl url;
  KorOrbUrlUtils::FromNativeFilePathToUrl(KorUnicodeString(path), url);
  return url;
}

void BM_NativeCopy64MiB(benchmark::State& state) {
  const std::string source = Folder() + "/big.bin", target = Folder() + "/big.copy";
  WriteFile(source, 64u << 20);
  for (auto _ : state) {
    state.PauseTiming();  // a fresh target each time: replacing a file's content costs more on some file
                          // systems
    std::filesystem::remove(target);
    state.ResumeTiming();
    std::uint64_t bytes = 0;
    if (FAILED(kor_vault_sites::CopyNativeFile(source, target, {}, bytes)))
      state.SkipWithError("copy failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (64 << 20));
}
BENCHMARK(BM_NativeCopy64MiB)->Unit(benchmark::kMillisecond);

void BM_FileMD5_64MiB(benchmark::State& state) {
  const std::string source = Folder() + "/big.bin";
  WriteFile(source, 64u << 20);
  for (auto _ : state) {
    KorMD5 digest;
    if (FAILED(kor_vault_sites::NativeFileMD5(source, false, digest))) state.SkipWithError("digest failed");
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (64 << 20));
}
BENCHMARK(BM_FileMD5_64MiB)->Unit(benchmark::kMillisecond);

// 1,000 files of 4 KiB in 10 folders; the argument is the worker count (0: the default).
void BM_MassiveCopy1000Small(benchmark::State& state) {
  KorArkArray<KorOrbUrl> sources, targets;
  for (int i = 0; i < 1000; ++i) {
    const std::string folder = Folder() + "/small/d" + std::to_string(i % 10);
    std::filesystem::create_directories(folder);
    const std::string name = folder + "/f" + std::to_string(i);
    WriteFile(name, 4096);
    sources.Append(UrlOf(name));
    targets.Append(UrlOf(Folder() + "/copy/d" + std::to_string(i % 10) + "/f" + std::to_string(i)));
  }
  kor_vault_sites::FileCopySettings settings;
  settings.threads = state.range(0) == 0 ? kor_vault_sites::DefaultCopyThreads() : state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(Folder() + "/copy");
    state.ResumeTiming();
    const auto codes = kor_vault_sites::CopyFileBatch(sources, targets, settings, false);
    if (FAILED(kor_vault_sites::BatchResult(codes))) state.SkipWithError("copy failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_MassiveCopy1000Small)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
  return 0;
}
