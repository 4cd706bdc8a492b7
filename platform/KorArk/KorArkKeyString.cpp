/*
 * Maps each distinct text to one Entry and hands out its address, which is what makes pointer
 * comparison enough for equality. The constructors, the assignments from text and put() get their
 * entry through Intern, except that a null `utf8` goes straight to the null entry. Intern sends
 * the empty text to that same entry and other texts to the sharded table. HashCompare then works
 * on the stored hash and text, without locking.
 */
#include "platform/KorArk/KorArkKeyString.h"

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

namespace {

using Entry = KorArkKeyString::Entry;

// The table is split into shards, each with its own reader-writer lock, so that threads interning
// different texts rarely wait for each other. It is never destroyed: handles stay valid while static
// objects of other units are destroyed at exit.
class KeyStringTable {
 public:
  const Entry* Intern(const KorUnicodeString& text) {
    unsigned int hash = text.ComputeHashKey();
    // Equal texts have equal hashes and so meet in the same shard: hash 70 goes to shard 70 % 32 =
    // 6.
    Shard& shard = shards_[hash % kShards];
    std::u16string_view key(text.Units());
    {
      // Texts already interned are found under the shared lock, so their readers do not block each
      // other.
      std::shared_lock lock(shard.mutex);
      auto it = shard.entries.find(key);
      if (it != shard.entries.end()) return it->second.get();
    }
    std::unique_lock lock(shard.mutex);
    // The second search is needed because another thread may have added the text between the two
    // locks. Without it, emplace would refuse the duplicate and `result` could point to a freed
    // entry.
    auto it = shard.entries.find(key);
    if (it != shard.entries.end()) return it->second.get();
    auto entry = std::make_unique<Entry>(Entry{text, hash});
    // Taken before the move below empties `entry`.
    const Entry* result = entry.get();
    // The key views the entry's own text, which never moves.
    shard.entries.emplace(std::u16string_view(result->text.Units()), std::move(entry));
    return result;
  }

 private:
  static constexpr unsigned int kShards = 32;
  struct Shard {
    std::shared_mutex mutex;
    std::unordered_map<std::u16string_view, std::unique_ptr<Entry>> entries;
  };
  std::array<Shard, kShards> shards_;
};

KeyStringTable& Table() {
  static KeyStringTable* table = new KeyStringTable();
  return *table;
}

// Kept outside the table, so making a null key string takes no shard lock.
const Entry* NullEntry() {
  static const Entry* entry = new Entry{KorUnicodeString(), KorUnicodeString().ComputeHashKey()};
  return entry;
}

}  // namespace

const KorArkKeyString::Entry* KorArkKeyString::Intern(const KorUnicodeString& text) {
  // Without this the empty text would get a second entry, and its handle would differ from null().
  if (text.IsEmpty()) return NullEntry();
  return Table().Intern(text);
}

KorArkKeyString::KorArkKeyString() : entry_(NullEntry()) {}
KorArkKeyString::KorArkKeyString(const KorUnicodeString& text) : entry_(Intern(text)) {}
KorArkKeyString::KorArkKeyString(const char* utf8)
    : entry_(utf8 == nullptr ? NullEntry() : Intern(KorUnicodeString(utf8))) {}

KorArkKeyString& KorArkKeyString::operator=(const KorUnicodeString& text) {
  entry_ = Intern(text);
  return *this;
}

KorArkKeyString& KorArkKeyString::operator=(const char* utf8) {
  entry_ = utf8 == nullptr ? NullEntry() : Intern(KorUnicodeString(utf8));
  return *this;
}

KorArkKeyString KorArkKeyString::null() {
  return KorArkKeyString(NullEntry());
}

KorArkKeyString KorArkKeyString::put(const KorUnicodeString& text) {
  return KorArkKeyString(Intern(text));
}

int KorArkKeyString::HashCompare(const KorArkKeyString& a, const KorArkKeyString& b) {
  if (a.entry_ == b.entry_) return 0;
  // Compared rather than subtracted, since an unsigned difference would wrap.
  if (a.entry_->hash != b.entry_->hash) return a.entry_->hash < b.entry_->hash ? -1 : 1;
  int c = a.entry_->text.SortCompare(b.entry_->text);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool KorArkKeyString::operator==(const char* utf8) const {
  if (utf8 == nullptr) return length() == 0;
  return entry_->text == KorUnicodeString(utf8);
}
