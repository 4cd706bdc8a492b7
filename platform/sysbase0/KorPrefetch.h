// KorPrefetch: hints that ask the processor to start loading memory into its caches ahead of a read, for
// loops that visit scattered objects (the hardware prefetcher only follows short, regular strides).
// A hint never faults and changes no value: it is worth its instruction when the read comes a few hundred
// cycles later.
//
// GCC deems a function whose only work is prefetching free of effects and may drop calls to it unless it
// is inlined: the helpers are forced inline and small, and a caller that wraps them keeps the wrapper as
// small (check the disassembly of a loop that relies on them).
#pragma once

#include <cstddef>

// The size of a cache line on the processors the library targets (x86-64, AArch64).
inline constexpr std::size_t kKorCacheLineBytes = 64;

// Requests the cache lines of the first and the last byte of [bytes, bytes + count): the whole range when
// it spans at most two lines; the lines between those of a longer range are left to the hardware
// prefetcher, which follows a read in sequence. REQUIRES: the range is one object's (it may be empty).
[[gnu::always_inline]] inline void KorPrefetchBytes(const void* bytes, std::size_t count) noexcept {
  const char* first = static_cast<const char*>(bytes);
  __builtin_prefetch(first);
  __builtin_prefetch(first + count - (count != 0 ? 1 : 0));
}

// Requests every cache line of `value` itself (not what it points to).
template <class T>
[[gnu::always_inline]] inline void KorPrefetchObject(const T& value) noexcept {
  const char* first = reinterpret_cast<const char*>(&value);
  for (std::size_t offset = 0; offset < sizeof(T); offset += kKorCacheLineBytes) __builtin_prefetch(first + offset);
  __builtin_prefetch(first + sizeof(T) - 1);
}
