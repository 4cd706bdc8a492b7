/*
 * Keeps a process-wide map from class name to extension maker and creates objects through it.
 * Creation goes from the map to a short-lived extension, from that to its factory interface, then
 * to the object and the interface asked for. Lookups share the lock and registration takes it
 * alone; it is released before any maker runs.
 */
#include "platform/sysbase0/KorICreateInstance.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

KOR_IMPLEMENT_INTERFACE(KorICreateInstance, KorBaseUnknown, "fcb9661e-dcf1-4480-bed8-942d51e334c3",
                        "sysbase0")

namespace {

struct Extensions {
  std::shared_mutex mutex;
  std::map<std::string, KorCreateFunction> makers;
};

// A function-local static is built on first use, so registrations from other files' static
// initialisers find a ready map whatever their order.
Extensions& TheExtensions() {
  static Extensions extensions;
  return extensions;
}

KorCreateFunction FindExtension(const char* className) {
  Extensions& e = TheExtensions();
  std::shared_lock lock(e.mutex);
  auto it = e.makers.find(className);
  return it == e.makers.end() ? nullptr : it->second;
}

}  // namespace

void KorFillDictionaryExtension(const char* extendedClass, KorCreateFunction createExtension) {
  if (extendedClass == nullptr || createExtension == nullptr) return;
  Extensions& e = TheExtensions();
  std::unique_lock lock(e.mutex);
  e.makers.emplace(extendedClass, createExtension);
}

HRESULT KorInstantiateComponent(const char* className, const IID& iid, void** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  if (className == nullptr) return E_INVALIDARG;
  KorCreateFunction make = FindExtension(className);
  KorBaseUnknown* extension = make ? make() : nullptr;
  if (extension == nullptr) return E_FAIL;
  void* factory = nullptr;
  HRESULT hr = extension->QueryInterface(IID_KorICreateInstance, &factory);
  // The factory pointer carries its own reference from QueryInterface, so the extension's creation
  // reference can go now, whether or not the query succeeded.
  extension->Release();
  if (FAILED(hr) || factory == nullptr) return E_FAIL;
  void* made = nullptr;
  hr = static_cast<KorICreateInstance*>(factory)->CreateInstance(&made);
  static_cast<KorICreateInstance*>(factory)->Release();
  if (FAILED(hr)) return hr;
  if (made == nullptr) return E_FAIL;
  auto* object = static_cast<KorBaseUnknown*>(made);
  hr = object->QueryInterface(iid, out);
  // Drops the creation reference; after a successful query the caller's reference in *out remains.
  object->Release();
  return SUCCEEDED(hr) ? S_OK : E_NOINTERFACE;
}
