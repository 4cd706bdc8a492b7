// KorOrbPrefixTable<T>: the prefix map of the vault-site registry, from URL prefix texts to values,
// looked up in place by a key given as head + tail with its hash already computed.
//
// Keys are hashed with 64-bit FNV-1a over their UTF-16 code units (KorOrbPrefixHashMore from
// kKorOrbPrefixHashSeed), so a caller that walks up the prefixes of one text hashes all of them in one
// pass and builds no string per prefix. The table is open-addressed with linear probing in a power-of-two
// array kept at most half full: a lookup is one probe sequence that compares stored hashes and compares
// texts only on equal hashes. The table also counts its keys per length, so that a caller learns without
// hashing that a text is no key when no key is as long. No locking: one thread at a time.
// Internal to the library: not installed, not exported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::uint64_t kKorOrbPrefixHashSeed = 14695981039346656037ull;

// The hash of a key whose first units hash to `hash`, continued over one more unit / over `units`.
inline std::uint64_t KorOrbPrefixHashUnit(std::uint64_t hash, char16_t unit) {
  return (hash ^ unit) * 1099511628211ull;
}
inline std::uint64_t KorOrbPrefixHashMore(std::uint64_t hash, std::u16string_view units) {
  for (char16_t unit : units) hash = KorOrbPrefixHashUnit(hash, unit);
  return hash;
}

template <class T>
class KorOrbPrefixTable {
 public:
  KorOrbPrefixTable() = default;

  // The value of the key head + tail, whose hash is `hash` (KorOrbPrefixHashMore over head then tail),
  // or null. Valid until the table changes.
  const T* Find(std::u16string_view head, std::u16string_view tail, std::uint64_t hash) const {
    if (count_ == 0) return nullptr;
    for (std::size_t i = Home(hash);; i = Next(i)) {
      const Slot& slot = slots_[i];
      if (!slot.used) return nullptr;
      if (slot.hash == hash && Matches(slot.key, head, tail)) return &slot.value;
    }
  }
  const T* Find(std::u16string_view key) const { return Find(key, {}, HashOf(key)); }

  // Inserts (key, value) when the key is absent and answers true; a present key keeps its value (false).
  bool Insert(std::u16string key, T value) {
    const std::uint64_t hash = HashOf(key);
    if (Find(key, {}, hash) != nullptr) return false;
    if (2 * (count_ + 1) > slots_.size()) Grow();
    std::size_t i = Home(hash);
    while (slots_[i].used) i = Next(i);
    if (key.size() >= lengths_.size()) lengths_.resize(key.size() + 1);
    ++lengths_[key.size()];
    slots_[i] = Slot{hash, true, std::move(key), std::move(value)};
    ++count_;
    return true;
  }

  // Removes the key and answers true; false when it is absent.
  bool Erase(std::u16string_view key) {
    if (count_ == 0) return false;
    const std::uint64_t hash = HashOf(key);
    std::size_t hole = Home(hash);
    for (;; hole = Next(hole)) {
      if (!slots_[hole].used) return false;
      if (slots_[hole].hash == hash && slots_[hole].key == key) break;
    }
    --lengths_[key.size()];
    // Backward shift: pull later entries of the probe run into the hole unless they sit in their home
    // stretch (home cyclically within (hole, j]).
    for (std::size_t j = Next(hole); slots_[j].used; j = Next(j)) {
      const std::size_t home = Home(slots_[j].hash);
      const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (stays) continue;
      slots_[hole] = std::move(slots_[j]);
      hole = j;
    }
    slots_[hole] = Slot{};
    --count_;
    return true;
  }

  std::size_t Size() const { return count_; }
  // True when some key has `length` units.
  bool HoldsKeyOfLength(std::size_t length) const { return length < lengths_.size() && lengths_[length] != 0; }
  void Clear() {
    slots_.clear();
    lengths_.clear();
    count_ = 0;
  }

  static std::uint64_t HashOf(std::u16string_view key) {
    return KorOrbPrefixHashMore(kKorOrbPrefixHashSeed, key);
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    bool used = false;
    std::u16string key;
    T value{};
  };

  static bool Matches(const std::u16string& key, std::u16string_view head, std::u16string_view tail) {
    const std::u16string_view text(key);
    return text.size() == head.size() + tail.size() && text.substr(0, head.size()) == head &&
           text.substr(head.size()) == tail;
  }
  // The home slot: the high bits of the hash times the golden-ratio constant (FNV's low bits depend only
  // on the low bits of the units).
  std::size_t Home(std::uint64_t hash) const {
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  std::size_t Next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    const std::size_t capacity = old.empty() ? 16 : 2 * old.size();
    slots_ = std::vector<Slot>(capacity);
    shift_ = 64;
    for (std::size_t c = capacity; c > 1; c >>= 1) --shift_;
    for (Slot& slot : old) {
      if (!slot.used) continue;
      std::size_t i = Home(slot.hash);
      while (slots_[i].used) i = Next(i);
      slots_[i] = std::move(slot);
    }
  }

  std::vector<Slot> slots_;  // empty, or a power of two of slots
  std::vector<std::uint32_t> lengths_;  // lengths_[n]: the number of keys of n units
  std::size_t count_ = 0;
  int shift_ = 64;  // 64 - log2(slot count)
};
