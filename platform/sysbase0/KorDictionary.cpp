/*
 * Holds the process-wide tables from class names and interface identifiers to meta classes, tie
 * makers and creation functions, and creates objects by class name. Registrations take the
 * registry lock exclusively, while lookups share it. Creation looks for a creator, loads the
 * component modules if there is none, and looks once more. The lock is not held during loading,
 * since a module's static initialisers may register classes while dlopen runs. For a key
 * registered twice the first entry stays, because the tables are filled with emplace.
 */
#include "platform/sysbase0/KorDictionary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/os/KorSysCalls.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorLibraryLocation.h"
#include "platform/sysbase0/KorLog.h"
#include "platform/sysbase0/KorMetaClass.h"

namespace {
// A bytewise order that serves only to give the maps a consistent key order.
struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// Orders ties by class name, then interface; looked up with a name view, without a string made.
struct TieKeyLess {
  using is_transparent = void;
  // Templated so that a stored std::string key and a std::string_view key compare alike.
  template <class A, class B>
  bool operator()(const std::pair<A, IID>& a, const std::pair<B, IID>& b) const {
    const int names = std::string_view(a.first).compare(std::string_view(b.first));
    if (names != 0) return names < 0;
    return GuidLess()(a.second, b.second);
  }
};

// A class's creation function: exactly one of the two is set.
struct Creator {
  KorCreateFunction plain = nullptr;
  KorCreateNamedFunction named = nullptr;
};

// Meta classes are held by pointer, neither copied nor freed here, so they must live as long as
// anyone can look them up.
struct Registry {
  std::shared_mutex mutex;
  std::map<IID, const KorMetaClass*, GuidLess> metaById;
  std::map<std::string, const KorMetaClass*> metaByName;
  std::map<std::pair<std::string, IID>, KorTieCreateFunction, TieKeyLess> ties;
  std::map<std::string, Creator> creators;
};

// A function-local static is built at its first use, so a registration from a static initialiser
// finds the registry ready whichever initialiser runs first.
Registry& TheRegistry() {
  static Registry* registry = new Registry;  // lives to process exit: registrations come from statics
  return *registry;
}

void LogModuleNotice(int line, std::string text) {
  KorLogRecord record;
  record.severity = 1;
  record.module = "KorDictionary";
  record.line = line;
  record.messageId = "KOR_MODULE";
  record.text = std::move(text);
  KorLogWrite(record);
}

// Skips empty names, such as the one between two colons. The handle is dropped and the module
// never closed, so function pointers it registered stay valid. A failure is only logged, and the
// other modules are still tried.
void LoadModule(const std::string& module) {
  if (module.empty() || KorSysCalls().dlopen(module.c_str(), RTLD_NOW | RTLD_GLOBAL) != nullptr) return;
  const char* why = KorSysCalls().dlerror();
  LogModuleNotice(__LINE__,
                  "Unable to load component module " + module + ": " + (why ? why : "unknown error"));
}

// Loads, once, the modules named in KOR_COMPONENT_MODULES, then the companion vault-site library
// installed beside the shared library (KorLibraryLocation.h): a program that links the core only, or
// whose linker dropped the sites library it named (--as-needed), still finds the built-in sites.
// A program that holds the library's own objects loads neither: each module is linked with
// libKorOrbSystem.so, which would come with it as a second library, its classes registered there.
void LoadComponentModulesOnce() {
  static std::once_flag once;
  // Other threads wait here until loading has ended, so their second lookup sees what the modules
  // registered. Code run by dlopen must not come back here, as call_once would then wait for
  // itself.
  std::call_once(once, [] {
    const char* list = std::getenv("KOR_COMPONENT_MODULES");
    const std::string modules = list != nullptr ? list : "";
    if (!KorLibraryIsSharedLibrary()) {
      // A list that is empty or holds only colons names no module and gives no notice.
      if (modules.find_first_not_of(':') != std::string::npos) {
        LogModuleNotice(__LINE__,
                        "Component modules are not loaded by a program linked with the library's "
                        "objects: " +
                            modules);
      }
      return;
    }
    // For "a:b" (size 3): start 0 ends at 1 and gives "a", start 2 ends at 3 and gives "b", and
    // start 4 stops the loop. Replacing npos by the size keeps end + 1 from wrapping to 0 and
    // looping for ever.
    for (std::size_t start = 0; start <= modules.size();) {
      std::size_t end = modules.find(':', start);
      if (end == std::string::npos) end = modules.size();
      LoadModule(modules.substr(start, end - start));
      start = end + 1;
    }
    // Loaded last, so a listed module that registers the same class name comes first and keeps it.
    LoadModule(KorCompanionModulePath());
  });
}
}  // namespace

bool KorMetaClass::IsAKindOf(const KorMetaClass* other) const {
  for (const KorMetaClass* m = this; m != nullptr; m = m->Base()) {
    // Comparing identifiers as well as addresses matches two meta objects that describe the same
    // class. A null `other` matches nothing.
    if (m == other || (other && m->Id() == other->Id())) return true;
  }
  return false;
}

bool KorMetaClass::IsAKindOf(const char* name) const {
  for (const KorMetaClass* m = this; m != nullptr; m = m->Base()) {
    if (name && std::strcmp(m->Name(), name) == 0) return true;
  }
  return false;
}

void KorRegisterMetaClass(const KorMetaClass* meta) {
  if (meta == nullptr) return;
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  r.metaById.emplace(meta->Id(), meta);
  r.metaByName.emplace(meta->Name(), meta);
}

const KorMetaClass* KorFindMetaClass(const IID& id) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mutex);
  auto it = r.metaById.find(id);
  return it == r.metaById.end() ? nullptr : it->second;
}

const KorMetaClass* KorFindMetaClass(const char* name) {
  if (name == nullptr) return nullptr;
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mutex);
  auto it = r.metaByName.find(name);
  return it == r.metaByName.end() ? nullptr : it->second;
}

void KorFillDictionary(const char* implementationClass, const IID& interfaceId, KorTieCreateFunction tie) {
  if (implementationClass == nullptr || tie == nullptr) return;
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  // The class name is copied into the key, so the caller's string need not outlive the call.
  r.ties.emplace(std::make_pair(std::string(implementationClass), interfaceId), tie);
}

void KorFillDictionary(const char* className, KorCreateFunction create) {
  if (className == nullptr || create == nullptr) return;
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  r.creators.emplace(className, Creator{create, nullptr});
}

void KorFillDictionary(const char* className, KorCreateNamedFunction create) {
  if (className == nullptr || create == nullptr) return;
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  r.creators.emplace(className, Creator{nullptr, create});
}

void KorFillDictionary(const KorMetaClass* meta) {
  KorRegisterMetaClass(meta);
}

// Removes only the creation function. Meta classes and ties stay, and the tie caches in
// KorBaseUnknown count on that.
void KorRemoveFromDictionary(const char* className) {
  if (className == nullptr) return;
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  r.creators.erase(className);
}

KorTieCreateFunction KorFindTie(const KorMetaClass* meta, const IID& interfaceId) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mutex);
  // Walks from the object's own class towards the base, so a tie registered for a derived class
  // wins over one for its base.
  for (const KorMetaClass* m = meta; m != nullptr; m = m->Base()) {
    auto it = r.ties.find(std::pair<std::string_view, IID>(m->Name(), interfaceId));
    if (it != r.ties.end()) return it->second;
  }
  return nullptr;
}

KorCreateFunction KorFindCreateFunction(const char* className) {
  if (className == nullptr) return nullptr;
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mutex);
  auto it = r.creators.find(className);
  // Also null for a class registered with a KorCreateNamedFunction, since only `plain` is
  // answered.
  return it == r.creators.end() ? nullptr : it->second.plain;
}

namespace {
// The creator of `className`, if any (without loading modules).
bool FindCreator(const char* className, Creator& out) {
  Registry& r = TheRegistry();
  std::shared_lock lock(r.mutex);
  auto it = r.creators.find(className);
  if (it == r.creators.end()) return false;
  // Copied out so that the creator is called after the lock is released; a constructor may then
  // use the registry itself.
  out = it->second;
  return true;
}
}  // namespace

HRESULT KorCreateClassInstance(const char* className, KorBaseUnknown* outer, int, const IID& iid,
                               void** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  // Aggregation is not offered: a non-null outer object is refused.
  if (className == nullptr || outer != nullptr) return E_INVALIDARG;
  Creator creator;
  if (!FindCreator(className, creator)) {
    LoadComponentModulesOnce();
    if (!FindCreator(className, creator)) return E_FAIL;
  }
  // A named creator is told the class name, so one function can serve several classes.
  KorBaseUnknown* object = creator.plain ? creator.plain() : creator.named(className);
  if (object == nullptr) return E_FAIL;
  HRESULT hr = object->QueryInterface(iid, out);
  // Gives up the creation reference. On success the count goes 1, 2 with QueryInterface, then back
  // to 1 for the caller; on failure it goes from 1 to 0 and the object is deleted.
  object->Release();
  // Any failure code of the query is reported as E_NOINTERFACE, which tells it apart from E_FAIL
  // for a class that could not be created.
  return SUCCEEDED(hr) ? S_OK : E_NOINTERFACE;
}
