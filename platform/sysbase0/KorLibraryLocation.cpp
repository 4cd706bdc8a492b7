/*
 * Locates installed files from the path of the module that contains this code, so the results
 * follow the tree wherever it is copied. Each query asks for the module again and keeps nothing
 * between calls. The build macros supply the folders and names, and a candidate is tested on disk
 * before it is returned.
 */
#include "platform/sysbase0/KorLibraryLocation.h"

#include <sys/stat.h>

#include "platform/os/KorModuleOfAddress.h"
#include "platform/os/KorPosix.h"

#ifndef KOR_DATA_FROM_LIBRARY_DIR
#define KOR_DATA_FROM_LIBRARY_DIR "../share/KorOrbSystem"
#endif
#ifndef KOR_INSTALLED_CATALOG_DIR
#define KOR_INSTALLED_CATALOG_DIR ""
#endif
#ifndef KOR_LIBRARY_FILE_PREFIX
#define KOR_LIBRARY_FILE_PREFIX "libKorOrbSystem.so"
#endif
#ifndef KOR_COMPANION_MODULE
#define KOR_COMPANION_MODULE ""
#endif

namespace {

// Any function of this file: its address names the module holding the library's code.
KorModuleFileName LibraryModule() {
  return KorModuleOfAddress(reinterpret_cast<const void*>(&KorCompanionModulePath));
}

// A bare file name gives "." and the root is kept: "/a.so" yields "/", "/usr/lib/a.so" yields
// "/usr/lib".
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

bool Exists(const std::string& path, bool folder) {
  struct stat status {};
  return KorOs::Stat(path.c_str(), &status) == 0 &&
         (folder ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode));
}

}  // namespace

std::vector<std::string> KorShippedCatalogFolders() {
  std::vector<std::string> folders;
  auto add = [&folders](const std::string& folder) {
    if (folder.empty() || !Exists(folder, true)) return;
    // With the default macro the first two candidates are the same text, so the second is dropped
    // here; the comparison is by spelling.
    for (const std::string& known : folders) {
      if (known == folder) return;
    }
    folders.push_back(folder);
  };
  const KorModuleFileName module = LibraryModule();
  if (!module.fullPath.empty()) {
    const std::string folder = FolderOf(module.fullPath);
    add(folder + "/" + KOR_DATA_FROM_LIBRARY_DIR);
    add(folder + "/../share/KorOrbSystem");
  }
  add(KOR_INSTALLED_CATALOG_DIR);
  return folders;
}

bool KorLibraryIsSharedLibrary() {
  // rfind limited to position 0 is a prefix test, so a versioned name such as libKorOrbSystem.so.1
  // matches too.
  return LibraryModule().baseName.rfind(KOR_LIBRARY_FILE_PREFIX, 0) == 0;
}

std::string KorCompanionModulePath() {
  const std::string companion = KOR_COMPANION_MODULE;
  if (companion.empty() || !KorLibraryIsSharedLibrary()) return {};
  const std::string path = FolderOf(LibraryModule().fullPath) + "/" + companion;
  return Exists(path, false) ? path : std::string();
}
