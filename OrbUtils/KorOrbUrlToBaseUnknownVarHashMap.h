// KorOrbUrlToBaseUnknownVarHashMap: a map from URL keys to objects, each entry holding one reference.
//
// Keys are spread and matched as in KorOrbUrlToVoidPtrHashMap. Values are KorBaseUnknown_var handles:
// Put over an equal key gives the new object a reference and takes one from the old; Get hands out a
// copy of the handle (one more reference); Remove, RemoveValues, Clear and destruction release the
// references of the entries they drop. Two maps are equal when they hold as many entries and every key of
// one is in the other with the same object. There is no Delete family.
// See platform/KorSysTS/KorSysTSHashMap.h for the operations.
#pragma once

#include "OrbUtils/KorBaseUnknown_var.h"
#include "OrbUtils/KorOrbUrlKey.h"
#include "platform/KorSysTS/KorSysTSHashMap.h"
#include "platform/sysbase0/KorOrbExport.h"

struct KOR_ORB_API KorOrbUrlToBaseUnknownVarTraits {
  using Key = KorOrbUrlKey;
  using Val = KorBaseUnknown_var;
  static unsigned int HashOf(const KorOrbUrlKey& k) { return k.HashFunc(); }
  static bool Equal(const KorOrbUrlKey& a, const KorOrbUrlKey& b) { return a == b; }
  static constexpr bool kDeletableValues = false;
  static constexpr bool kComparableValues = true;
};

KorSysTSHashMap_Define(KorOrbUrlToBaseUnknownVarHashMap, KorOrbUrlToBaseUnknownVarTraits);
