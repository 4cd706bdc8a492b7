// KOR_ORB_API: the mark of what libKorOrbSystem.so exports.
//
// The library is compiled with hidden visibility (-fvisibility=hidden -fvisibility-inlines-hidden): a
// class, function or variable is reachable from outside the library only when its declaration in a
// public (installed) header carries this mark. Mark, in the header:
//
//   class KOR_ORB_API KorOrbThing { ... };             a class: its members, static data, virtual
//   struct KOR_ORB_API KorOrbRecord { ... };            table and type information (nested classes too)
//   KOR_ORB_API HRESULT KorOrbDoThing(int value);      a free function, also inside a namespace
//   friend KOR_ORB_API bool operator==(...);           a friend defined out of line (not covered by
//                                                      its class's mark)
//   extern KOR_ORB_API const IID IID_KorIOrbThing;     a variable
//
// Templates and functions defined wholly in the header need no mark. Headers that are the library's own
// plumbing are listed as INTERNAL in their folder's CMakeLists.txt (kor_library_folder): they are not
// installed and nothing in them is marked. A public header never includes an internal one.
//
// The vault-site library has its own mark, KOR_ORB_SITES_API (sites/KorOrbVaultSitesExport.h).
#pragma once

#define KOR_ORB_API __attribute__((visibility("default")))
