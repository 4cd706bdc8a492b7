/*
 * Passes stream calls through to m_wrapped, while identity, lifetime and leak tracking are handled
 * by the adapter itself. The constructor takes one reference on the wrapped stream and the
 * destructor gives it back, so m_wrapped stays valid for as long as the adapter lives. AddRef and
 * Release act on m_cRef alone and report to the tracker record that all instances share.
 */
#include "OrbUtils/KorILockBytes2Adapter.h"

#include <cstdio>

#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorFatal.h"
#include "platform/sysbase0/KorMetaClassId.h"

namespace {

void PrintLine(const char* text) {
  std::printf("%s\n", text);
}

const KorArkMlkTracker::Callbacks kTrackerCallbacks{&PrintLine};

}  // namespace

// The local static is built once, even under concurrent first calls, so the returned pointer stays
// the same.
const KorMetaClass* KorILockBytes2Adapter::MetaObject() {
  static const KorMetaClass meta(KorGuid("9c41d7e2-0a6b-4f35-8e12-d3b58a07f4c9"), nullptr,
                                 "KorILockBytes2Adapter", "KorOrbSystem");
  return &meta;
}

KorArkMlkTracker::Record& KorILockBytes2Adapter::TrackerRecord() {
  static KorArkMlkTracker::Record record;
  return record;
}

KorILockBytes2Adapter::KorILockBytes2Adapter(KorILockBytes2* wrapped) : m_wrapped(wrapped) {
  if (m_wrapped) m_wrapped->AddRef();
  KorArkMlkTracker::Record& record = TrackerRecord();
  // fetch_add answers the previous value, so exactly one constructor sees 0 + 1 == 1 and registers
  // the class; the next gets 2 and skips it.
  if (record.constructions.fetch_add(1, std::memory_order_acq_rel) + 1 == 1) {
    KorArkMlkTracker::Register(&record, MetaObject(), "KorOrbSystem", &kTrackerCallbacks, 4);
  }
  KorArkMlkTracker::NotifyCreation(record, this, 1);
}

KorILockBytes2Adapter::~KorILockBytes2Adapter() {
  // A deletion that bypasses Release would arrive here with a nonzero count.
  KOR_ASSERT(m_cRef.Get() == 0, "m_cRef.Get() == 0");
  KorArkMlkTracker::NotifyCreation(TrackerRecord(), this, 0);
  if (m_wrapped) m_wrapped->Release();
}

HRESULT KorILockBytes2Adapter::QueryInterface(const IID& iid, void** out) {
  // This branch and the next add no reference, so the caller has none to release for them.
  if (iid == KorArkMlkTracker::IID_KorArkMlkRefCounter) {
    *reinterpret_cast<std::uint32_t*>(out) = m_cRef.Get();
    return S_OK;
  }
  if (iid == CLSID_KorMetaClass) {
    *out = const_cast<KorMetaClass*>(MetaObject());
    return S_OK;
  }
  if (iid == IID_KorILockBytes2 || iid == IID_KorILockBytes || iid == IID_KorBaseUnknown) {
    AddRef();
    *out = static_cast<KorILockBytes2*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

unsigned long KorILockBytes2Adapter::AddRef() {
  // A count of 0 means destruction has begun, and a new reference could not stop it.
  KOR_ASSERT(m_cRef.Get(), "m_cRef.Get()");
  KorArkMlkTracker::NotifyReference(TrackerRecord(), this, m_cRef.Get(), +1);
  return m_cRef.Increment();
}

unsigned long KorILockBytes2Adapter::Release() {
  KOR_ASSERT(m_cRef.Get(), "m_cRef.Get()");
  // The tracker is told before the decrement, with the old count: once this reference is gone,
  // another thread's Release may destroy the object.
  KorArkMlkTracker::NotifyReference(TrackerRecord(), this, m_cRef.Get(), -1);
  // The local copy is what can still be returned after the delete. Of two threads releasing from
  // 2, one gets 1 and the other 0, so only one deletes.
  std::uint32_t left = m_cRef.Decrement();
  if (left == 0) delete this;
  return left;
}

// Without a wrapped stream *read is left unset, so callers must check the result first.
HRESULT KorILockBytes2Adapter::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count,
                                      std::uint32_t* read) {
  return m_wrapped ? m_wrapped->ReadAt(offset, buffer, count, read) : STG_E_UNIMPLEMENTEDFUNCTION;
}

HRESULT KorILockBytes2Adapter::WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count,
                                       std::uint32_t* written) {
  return m_wrapped ? m_wrapped->WriteAt(offset, buffer, count, written) : STG_E_UNIMPLEMENTEDFUNCTION;
}

HRESULT KorILockBytes2Adapter::Flush() {
  return m_wrapped ? m_wrapped->Flush() : STG_E_UNIMPLEMENTEDFUNCTION;
}

HRESULT KorILockBytes2Adapter::SetSize(std::uint64_t size) {
  return m_wrapped ? m_wrapped->SetSize(size) : STG_E_UNIMPLEMENTEDFUNCTION;
}

HRESULT KorILockBytes2Adapter::LockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) {
  return m_wrapped ? m_wrapped->LockRegion(offset, count, lockType) : STG_E_UNIMPLEMENTEDFUNCTION;
}

HRESULT KorILockBytes2Adapter::UnlockRegion(std::uint64_t offset, std::uint64_t count,
                                            std::uint32_t lockType) {
  return m_wrapped ? m_wrapped->UnlockRegion(offset, count, lockType) : STG_E_UNIMPLEMENTEDFUNCTION;
}

HRESULT KorILockBytes2Adapter::Stat(STATSTG* stat, std::uint32_t flag) {
  return m_wrapped ? m_wrapped->Stat(stat, flag) : STG_E_UNIMPLEMENTEDFUNCTION;
}

HRESULT KorILockBytes2Adapter::Open(std::uint32_t mode, std::uint32_t option, std::int64_t reserved1,
                                    std::int64_t* reserved2) {
  return m_wrapped ? m_wrapped->Open(mode, option, reserved1, reserved2) : STG_E_UNIMPLEMENTEDFUNCTION;
}

// Closing keeps the reference in m_wrapped, so a later Open reaches the same stream.
HRESULT KorILockBytes2Adapter::Close(std::uint32_t flag) {
  return m_wrapped ? m_wrapped->Close(flag) : STG_E_UNIMPLEMENTEDFUNCTION;
}

HRESULT KorILockBytes2Adapter::Purge() {
  return m_wrapped ? m_wrapped->Purge() : STG_E_UNIMPLEMENTEDFUNCTION;
}
