// KOR_ORB_SITES_API: the mark of what libKorOrbVaultSites.so exports.
//
// The sites library is compiled with hidden visibility, as the core is: what an application or a tool
// calls directly (a function, a class, a variable declared in one of the public headers listed in
// sites/CMakeLists.txt) carries this mark, written where KOR_ORB_API goes for the core (see
// platform/sysbase0/KorOrbExport.h). Components reached only by class name through the registry need no
// mark: the library's object model finds them through their registration.
#pragma once

#define KOR_ORB_SITES_API __attribute__((visibility("default")))
