// KorOrbObserverServices: the process-wide slots of transfer observers and asynchronous copiers.
//
// Three items: the default observer (the one a second-version massive send reports to, then destroys),
// a map from ids to observers, and a map from ids to massive copiers. Observers in the slot and the map
// are owned here and destroyed through their virtual destructor by the Delete operations; each copier of
// the map is held by one reference until the process ends (nothing here reads that map back).
//
// Nothing is locked: these slots are meant for use from one thread at a time. All operations are static.
#pragma once

#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KorOrbObserver;
class KorIOrbMassiveCopy;
class KorUuid;

class KOR_ORB_API KorOrbObserverServices {
 public:
  // Makes `observer` the default observer (owned from now on). The previous one is dropped without
  // being destroyed: its owner is whoever set or retrieved it. S_OK.
  static HRESULT SetOrbObserver(KorOrbObserver* observer);
  // `observer` = the default observer; when there is none, a plain KorOrbObserver is made and becomes
  // the default. S_OK.
  static HRESULT RetrieveOrbObserver(KorOrbObserver*& observer);
  // Destroys the default observer and empties the slot. S_OK, also when there is none.
  static HRESULT DeleteOrbObserver();

  // Enters id -> observer (owned from now on). An id already present keeps its observer and `observer`
  // stays the caller's. S_OK.
  static HRESULT SetOrbObserverWithOrbId(KorUuid& id, KorOrbObserver* observer);
  // `observer` = the observer of `id`, S_OK; null and E_FAIL when the id is absent or maps to null.
  static HRESULT RetrieveOrbObserverWithOrbId(KorUuid& id, KorOrbObserver*& observer);
  // Removes the entry and destroys its observer, S_OK; E_FAIL when the id is absent or maps to null.
  static HRESULT DeleteOrbObserverWithOrbId(KorUuid& id);

  // Enters id -> copier with a reference of the map's own; an id already present keeps its copier (no
  // reference is taken on `copier` then: nothing would ever release it). A null copier: nothing. S_OK.
  static HRESULT SetAsyncMassiveCopyWithOrbId(KorUuid& id, KorIOrbMassiveCopy* copier);

 private:
  static KorOrbObserver* _observer;
};
