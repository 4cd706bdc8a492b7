/*
 * Implements the reference count, interface lookup and class queries that the object model's
 * classes inherit. A lookup by name becomes one by identifier. That one answers the base
 * identifier with the object itself, passes to the implementation if this is a tie, and otherwise
 * tries the tie cache before the dictionary. A tie found through the dictionary is built once and
 * stays in the cache until the implementation dies. References handed out are therefore counted on
 * the implementation and not on the tie.
 */
#include "platform/sysbase0/KorBaseUnknown.h"

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/sysbase0/KorDictionary.h"
#include "platform/sysbase0/KorFatal.h"
#include "platform/sysbase0/KorMetaClass.h"

const IID IID_KorBaseUnknown = KorGuid("00000000-0000-0000-c000-000000000046");

// The ties made for one implementation, one per interface, deleted with it.
struct KorTieCache {
  // Guards `ties`, and is also held while a new tie is being made.
  std::mutex mutex;
  std::vector<std::pair<IID, KorBaseUnknown*>> ties;

  // Deletes the ties directly: Release on a tie would be forwarded to the implementation, which is
  // itself being destroyed.
  ~KorTieCache() {
    for (auto& entry : ties) delete entry.second;
  }
  // The tie made for `iid`, or null. REQUIRES: `mutex` held.
  KorBaseUnknown* Find(const IID& iid) const {
    for (const auto& entry : ties) {
      if (entry.first == iid) return entry.second;
    }
    return nullptr;
  }
};

const IID& KorBaseUnknown::ClassId() {
  return IID_KorBaseUnknown;
}
const char* KorBaseUnknown::ClassName() {
  return "KorBaseUnknown";
}
const KorMetaClass* KorBaseUnknown::MetaObject() {
  // The null base ends the chain that IsAKindOf and KorFindTie walk.
  static const KorMetaClass meta(IID_KorBaseUnknown, nullptr, "KorBaseUnknown", "sysbase0");
  return &meta;
}
[[maybe_unused]] static const bool kBaseRegistered =
    (KorRegisterMetaClass(KorBaseUnknown::MetaObject()), true);

KorBaseUnknown::~KorBaseUnknown() {
  delete ties_.load(std::memory_order_acquire);
}

unsigned long KorBaseUnknown::AddRef() {
  // Relaxed order is enough, since the caller already holds a reference that keeps the object
  // alive.
  return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

unsigned long KorBaseUnknown::Release() {
  // Acquire-release order makes what other threads wrote before their own Release visible to the
  // thread that deletes. The result comes from the local `before`, as the object may be gone by
  // then.
  unsigned long before = refs_.fetch_sub(1, std::memory_order_acq_rel);
  KOR_ASSERT(before != 0, "Release on an object without reference");
  if (before == 1) delete this;
  return before - 1;
}

HRESULT KorBaseUnknown::QueryInterface(const IID& iid, void** out) {
  return QueryInterfaceThroughTies(iid, out);
}

HRESULT KorBaseUnknown::QueryInterfaceThroughTies(const IID& iid, void** out) {
  KOR_ASSERT(out != nullptr, "out");
  *out = nullptr;
  if (iid == IID_KorBaseUnknown) {
    AddRef();
    *out = this;
    return S_OK;
  }
  KorBaseUnknown* impl = GetImpl(0);
  // Calls the virtual QueryInterface, so interfaces that the implementation answers in its own
  // override are found through a tie too.
  if (impl != this) return impl->QueryInterface(iid, out);
  // A tie made before is answered from this object's cache without asking the dictionary, whose
  // registrations are never removed.
  KorTieCache* cache = ties_.load(std::memory_order_acquire);
  if (cache != nullptr) {
    std::lock_guard<std::mutex> lock(cache->mutex);
    if (KorBaseUnknown* tie = cache->Find(iid)) {
      AddRef();
      *out = tie;
      return S_OK;
    }
  }
  KorTieCreateFunction make = KorFindTie(GetMetaObject(), iid);
  // A miss is not remembered, so a tie registered later is still found by the next query.
  if (make == nullptr) return E_NOINTERFACE;
  if (cache == nullptr) {
    auto* fresh = new KorTieCache;
    // On failure the exchange loads the winner's pointer into `cache`, so both threads go on with
    // the same cache.
    if (!ties_.compare_exchange_strong(cache, fresh, std::memory_order_acq_rel)) {
      delete fresh;  // another thread installed one; `cache` now holds it
    } else {
      cache = fresh;
    }
  }
  std::lock_guard<std::mutex> lock(cache->mutex);
  KorBaseUnknown* tie = cache->Find(iid);  // made by another thread meanwhile
  if (tie == nullptr) {
    // Made under the lock so that two threads cannot build two ties for one interface. `make` must
    // not ask this object for another tie, because the mutex is not recursive.
    tie = make(this);
    if (tie == nullptr) return E_NOINTERFACE;
    cache->ties.emplace_back(iid, tie);
  }
  AddRef();
  *out = tie;
  return S_OK;
}

HRESULT KorBaseUnknown::QueryInterface(const char* interfaceName, void** out) {
  KOR_ASSERT(out != nullptr, "out");
  *out = nullptr;
  const KorMetaClass* meta = interfaceName ? KorFindMetaClass(interfaceName) : nullptr;
  if (meta == nullptr) return E_NOINTERFACE;
  // Goes through the virtual overload, so a derived class's own interfaces can be found by name as
  // well.
  return QueryInterface(meta->Id(), out);
}

HRESULT KorBaseUnknown::GetTypeInfoCount(unsigned int* count) {
  if (count) *count = 0;
  return E_NOTIMPL;
}
HRESULT KorBaseUnknown::GetTypeInfo(unsigned int, unsigned long, void** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}
HRESULT KorBaseUnknown::GetIDsOfNames(const IID&, char**, unsigned int, unsigned long, long*) {
  return E_NOTIMPL;
}
HRESULT KorBaseUnknown::Invoke(long, const IID&, unsigned long, unsigned short, void*, void*, void*,
                               unsigned int*) {
  return E_NOTIMPL;
}

// Derived classes override this to name their own meta class; IsA, IsAKindOf and the tie lookup
// all start from its answer.
const KorMetaClass* KorBaseUnknown::GetMetaObject() const {
  return KorBaseUnknown::MetaObject();
}

int KorBaseUnknown::IsA(const char* className) const {
  const KorMetaClass* meta = GetMetaObject();
  return (meta && className && std::strcmp(meta->Name(), className) == 0) ? 1 : 0;
}

int KorBaseUnknown::IsAKindOf(const char* className) const {
  const KorMetaClass* meta = GetMetaObject();
  return (meta && className && meta->IsAKindOf(className)) ? 1 : 0;
}

KorBaseUnknown* KorBaseUnknown::GetImpl(int) {
  return this;
}
int KorBaseUnknown::IsNull() const {
  return 0;
}

int KorBaseUnknown::IsEqual(const KorBaseUnknown* other) const {
  if (other == nullptr) return 0;
  auto* self = const_cast<KorBaseUnknown*>(this);
  // Compares implementations and not addresses, so a tie equals its implementation and any other
  // tie of it. The casts are needed because GetImpl is not const.
  return self->GetImpl(0) == const_cast<KorBaseUnknown*>(other)->GetImpl(0) ? 1 : 0;
}

HRESULT KorBaseUnknown::ChangeComponentState(int, int, const void*) {
  return E_NOTIMPL;
}
