/*
 * Keeps the count that ends an object's life and bases identity on the address, so by default
 * objects that compare equal also hash alike.
 */
#include "platform/KorArk/KorArkSharable.h"

#include <cstdint>
#include <functional>

const IID IID_KorArkSharable = KorGuid("6b1f0a52-3c2e-4d7a-9e41-7f0c2b9d5a13");

HRESULT KorArkSharable::QueryInterface(const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_KorArkSharable) {
    AddRef();
    *out = this;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

unsigned long KorArkSharable::AddRef() {
  return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

unsigned long KorArkSharable::Release() {
  unsigned long left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  // Answers the local copy, because the object may already be deleted here.
  return left;
}

unsigned int KorArkSharable::Hash() const {
  auto address = reinterpret_cast<std::uintptr_t>(this);
  return static_cast<unsigned int>(address ^ (address >> 32));
}

int KorArkSharable::Cmp(const KorArkSharable* other) const {
  // std::less orders unrelated pointers totally, which a plain < does not promise.
  if (std::less<const KorArkSharable*>()(this, other)) return -1;
  return this == other ? 0 : 1;
}
