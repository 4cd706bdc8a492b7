// CLSID_KorMetaClass: the identifier an object answers in QueryInterface with its meta class object
// (a const KorMetaClass*, no reference counting: meta classes live as long as the process).
#pragma once

#include "platform/sysbase0/KorGuid.h"
#include "platform/sysbase0/KorOrbExport.h"

extern KOR_ORB_API const CLSID CLSID_KorMetaClass;
