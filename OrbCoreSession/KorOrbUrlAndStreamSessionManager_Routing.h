// Helpers of the session manager's service modules: asking a component (or any object-model interface)
// for another interface, and calling one operation of the interface a vault site answers.
// Internal to the library: not installed, not exported.
#pragma once

#include "platform/KorArk/KorArkSR.h"
#include "platform/sysbase0/KorResult.h"

namespace KorOrbRouting {

// `Interface` of `object` with a reference of the smart pointer's own, or null when `object` is null or
// does not answer it. `object` keeps its own reference.
template <class Interface, class Object>
KorArkSR<Interface> QueryOf(const KorArkSR<Object>& object) {
  KorArkSR<Interface> answer;
  if (object) object->QueryInterface(Interface::ClassId(), answer.PutVoid());
  return answer;
}

// Asks `component` for `Interface`, drops the component, and answers `call(interface)`; E_FAIL when there
// is no component or it does not answer the interface.
template <class Interface, class Component, class Call>
HRESULT CallSite(KorArkSR<Component> component, Call&& call) {
  KorArkSR<Interface> site = QueryOf<Interface>(component);
  component.Reset();
  if (!site) return E_FAIL;
  return call(*site);
}

}  // namespace KorOrbRouting
