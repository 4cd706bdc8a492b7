// KorOrbLocalStorageLockId: one lock on a local file: the physical id of the component that holds it and
// the id of the locking context. A plain 32-byte value. Equal when both UUIDs are equal byte for byte;
// ordered by component, then context (bytes); hashed as hashpjv(16, component) * 31 +
// hashpjv(16, context), wrapping.
#pragma once

#include <compare>

#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorUuid.h"

struct KOR_ORB_API KorOrbLocalStorageLockId {
  KorUuid componentPhysicalId;
  KorUuid contextId;

  KorOrbLocalStorageLockId() = default;
  KorOrbLocalStorageLockId(const KorUuid& component, const KorUuid& context)
      : componentPhysicalId(component), contextId(context) {}

  unsigned int Hash() const { return componentPhysicalId.Hash() * 31u + contextId.Hash(); }

  friend bool operator==(const KorOrbLocalStorageLockId&, const KorOrbLocalStorageLockId&) = default;
  friend std::strong_ordering operator<=>(const KorOrbLocalStorageLockId&,
                                          const KorOrbLocalStorageLockId&) = default;
};

static_assert(sizeof(KorOrbLocalStorageLockId) == 32, "a lock id is two UUIDs side by side");
