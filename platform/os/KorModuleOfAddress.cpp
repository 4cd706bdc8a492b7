/*
 * Asks the dynamic loader which module holds an address and splits the answer into a full path and
 * a base name. An object is looked up through the table pointer stored at its start.
 */
#include "platform/os/KorModuleOfAddress.h"

#include <dlfcn.h>
#include <link.h>

#include "platform/os/KorPosix.h"

namespace {
std::string ExecutablePath() {
  std::string path;
  return KorOs::ReadLink("/proc/self/exe", path) ? path : std::string();
}

std::string AbsolutePath(const char* name) {
  if (name[0] == '/') return name;
  std::string path;
  return KorOs::RealPath(name, path) ? path : std::string(name);
}
}  // namespace

KorModuleFileName KorModuleOfAddress(const void* address) {
  KorModuleFileName module;
  if (!address) return module;
  Dl_info info{};
  link_map* map = nullptr;
  if (::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return module;
  // The executable's own entry has an empty loader name.
  if (map && map->l_name && map->l_name[0] == '\0') {
    module.fullPath = ExecutablePath();
  } else if (info.dli_fname && *info.dli_fname) {
    module.fullPath = AbsolutePath(info.dli_fname);
  }
  // Reached with an empty path when the /proc link of the executable could not be read; the
  // loader's own name then serves.
  if (module.fullPath.empty() && info.dli_fname) module.fullPath = info.dli_fname;
  std::size_t slash = module.fullPath.rfind('/');
  module.baseName = slash == std::string::npos ? module.fullPath : module.fullPath.substr(slash + 1);
  return module;
}

KorModuleFileName KorModuleOfObject(const void* object) {
  if (!object) return {};
  // The first word of a polymorphic object is read as its virtual table pointer, so an object
  // without virtual functions would yield an arbitrary address.
  return KorModuleOfAddress(*static_cast<const void* const*>(object));
}
