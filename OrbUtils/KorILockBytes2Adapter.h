// KorILockBytes2Adapter: a byte stream that forwards every operation to another one (the wrapped
// stream) while keeping its own reference count. The base of the buffering wrapper
// (KorOrbBufferedILockBytes2) and a neutral proxy on its own.
//
// - Construction: count 1 for the creator; takes a reference to the wrapped stream (which may be null).
// - Every stream operation calls the same operation of the wrapped stream with the same arguments and
//   answers its result; without a wrapped stream it answers STG_E_UNIMPLEMENTEDFUNCTION and does nothing.
// - QueryInterface answers the adapter itself (one more reference) for IID_KorILockBytes2,
//   IID_KorILockBytes and IUnknown; the meta class for CLSID_KorMetaClass; the count for the leak
//   tracker's IID_KorArkMlkRefCounter. The wrapped stream is never asked.
// - The last Release destroys the adapter, which releases the wrapped stream.
// - Leak tracking: the class has one KorArkMlkTracker record; the first construction in the process
//   registers the class; installed hooks see constructions, destructions, AddRef and Release.
// Reference counting is atomic; the stream operations follow the wrapped stream's threading rules.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/KorArk/KorArkMlkTracker.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorOrbExport.h"

class KOR_ORB_API KorILockBytes2Adapter : public KorILockBytes2 {
 public:
  KorILockBytes2Adapter() : KorILockBytes2Adapter(nullptr) {}
  explicit KorILockBytes2Adapter(KorILockBytes2* wrapped);
  KorILockBytes2Adapter(const KorILockBytes2Adapter&) = delete;
  KorILockBytes2Adapter& operator=(const KorILockBytes2Adapter&) = delete;

  // For IID_KorArkMlkRefCounter, `out` is taken as the address of a 32-bit value and receives the
  // count. REQUIRES: out != nullptr.
  HRESULT QueryInterface(const IID& iid, void** out) override;
  // REQUIRES: the count is not 0.
  unsigned long AddRef() override;
  unsigned long Release() override;

  HRESULT ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count, std::uint32_t* read) override;
  HRESULT WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count,
                  std::uint32_t* written) override;
  HRESULT Flush() override;
  HRESULT SetSize(std::uint64_t size) override;
  HRESULT LockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) override;
  HRESULT UnlockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) override;
  HRESULT Stat(STATSTG* stat, std::uint32_t flag) override;
  HRESULT Open(std::uint32_t mode, std::uint32_t option, std::int64_t reserved1,
               std::int64_t* reserved2) override;
  HRESULT Close(std::uint32_t flag) override;
  HRESULT Purge() override;

  // REQUIRES: the count is 0 (objects end through their last Release).
  ~KorILockBytes2Adapter() override;

  // The class's meta class ("KorILockBytes2Adapter", module "KorOrbSystem"), made on first use.
  static const KorMetaClass* MetaObject();
  // The class's leak-tracker record.
  static KorArkMlkTracker::Record& TrackerRecord();

  // The wrapped stream (no reference added); may be null.
  KorILockBytes2* Wrapped() const { return m_wrapped; }

 protected:
  // The reference count, changed atomically.
  class Counter {
   public:
    std::uint32_t Get() const { return value_.load(std::memory_order_acquire); }
    std::uint32_t Increment() { return value_.fetch_add(1, std::memory_order_acq_rel) + 1; }
    std::uint32_t Decrement() { return value_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    void Set(std::uint32_t value) { value_.store(value, std::memory_order_release); }

   private:
    std::atomic<std::uint32_t> value_{1};
  };

  Counter m_cRef;
  KorILockBytes2* m_wrapped = nullptr;  // owned reference
};
