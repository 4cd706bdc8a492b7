// KorOrbUrlToVoidPtrHashMap: a map from URL keys to untyped pointers.
//
// Keys are spread over the buckets by their stored hash (see OrbUtils/KorOrbUrlKey.h) and match by key
// equality. The map owns its keys; the pointed-to memory is the caller's, except through Delete, DeleteAll
// and DeleteAllAndThis, which free it with the global deallocation function (memory from ::operator new).
// See platform/KorSysTS/KorSysTSHashMap.h for the operations.
#pragma once

#include "OrbUtils/KorOrbUrlKey.h"
#include "platform/KorSysTS/KorSysTSHashMap.h"
#include "platform/sysbase0/KorOrbExport.h"

struct KOR_ORB_API KorOrbUrlToVoidPtrTraits {
  using Key = KorOrbUrlKey;
  using Val = void*;
  static unsigned int HashOf(const KorOrbUrlKey& k) { return k.HashFunc(); }
  static bool Equal(const KorOrbUrlKey& a, const KorOrbUrlKey& b) { return a == b; }
  static constexpr bool kDeletableValues = true;
  static constexpr bool kComparableValues = false;
};

KorSysTSHashMap_Define(KorOrbUrlToVoidPtrHashMap, KorOrbUrlToVoidPtrTraits);
