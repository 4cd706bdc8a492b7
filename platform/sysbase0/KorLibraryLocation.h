// Where the library finds, at run time, the files installed with it. Everything is found relative to
// the module that holds the library's code (libKorOrbSystem.so, or the program the library's objects are
// linked into), so that an installed tree copied to another prefix, or the build tree, works as it is:
//   <module folder>/<libdir -> datadir>/KorOrbSystem    the shipped message catalogs
//   <module folder>/libKorOrbVaultSites.so.<major>      the companion library of vault sites
// Internal: not installed.
#pragma once

#include <string>
#include <vector>

// The folders that may hold the shipped message catalogs, in search order: the data folder of the
// layout above, then the same folder as the build tree lays it out (<module folder>/../share/KorOrbSystem),
// then the data folder of the configured install prefix. Folders that do not exist are left out.
std::vector<std::string> KorShippedCatalogFolders();

// True when the library's code is in the shared library libKorOrbSystem.so; false when its objects are
// linked into a program (the orb tool, the test programs).
bool KorLibraryIsSharedLibrary();

// The path of the companion vault-site library beside libKorOrbSystem.so, or empty when the library's
// code is not in that shared library (objects linked into a program) or no companion lies beside it.
std::string KorCompanionModulePath();
