// Costs of the byte-stream utilities: 100,000 sequential writes of 100 bytes to a file stream through
// the buffering wrapper against the same writes straight to the file stream (the counter file_writes
// is the number of writes that reach the file), and reading a 1 GiB memory stream into memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "OrbUtils/KorILockBytes2Adapter.h"
#include "OrbUtils/KorILockBytes2Services.h"
#include "OrbUtils/KorOrbBufferedILockBytes2.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorFileILockBytes2.h"
#include "platform/KorSysTS/KorMemoryILockBytes2.h"

namespace {

constexpr int kWrites = 100000;
constexpr std::uint32_t kWriteSize = 100;

// Counts the writes that pass on to the file stream.
class CountingStream : public KorILockBytes2Adapter {
 public:
  explicit CountingStream(KorILockBytes2* wrapped) : KorILockBytes2Adapter(wrapped) {}
  HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count,
                  std::uint32_t* written) override {
    ++writes;
    return KorILockBytes2Adapter::WriteAt(offset, buffer, count, written);
  }
  long writes = 0;
};

std::string BenchFile() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/bytestream_bench_" + std::to_string(getpid()) + ".bin";
}

// Writes kWrites x kWriteSize bytes at increasing offsets; capacity 0 writes straight to the file.
void SequentialWrites(benchmark::State& state, std::int64_t capacity) {
  std::string path = BenchFile();
  KorArkSR<KorILockBytes2> file;
  if (FAILED(KorCreateFileILockBytes2(KorUnicodeString(path), file.Put()))) {
    state.SkipWithError("no file stream");
    return;
  }
  auto counting = KorArkSR<CountingStream>::Adopt(new CountingStream(file.get()));
  KorArkSR<KorILockBytes2> stream(counting.get());
  if (capacity != 0) KorILockBytes2Services::WrapInBufferedILockBytes2(stream, capacity);
  std::vector<char> chunk(kWriteSize, 'x');
  for (auto _ : state) {
    counting->writes = 0;
    stream->Open(KOR_STGM_WRITE | KOR_STGM_TRUNCATE, 0, 0, nullptr);
    std::uint32_t written = 0;
    for (int i = 0; i < kWrites; ++i)
      stream->WriteAt(std::uint64_t(i) * kWriteSize, chunk.data(), kWriteSize, &written);
    stream->Close(0);
  }
  state.counters["file_writes"] = static_cast<double>(counting->writes);
  state.SetBytesProcessed(state.iterations() * kWrites * kWriteSize);
  unlink(path.c_str());
}

void BM_FileWritesStraight(benchmark::State& state) {
  SequentialWrites(state, 0);
}
BENCHMARK(BM_FileWritesStraight)->Unit(benchmark::kMillisecond);

void BM_FileWritesBuffered(benchmark::State& state) {
  SequentialWrites(state, state.range(0));
}
BENCHMARK(BM_FileWritesBuffered)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_ToMemory1GiB(benchmark::State& state) {
  constexpr std::uint32_t kSize = 1u << 30;
  KorArkSR<KorMemoryILockBytes2> stream =
      KorArkSR<KorMemoryILockBytes2>::Adopt(KorMemoryILockBytes2::Create());
  {
    std::vector<char> bytes(kSize, 'm');
    std::uint32_t written = 0;
    if (FAILED(stream->WriteAt(0, bytes.data(), kSize, &written)) || written != kSize) {
      state.SkipWithError("no 1 GiB memory stream");
      return;
    }
  }
  for (auto _ : state) {
    unsigned char* block = nullptr;
    std::int64_t size = 0;
    if (FAILED(KorILockBytes2Services::ToMemory(stream.get(), &block, &size)) || size != kSize) {
      state.SkipWithError("ToMemory failed");
    }
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kSize));
}
BENCHMARK(BM_ToMemory1GiB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
