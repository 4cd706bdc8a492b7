// KorBaseUnknown: the base of every object of the object model. Atomic reference counting (a new object
// starts with one reference, owned by its creator; the last Release deletes it), QueryInterface by
// interface identifier, meta-class introspection, and implementation identity through GetImpl(0).
//
// Interfaces that a class does not derive from are answered by tie objects registered in the dictionary
// (platform/sysbase0/KorDictionary.h). A tie forwards reference counting to its implementation, which
// owns its ties and deletes them with itself; so a tie pointer stays valid exactly as long as the
// implementation does.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/sysbase0/KorGuid.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KorMetaClass;
struct KorTieCache;

// IUnknown's identifier, the base of every interface identifier chain.
extern KOR_ORB_API const IID IID_KorBaseUnknown;

class KOR_ORB_API KorBaseUnknown {
 public:
  KorBaseUnknown() = default;
  KorBaseUnknown(const KorBaseUnknown&) : KorBaseUnknown() {}
  KorBaseUnknown& operator=(const KorBaseUnknown&) { return *this; }

  // On success *out holds the interface with one reference for the caller and S_OK is returned; on
  // failure *out is null and E_NOINTERFACE is returned. REQUIRES: out != nullptr.
  virtual HRESULT QueryInterface(const IID& iid, void** out);
  virtual unsigned long AddRef();
  virtual unsigned long Release();
  // Automation entry points: not offered by this object model (E_NOTIMPL).
  virtual HRESULT GetTypeInfoCount(unsigned int* count);
  virtual HRESULT GetTypeInfo(unsigned int index, unsigned long locale, void** info);
  virtual HRESULT GetIDsOfNames(const IID& iid, char** names, unsigned int count, unsigned long locale,
                                long* ids);
  virtual HRESULT Invoke(long id, const IID& iid, unsigned long locale, unsigned short flags, void* params,
                         void* result, void* exception, unsigned int* argError);
  // QueryInterface by interface name ("KorIOrbVaultAccess"), through the registered meta classes.
  virtual HRESULT QueryInterface(const char* interfaceName, void** out);
  virtual ~KorBaseUnknown();
  virtual const KorMetaClass* GetMetaObject() const;
  // 1 when the object's class is exactly / is derived from the named class, else 0.
  virtual int IsA(const char* className) const;
  virtual int IsAKindOf(const char* className) const;
  // The implementation object behind this pointer (a tie answers its implementation). `mode` is 0.
  virtual KorBaseUnknown* GetImpl(int mode = 0);
  virtual int IsNull() const;
  // 1 when both pointers reach the same implementation.
  virtual int IsEqual(const KorBaseUnknown* other) const;
  virtual HRESULT ChangeComponentState(int fromState, int toState, const void* data);

  static const IID& ClassId();
  static const char* ClassName();
  static const KorMetaClass* MetaObject();

  // Current number of references (for tests and diagnostics).
  unsigned long RefCount() const { return refs_.load(std::memory_order_acquire); }

 protected:
  // Answers this object for IID_KorBaseUnknown, forwards to the implementation when this is a tie, and
  // otherwise answers the tie registered for (this object's class or a base, iid), made once and owned by
  // this object. Classes that derive from an interface directly override QueryInterface for it and call
  // this for the rest.
  HRESULT QueryInterfaceThroughTies(const IID& iid, void** out);

 private:
  friend struct KorTieCache;
  std::atomic<unsigned long> refs_{1};
  std::atomic<KorTieCache*> ties_{nullptr};
};
