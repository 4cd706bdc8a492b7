// Helpers shared by the fuzz targets.
//   KOR_FUZZ_CHECK(cond)   a broken promise: prints the condition and its place, then aborts, so that
//                          libFuzzer keeps the input as a crash.
//   KorFuzzLargestAllocation   watches the heap while armed and answers the largest single block asked
//                          for (through the sanitizer's allocation hooks, so every allocator path counts).
#pragma once

#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#define KOR_FUZZ_CHECK(cond)                                                               \
  do {                                                                                     \
    if (!(cond)) {                                                                         \
      std::fprintf(stderr, "fuzz check failed: %s at %s:%d\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

namespace kor_fuzz {

inline bool& Armed() {
  static bool armed = false;
  return armed;
}
inline std::size_t& Largest() {
  static std::size_t largest = 0;
  return largest;
}
inline void OnMalloc(const volatile void*, std::size_t size) {
  if (Armed() && size > Largest()) Largest() = size;
}
inline void OnFree(const volatile void*) {}

// Installs the hooks once per process.
inline void InstallAllocationHooks() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  (void)installed;
}

}  // namespace kor_fuzz

// While alive, records the largest allocation made by this thread's code (the targets are single
// threaded).
class KorFuzzLargestAllocation {
 public:
  KorFuzzLargestAllocation() {
    kor_fuzz::InstallAllocationHooks();
    kor_fuzz::Largest() = 0;
    kor_fuzz::Armed() = true;
  }
  ~KorFuzzLargestAllocation() { kor_fuzz::Armed() = false; }
  KorFuzzLargestAllocation(const KorFuzzLargestAllocation&) = delete;
  KorFuzzLargestAllocation& operator=(const KorFuzzLargestAllocation&) = delete;

  std::size_t Largest() const { return kor_fuzz::Largest(); }
};
