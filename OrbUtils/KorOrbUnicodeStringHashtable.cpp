/*
 * Stores string and object values in two maps that share one key space. Each put looks in the
 * other map before inserting, which is what keeps a key out of both. Object references are held by
 * smart pointers, so erasing or clearing entries releases them without further code.
 */
#include "OrbUtils/KorOrbUnicodeStringHashtable.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

KorOrbUnicodeStringHashtable::KorOrbUnicodeStringHashtable(int size) {
  // The test precedes the cast because a negative int would turn into a huge size_t, which reserve
  // cannot satisfy.
  if (size > 0) strings_.reserve(static_cast<std::size_t>(size));
}

KorOrbUnicodeStringHashtable::KorOrbUnicodeStringHashtable(const KorUnicodeString& /*name*/, int size)
    : KorOrbUnicodeStringHashtable(size) {}

HRESULT KorOrbUnicodeStringHashtable::PutString(const KorUnicodeString& key, const KorUnicodeString& value) {
  if (objects_.count(key) != 0) return S_FALSE;
  // try_emplace leaves an existing entry alone: after "a"="1", putting "a"="2" answers S_FALSE and
  // GetString still gives "1".
  return strings_.try_emplace(key, value).second ? S_OK : S_FALSE;
}

HRESULT KorOrbUnicodeStringHashtable::GetString(const KorUnicodeString& key, KorUnicodeString& value) const {
  auto it = strings_.find(key);
  if (it == strings_.end()) {
    value.Clear();
    return S_FALSE;
  }
  value = it->second;
  return S_OK;
}

HRESULT KorOrbUnicodeStringHashtable::PutIUnknown(const KorUnicodeString& key, KorBaseUnknown* object) {
  if (strings_.count(key) != 0) return S_FALSE;
  if (objects_.count(key) != 0) return S_FALSE;
  objects_.emplace(key, KorArkSR<KorBaseUnknown>(object));
  return S_OK;
}

HRESULT KorOrbUnicodeStringHashtable::GetIUnknown(const KorUnicodeString& key,
                                                  KorBaseUnknown*& object) const {
  auto it = objects_.find(key);
  if (it == objects_.end()) {
    object = nullptr;
    return S_FALSE;
  }
  object = it->second.get();
  // get() only lends the pointer; the added reference keeps the object alive for the caller if the
  // entry is removed later. A stored null also answers S_OK, so callers must test the pointer as
  // well.
  if (object != nullptr) object->AddRef();
  return S_OK;
}

unsigned char KorOrbUnicodeStringHashtable::ContainsKey(const KorUnicodeString& key) const {
  return (strings_.count(key) != 0 || objects_.count(key) != 0) ? 1 : 0;
}

HRESULT KorOrbUnicodeStringHashtable::RemoveKey(const KorUnicodeString& key) {
  // Stopping after the string map is enough, since the puts never let a key into both.
  if (strings_.erase(key) != 0) return S_OK;
  return objects_.erase(key) != 0 ? S_OK : S_FALSE;
}

void KorOrbUnicodeStringHashtable::Keys(KorListValKorUnicodeString& out) const {
  out.RemoveAll();
  for (const auto& entry : objects_) out.Append(entry.first);
  for (const auto& entry : strings_) out.Append(entry.first);
}

void KorOrbUnicodeStringHashtable::Clear() {
  strings_.clear();
  objects_.clear();
}

void KorOrbUnicodeStringHashtable::DumpEntries() const {
  for (const auto& entry : objects_) {
    // PRIxPTR fits the width of uintptr_t, where a plain %x could cut a 64-bit address. A stored
    // null prints as 0x0.
    std::printf("Entry: %s:0x%" PRIxPTR "\n", entry.first.ConvertToChar().c_str(),
                reinterpret_cast<std::uintptr_t>(entry.second.get()));
  }
  for (const auto& entry : strings_) {
    std::printf("Entry: %s:%s\n", entry.first.ConvertToChar().c_str(), entry.second.ConvertToChar().c_str());
  }
}
