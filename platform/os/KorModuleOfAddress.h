// The loaded module (shared library or executable) that holds an address: for naming the library behind
// an implementation object in log texts.
#pragma once

#include <string>

#include "platform/sysbase0/KorOrbExport.h"

struct KOR_ORB_API KorModuleFileName {
  std::string baseName;  // file name without folders: "libKorOrbSystem.so.0"
  std::string fullPath;  // absolute path when it can be learned, else the name the loader knows
  bool empty() const { return baseName.empty(); }
};

// The module whose mapped image contains `address` (code or data). Both texts are empty when no loaded
// module contains it (null, stack or heap addresses). Does not change the module's load count.
KOR_ORB_API KorModuleFileName KorModuleOfAddress(const void* address);

// The module of the code of a polymorphic object: the module of its virtual table. Empty for null.
// A class without an out-of-line virtual function has a copy of its table in every module that builds
// such objects; the answer is then the module whose copy the object was built with.
// REQUIRES: `object` is null or points to an object of a class with virtual functions.
KOR_ORB_API KorModuleFileName KorModuleOfObject(const void* object);
