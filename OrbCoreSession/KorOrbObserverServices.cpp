/*
 * Keeps one default observer in a static pointer and two maps, filled by id, of observers and
 * massive copiers. Set operations store pointers, Retrieve operations lend them without giving up
 * ownership, and Delete operations destroy them, after which a pointer retrieved earlier is
 * dangling.
 */
#include "OrbCoreSession/KorOrbObserverServices.h"

#include <map>

#include "OrbCoreSession/KorOrbObserver.h"
#include "ProtectedInterfaces/KorIOrbMassiveCopy.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/sysbase0/KorUuid.h"

KorOrbObserver* KorOrbObserverServices::_observer = nullptr;

namespace {

// The two maps live until the process ends (never destroyed, so that copiers of other libraries are
// not released during exit).
std::map<KorUuid, KorOrbObserver*>& ObserverMap() {
  static auto* map = new std::map<KorUuid, KorOrbObserver*>;
  return *map;
}

std::map<KorUuid, KorArkSR<KorIOrbMassiveCopy>>& CopierMap() {
  static auto* map = new std::map<KorUuid, KorArkSR<KorIOrbMassiveCopy>>;
  return *map;
}

}  // namespace

HRESULT KorOrbObserverServices::SetOrbObserver(KorOrbObserver* observer) {
  _observer = observer;
  return S_OK;
}

HRESULT KorOrbObserverServices::RetrieveOrbObserver(KorOrbObserver*& observer) {
  if (_observer == nullptr) _observer = new KorOrbObserver();
  observer = _observer;
  return S_OK;
}

HRESULT KorOrbObserverServices::DeleteOrbObserver() {
  delete _observer;
  _observer = nullptr;
  return S_OK;
}

HRESULT KorOrbObserverServices::SetOrbObserverWithOrbId(KorUuid& id, KorOrbObserver* observer) {
  // emplace leaves an existing entry alone, and S_OK does not tell the two cases apart; retrieving
  // the id and comparing pointers does.
  ObserverMap().emplace(id, observer);
  return S_OK;
}

HRESULT KorOrbObserverServices::RetrieveOrbObserverWithOrbId(KorUuid& id, KorOrbObserver*& observer) {
  auto found = ObserverMap().find(id);
  observer = found == ObserverMap().end() ? nullptr : found->second;
  return observer != nullptr ? S_OK : E_FAIL;
}

HRESULT KorOrbObserverServices::DeleteOrbObserverWithOrbId(KorUuid& id) {
  auto found = ObserverMap().find(id);
  if (found == ObserverMap().end() || found->second == nullptr) return E_FAIL;
  KorOrbObserver* observer = found->second;
  // The entry leaves the map before the observer is destroyed, so a destructor that calls back
  // here no longer finds the id.
  ObserverMap().erase(found);
  delete observer;
  return S_OK;
}

HRESULT KorOrbObserverServices::SetAsyncMassiveCopyWithOrbId(KorUuid& id, KorIOrbMassiveCopy* copier) {
  if (copier == nullptr) return S_OK;
  // try_emplace builds the KorArkSR only when the id is new; emplace could build it, and take a
  // reference, before finding the id present.
  CopierMap().try_emplace(id, copier);
  return S_OK;
}
