/*
 * Holds the single definition of CLSID_KorMetaClass, which the header declares extern.
 */
#include "platform/sysbase0/KorMetaClassId.h"

const CLSID CLSID_KorMetaClass = KorGuid("b2e7c4a0-5d19-4f83-a6c2-7e0d9f31b845");
