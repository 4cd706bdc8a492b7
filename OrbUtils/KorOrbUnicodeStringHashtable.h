// KorOrbUnicodeStringHashtable: the property table. Named entries whose keys are strings and whose
// values are either strings or reference-counted objects (KorBaseUnknown).
//
// A key is in at most one of the two maps: the put operations refuse a key already present in either.
// The table holds its own reference on every stored object: storing or copying an entry adds one,
// removing an entry, clearing the table or destroying it releases it. Keys compare by the string's
// equality (case-sensitive). Iteration order of either map is unspecified. No locking: one thread at a
// time, or shared read-only once filled.
#pragma once

#include <unordered_map>

#include "platform/KorArk/KorArkSR.h"
#include "platform/KorArk/KorListValKorUnicodeString.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KOR_ORB_API KorOrbUnicodeStringHashtable {
 public:
  // An empty table whose string map has room for `size` entries (a negative size counts as 0).
  explicit KorOrbUnicodeStringHashtable(int size = 0);
  // The same; the name is not kept.
  KorOrbUnicodeStringHashtable(const KorUnicodeString& name, int size);
  // Both maps are copied; stored objects are shared and gain one reference per copy.
  KorOrbUnicodeStringHashtable(const KorOrbUnicodeStringHashtable& other) = default;
  // Replaces this table's entries by copies of `other`'s (the old objects are released).
  KorOrbUnicodeStringHashtable& operator=(const KorOrbUnicodeStringHashtable& other) = default;
  // Releases every stored object.
  ~KorOrbUnicodeStringHashtable() = default;

  // S_OK when (key, value) was added. S_FALSE when the key already holds a string (the old value
  // stays) or an object.
  HRESULT PutString(const KorUnicodeString& key, const KorUnicodeString& value);
  // S_OK with the value. S_FALSE with an empty `value` when the key holds no string (also when it
  // holds an object).
  HRESULT GetString(const KorUnicodeString& key, KorUnicodeString& value) const;

  // S_OK when the entry was added; the table takes a reference of its own (a null object is stored as
  // such). S_FALSE when the key already holds a string or an object; nothing changes.
  HRESULT PutIUnknown(const KorUnicodeString& key, KorBaseUnknown* object);
  // S_OK with the object, carrying one reference for the caller (null when a null object is stored).
  // S_FALSE with a null `object` when the key holds no object.
  HRESULT GetIUnknown(const KorUnicodeString& key, KorBaseUnknown*& object) const;

  // 1 when the key is in either map.
  unsigned char ContainsKey(const KorUnicodeString& key) const;
  // S_OK when an entry was removed (a string entry first, else an object entry, whose reference is
  // released); S_FALSE when the key is in neither map.
  HRESULT RemoveKey(const KorUnicodeString& key);
  // Empties `out`, then appends the keys of the object entries followed by those of the string entries.
  void Keys(KorListValKorUnicodeString& out) const;
  // Removes every entry, releasing the stored objects.
  void Clear();
  // Writes every entry to standard output: object entries as "Entry: <key>:0x<address in hex>", then
  // string entries as "Entry: <key>:<value>", one line each, in UTF-8.
  void DumpEntries() const;

 private:
  std::unordered_map<KorUnicodeString, KorUnicodeString> strings_;
  std::unordered_map<KorUnicodeString, KorArkSR<KorBaseUnknown>> objects_;
};
