// KorArkSharable: the reference-counted base of the platform's shared objects (handed around through
// KorArkSR<T>). A new object starts with one reference, owned by its creator; the last Release deletes
// it. Counting is atomic, so references may be taken and dropped from any thread.
//
// Virtual operations, in this order: QueryInterface, AddRef, Release, Hash, Cmp, the destructor.
#pragma once

#include <atomic>
#include <utility>

#include "platform/KorArk/KorArkSR.h"
#include "platform/sysbase0/KorGuid.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

// Identifier that every sharable answers to in QueryInterface.
extern KOR_ORB_API const IID IID_KorArkSharable;

class KOR_ORB_API KorArkSharable {
 public:
  KorArkSharable() = default;
  // A copy is a new object with a count of its own (1).
  KorArkSharable(const KorArkSharable&) : KorArkSharable() {}
  KorArkSharable& operator=(const KorArkSharable&) { return *this; }

  // IID_KorArkSharable: *out = this with one more reference, S_OK. Any other identifier: *out = null,
  // E_NOINTERFACE. Derived classes answer their own identifiers and call this for the rest.
  // REQUIRES: out != nullptr.
  virtual HRESULT QueryInterface(const IID& iid, void** out);
  // Answer the count after the change.
  virtual unsigned long AddRef();
  virtual unsigned long Release();
  // Hash and order of objects; by default from their identity (address), so that two objects are
  // equal (Cmp answers 0) only when they are the same object.
  virtual unsigned int Hash() const;
  virtual int Cmp(const KorArkSharable* other) const;
  virtual ~KorArkSharable() = default;

  // Current number of references (for tests and diagnostics).
  unsigned long RefCount() const { return refs_.load(std::memory_order_acquire); }

 private:
  std::atomic<unsigned long> refs_{1};
};

// The platform's sharable allocation: a new T made from `args`, held by the answered KorArkSR (which
// takes over the creator's reference).
template <class T, class... Args>
KorArkSR<T> KorArkMakeSharable(Args&&... args) {
  return KorArkSR<T>::Adopt(new T(std::forward<Args>(args)...));
}
