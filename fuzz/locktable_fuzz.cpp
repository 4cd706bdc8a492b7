// Fuzzes the reading of lock table files ("lstorinfo.log") from arbitrary bytes.
//
// The input is written as the lock table file of a scratch folder (which holds no ".fd" file, so a
// version 1 table resolves no entry) and read into a table. Checked: the read never allocates from a
// count it read (no block beyond what the file's size and the file buffer explain); a table holds no
// more entries than the file could encode (16 bytes at least per entry after the 8-byte header); a
// successful read of a version 2 file writes back and reads again to the same entries and locks, in
// the same order, and writing that table again gives the same bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "OrbUtils/KorOrbLocalStorageStreamLocker.h"
#include "fuzz/FuzzCheck.h"

namespace {

// A scratch folder of this process, removed at exit (the text is never destroyed, so the exit handler
// may still use it).
const std::string& Folder() {
  static const std::string* const folder = [] {
    char pattern[] = "/tmp/locktable_fuzz.XXXXXX";
    KOR_FUZZ_CHECK(::mkdtemp(pattern) != nullptr);
    std::atexit([] {
      for (const char* name : {"/lstorinfo.log", "/copy.log"}) ::unlink((Folder() + name).c_str());
      ::rmdir(Folder().c_str());
    });
    return new std::string(pattern);
  }();
  return *folder;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  KOR_FUZZ_CHECK(f != nullptr);
  KOR_FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
  KOR_FUZZ_CHECK(std::fclose(f) == 0);
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

bool SameEntries(const KorRuxLSharedLockTable& a, const KorRuxLSharedLockTable& b) {
  if (a.entries.Size() != b.entries.Size()) return false;
  auto ib = b.entries.begin();
  for (auto ia = a.entries.begin(); ia != a.entries.end(); ++ia, ++ib) {
    if (!(ia->first == ib->first) || !(ia->second == ib->second)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static KorOrbLocalStorageStreamLocker engine{KorOrbLocalStorageStreamLocker::Switches()};
  const std::string file = Folder() + "/lstorinfo.log";
  WriteFile(file, data, size);
  auto table = KorArkMakeSharable<KorRuxLSharedLockTable>();
  HRESULT hr;
  {
    KorFuzzLargestAllocation watch;
    hr = engine.ReadLockTable(KorUnicodeString(file), table.get());
    KOR_FUZZ_CHECK(watch.Largest() <= 4 * size + 65536 + 4096);
  }
  KOR_FUZZ_CHECK(static_cast<std::size_t>(table->entries.Size()) <= (size < 8 ? 0 : (size - 8) / 16));
  KOR_FUZZ_CHECK(table->modified == 0);
  if (FAILED(hr) || table->entries.IsEmpty()) return 0;

  const std::string copy = Folder() + "/copy.log";
  KOR_FUZZ_CHECK(engine.WriteLockTable(KorUnicodeString(copy), table.get(), 1) == S_OK);
  auto back = KorArkMakeSharable<KorRuxLSharedLockTable>();
  KOR_FUZZ_CHECK(engine.ReadLockTable(KorUnicodeString(copy), back.get()) == S_OK);
  KOR_FUZZ_CHECK(SameEntries(*table, *back));
  const std::string written = ReadFile(copy);
  KOR_FUZZ_CHECK(engine.WriteLockTable(KorUnicodeString(copy), back.get(), 1) == S_OK);
  KOR_FUZZ_CHECK(ReadFile(copy) == written);
  return 0;
}
