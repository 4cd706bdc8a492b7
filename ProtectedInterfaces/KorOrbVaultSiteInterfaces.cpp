// The identifiers of the vault-site interfaces and the load-time registration of the meta class of
// every KorBaseUnknown-derived one (identifier, base KorBaseUnknown, name, module "KorOrbSystem").

#include "ProtectedInterfaces/KorIOrbArchiveFileAccess.h"
#include "ProtectedInterfaces/KorIOrbHardLinkManager.h"
#include "ProtectedInterfaces/KorIOrbHistoryToggle.h"
#include "ProtectedInterfaces/KorIOrbLocalStorageSettingAtt.h"
#include "ProtectedInterfaces/KorIOrbMassiveCopy.h"
#include "ProtectedInterfaces/KorIOrbMassiveCopy2.h"
#include "ProtectedInterfaces/KorIOrbMassiveGetExtFactory.h"
#include "ProtectedInterfaces/KorIOrbMassiveSend.h"
#include "ProtectedInterfaces/KorIOrbMassiveSend2.h"
#include "ProtectedInterfaces/KorIOrbMassiveSendExtFactory.h"
#include "ProtectedInterfaces/KorIOrbSoftComponent.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentLifeCycle.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentTransactionManager.h"
#include "ProtectedInterfaces/KorIOrbURLStreamHandler.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultAccessAsync.h"
#include "ProtectedInterfaces/KorIOrbVaultCheck.h"
#include "ProtectedInterfaces/KorIOrbVaultQuery.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"

// Gives each interface of the vault-site seam the identity by which it is asked for at run time.
// The interface headers only declare their IID constants, and this is where the values come from.
// Every macro row names KorBaseUnknown as base, so no interface is registered as derived from
// another, and the rows do not refer to each other. The identifier texts are a contract with
// separately built components: changing one makes a component compiled with the old value fail to
// find the interface. A new interface with that base needs a row here with an identifier of its
// own.
KOR_IMPLEMENT_INTERFACE(KorIOrbSoftComponent, KorBaseUnknown, "800b5c9b-d57a-4d57-96ca-c230119fdbf2",
                        "KorOrbSystem")
KOR_IMPLEMENT_INTERFACE(KorIOrbSoftComponentLifeCycle, KorBaseUnknown, "186a65f2-0311-4783-ba05-99e57dd22a76",
                        "KorOrbSystem")
KOR_IMPLEMENT_INTERFACE(KorIOrbSoftComponentTransactionManager, KorBaseUnknown,
                        "ff0d8d6a-5b0e-47d4-8ea6-d37dd1b1fadb", "KorOrbSystem")
KOR_IMPLEMENT_INTERFACE(KorIOrbVaultAccess, KorBaseUnknown, "7b40d8b2-0989-4c49-a759-b89b1ed8b838",
                        "KorOrbSystem")
KOR_IMPLEMENT_INTERFACE(KorIOrbVaultAccessAsync, KorBaseUnknown, "8855ba0f-7a8c-4526-ad6d-7fac19308761",
                        "KorOrbSystem")
KOR_IMPLEMENT_INTERFACE(KorIOrbVaultQuery, KorBaseUnknown, "fc4d76e7-a377-4cc8-8f25-edee7d213ecc",
                        "KorOrbSystem")
KOR_IMPLEMENT_INTERFACE(KorIOrbVaultUrlLifeCycleManager, KorBaseUnknown,
                        "0ed0d93a-7654-42b5-8cde-e34b498c01fb", "KorOrbSystem")
KOR_IMPLEMENT_INTERFACE(KorIOrbHardLinkManager, KorBaseUnknown, "dc6c2848-00b8-4541-96ac-8ebf78a28964",
                        "KorOrbSystem")
KOR_IMPLEMENT_INTERFACE(KorIOrbVaultCheck, KorBaseUnknown, "e42f1669-c91c-471a-b54b-1f0dd13400be",
                        "KorOrbSystem")
KOR_IMPLEMENT_INTERFACE(KorIOrbHistoryToggle, KorBaseUnknown, "09f027ef-8fe8-498e-a25d-dfb2fe9313b2",
                        "KorOrbSystem")
KOR_IMPLEMENT_INTERFACE(KorIOrbArchiveFileAccess, KorBaseUnknown, "8042e640-46a1-4f14-9101-e5388d4d33f0",
                        "KorOrbSystem")
KOR_IMPLEMENT_INTERFACE(KorIOrbMassiveGetExtFactory, KorBaseUnknown, "d9daafb7-3cdd-4b1c-8845-8aa88b70050e",
                        "KorOrbSystem")
KOR_IMPLEMENT_INTERFACE(KorIOrbMassiveSendExtFactory, KorBaseUnknown, "e7ab803f-c60e-4584-8dd6-aa9bd77f0349",
                        "KorOrbSystem")
KOR_IMPLEMENT_INTERFACE(KorIOrbURLStreamHandler, KorBaseUnknown, "8eab178e-ba20-4a8d-beb0-a80c744c8e1d",
                        "KorOrbSystem")
KOR_IMPLEMENT_INTERFACE(KorIOrbLocalStorageSettingAtt, KorBaseUnknown, "385a70fd-3920-43e0-a36a-a44b271ef747",
                        "KorOrbSystem")

// The massive-transfer family has identifiers but no meta class (it is not a KorBaseUnknown).
extern const IID IID_KorIOrbMassiveCopy = KorGuid("6a309961-67d7-4c08-ac72-8b19f01fdd3d");
// A const at namespace scope has internal linkage unless it is declared extern, so the keyword
// lets other source files link to this constant. With an initialiser the line is still a
// definition, and it may therefore appear in one source file only.
extern const IID IID_KorIOrbMassiveCopy2 = KorGuid("4ab68dd6-a38f-4e6d-8149-b5cc6c2299d5");
// If KorGuid cannot convert the text at compile time, the constant is filled during static
// initialisation, whose order across source files is unspecified; initialisers elsewhere must then
// not read it.
extern const IID IID_KorIOrbMassiveSend = KorGuid("19c137b4-5a24-46b1-b906-0df280de5be7");
// The interfaces ending in 2 have identifiers of their own, so asking for one of them is a
// different request from asking for its namesake.
extern const IID IID_KorIOrbMassiveSend2 = KorGuid("bd86e737-4e6b-44c2-a211-fc148cf65a76");
