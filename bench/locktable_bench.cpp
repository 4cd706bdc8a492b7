// Lock tables: writing and reading back "lstorinfo.log" with 1,000 and 100,000 entries of two locks
// each (the write replaces the file whole and flushes it to disk), and lock/unlock throughput in memory
// (the table is not written).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "OrbUtils/KorOrbLocalStorageStreamLocker.h"
#include "OrbUtils/KorOrbUrlUtils.h"

namespace {

// A scratch folder for the process, removed at exit.
const std::string& Folder() {
  // The string is allocated and never deleted, because the exit handler calls Folder() again and
  // must still find it alive.
  static const std::string* const folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "locktable_bench.XXXXXX").string();
    // mkdtemp replaces the X characters inside the buffer it is given, so pattern holds the real
    // folder name from here on.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return new std::string(pattern);
  }();
  return *folder;
}

// Spreads n over the first four bytes, lowest first: 258 becomes 2, 1, 0, 0. The fixed last byte
// keeps the id from being all zero when n is 0.
KorUuid IdOf(unsigned n) {
  unsigned char bytes[16] = {};
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(n >> (8 * i));
  bytes[15] = 1;
  return KorUuid(bytes);
}

KorOrbUrl FileUrl(int i) {
  KorOrbUrl url;
  // The path is just text to build a URL from; no .fd file is created here.
  KorOrbUrlUtils::FromNativeFilePathToUrl(KorUnicodeString(Folder() + "/" + std::to_string(i) + ".fd"), url);
  return url;
}

KorArkSR<KorRuxLSharedLockTable> TableOf(int entries) {
  auto table = KorArkMakeSharable<KorRuxLSharedLockTable>();
  for (int i = 0; i < entries; ++i) {
    // Taken by reference, so that both inserts land in the table's own set and not in a copy.
    KorOrbLocalStorageLockSet& locks = table->entries[FileUrl(i)];
    locks.Insert(KorOrbLocalStorageLockId(IdOf(1), IdOf(i)));
    locks.Insert(KorOrbLocalStorageLockId(IdOf(2), IdOf(i)));
  }
  return table;
}

KorUnicodeString FileOf(int entries) {
  return KorUnicodeString(Folder() + "/lstorinfo-" + std::to_string(entries) + ".log");
}

void BM_WriteTable(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  KorOrbLocalStorageStreamLocker engine{KorOrbLocalStorageStreamLocker::Switches()};
  // Built ahead of the loop, so the timing covers writing and not filling the table.
  auto table = TableOf(entries);
  const KorUnicodeString file = FileOf(entries);
  for (auto _ : state) {
    if (FAILED(engine.WriteLockTable(file, table.get(), 1))) state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(state.iterations() * entries);
  // Each iteration writes the same table to the same path, so the size of the last file stands for
  // all of them.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(file.ConvertToChar())));
}
BENCHMARK(BM_WriteTable)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadTable(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  KorOrbLocalStorageStreamLocker engine{KorOrbLocalStorageStreamLocker::Switches()};
  const KorUnicodeString file = FileOf(entries);
  // Puts the file in place for the loop. A file with too few or too many entries shows up in the
  // size check after each read.
  engine.WriteLockTable(file, TableOf(entries).get(), 1);
  for (auto _ : state) {
    // A fresh table per iteration means that the entry count checked below comes from this read
    // alone. Creating and destroying it is part of the time.
    auto table = KorArkMakeSharable<KorRuxLSharedLockTable>();
    if (FAILED(engine.ReadLockTable(file, table.get())) || table->entries.Size() != entries) {
      state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(table.get());
  }
  state.SetItemsProcessed(state.iterations() * entries);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(file.ConvertToChar())));
}
BENCHMARK(BM_ReadTable)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One lock and one unlock of a file held by another lock too (so the unlock deletes nothing), over a
// table of `range` files.
void BM_LockUnlock(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  KorOrbLocalStorageStreamLocker engine{KorOrbLocalStorageStreamLocker::Switches()};
  engine.OpenLockFolder(KorUnicodeString(Folder()));
  std::vector<KorOrbUrl> urls;
  for (int i = 0; i < files; ++i) {
    urls.push_back(FileUrl(i));
    // This first lock stays for the whole run. The loop adds a second one under other ids and
    // removes it again, so each successful iteration leaves the table as it found it.
    engine.LockLocalFile(urls.back(), IdOf(1), IdOf(7));
  }
  KorArkSR<KorError> error;
  int i = 0;
  for (auto _ : state) {
    const KorOrbUrl& url = urls[static_cast<std::size_t>(i++ % files)];
    // The unlock runs only if the lock answered S_OK, since || stops at the first failure.
    // Comparing with S_OK also rejects other success codes, which FAILED would let through.
    if (engine.LockLocalFile(url, IdOf(2), IdOf(8)) != S_OK || engine.UnlockLocalFile(url, IdOf(2), IdOf(8), error) != S_OK) {
      state.SkipWithError("lock or unlock failed");
    }
  }
  // Each iteration counts as two items, one lock and one unlock.
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_LockUnlock)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
