// KorIOrbMassiveUnknown: the base of the massive-transfer family (copiers and senders). It is not a
// KorBaseUnknown: it carries only QueryInterface by identifier, AddRef and Release, in this order.
// An implementation counts its references and deletes itself on the last Release; callers hold these
// objects through KorArkSR and never delete them. The destructors of the family are protected and not
// virtual (they take no slot in the table of operations): an implementation is a final class or
// declares a virtual destructor of its own.
#pragma once

#include "platform/sysbase0/KorGuid.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KOR_ORB_API KorIOrbMassiveUnknown {
 public:
  // On success *out holds the interface `iid` with one reference for the caller and S_OK is returned;
  // on failure *out is null and E_NOINTERFACE is returned. REQUIRES: out != nullptr.
  virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
  virtual unsigned long AddRef() = 0;
  virtual unsigned long Release() = 0;

 protected:
  ~KorIOrbMassiveUnknown() = default;
};
