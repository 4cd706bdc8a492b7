// KorUnicodeStringToVoidPtrHashMap: a map from strings to untyped pointers, for small sets.
//
// Every key hashes to the first bucket, so the whole map iterates in insertion order whatever the keys, and
// lookups walk every entry. Keys match by string equality. The map owns its keys; the pointed-to memory is
// the caller's, except through Delete, DeleteAll and DeleteAllAndThis, which free it with the global
// deallocation function (memory from ::operator new). See platform/KorSysTS/KorSysTSHashMap.h.
#pragma once

#include "platform/KorSysTS/KorSysTSHashMap.h"
#include "platform/KorSysTS/KorUnicodeString.h"
#include "platform/sysbase0/KorOrbExport.h"

struct KOR_ORB_API KorUnicodeStringToVoidPtrTraits {
  using Key = KorUnicodeString;
  using Val = void*;
  static unsigned int HashOf(const KorUnicodeString&) { return 0; }
  static bool Equal(const KorUnicodeString& a, const KorUnicodeString& b) { return a == b; }
  static constexpr bool kDeletableValues = true;
  static constexpr bool kComparableValues = false;
};

KorSysTSHashMap_Define(KorUnicodeStringToVoidPtrHashMap, KorUnicodeStringToVoidPtrTraits);
