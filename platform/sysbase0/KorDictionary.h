// The dictionary of the object model: ties (which bind an implementation class to an interface) and
// creation functions (which make an object from its class name), and creation by class name.
//
// Registration happens from static initialisers at load; lookups may run from any thread afterwards.
// For a class name the dictionary does not hold, KorCreateClassInstance loads, once per process, the
// shared libraries named in KOR_COMPONENT_MODULES (colon-separated), then the companion vault-site
// library installed beside libKorOrbSystem.so (platform/sysbase0/KorLibraryLocation.h), so that they
// register their classes, then looks again. A module that cannot be loaded is logged once and otherwise
// ignored. A program linked with the library's objects instead of libKorOrbSystem.so (the orb tool)
// loads no module, and logs that it does not: a module links libKorOrbSystem.so, which would bring a
// second copy of the library, holding the module's classes, into the process.
#pragma once

#include "platform/sysbase0/KorGuid.h"
#include "platform/sysbase0/KorOrbExport.h"
#include "platform/sysbase0/KorResult.h"

class KorBaseUnknown;
class KorMetaClass;

// Makes a tie object over `impl` answering one interface. The tie does not take a reference: it forwards
// AddRef/Release to `impl`, which owns it (see KorBaseUnknown).
using KorTieCreateFunction = KorBaseUnknown* (*)(KorBaseUnknown* impl);
// Makes a new object of the class with one reference for the caller, or null.
using KorCreateFunction = KorBaseUnknown* (*)();
// The same, told the class name it was asked for (one function serving several class names, each
// configured differently, as test doubles do).
using KorCreateNamedFunction = KorBaseUnknown* (*)(const char* className);

// Registers the tie answering `interfaceId` for objects whose meta class is (or derives from) the class
// named `implementationClass`. A second registration of the same pair keeps the first.
KOR_ORB_API void KorFillDictionary(const char* implementationClass, const IID& interfaceId,
                                   KorTieCreateFunction tie);
// Registers the creation function of a class name. A second registration of the name keeps the first.
KOR_ORB_API void KorFillDictionary(const char* className, KorCreateFunction create);
KOR_ORB_API void KorFillDictionary(const char* className, KorCreateNamedFunction create);
// Enters an interface's or class's meta class (KorRegisterMetaClass).
KOR_ORB_API void KorFillDictionary(const KorMetaClass* meta);
// Removes a class's creation function, plain or named (tests that register throwaway classes use it).
KOR_ORB_API void KorRemoveFromDictionary(const char* className);

// The tie function for `interfaceId` over an object of meta class `meta` (walking its bases), or null.
KOR_ORB_API KorTieCreateFunction KorFindTie(const KorMetaClass* meta, const IID& interfaceId);
// The plain creation function of `className`, or null (also for a class registered with a named
// creation function); without loading modules.
KOR_ORB_API KorCreateFunction KorFindCreateFunction(const char* className);

// Creates an object of `className` and answers its interface `iid` in *out with one reference for the
// caller. `outer` (aggregation) is not supported and must be null; `flags` is 0.
// Results: S_OK; E_INVALIDARG for a null name or out; E_FAIL when no class of that name can be made
// (after the module load above); E_NOINTERFACE when the object does not answer `iid` (the object is
// released). On failure *out is null.
KOR_ORB_API HRESULT KorCreateClassInstance(const char* className, KorBaseUnknown* outer, int flags,
                                           const IID& iid, void** out);
