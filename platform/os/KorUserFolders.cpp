#include "platform/os/KorUserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/os/KorErrno.h"
#include "platform/os/KorPosix.h"

namespace {

bool IsAbsolute(const char* path) {
  return path != nullptr && path[0] == '/';
}

// The home folder: HOME when absolute, else the password database's entry of the real user.
bool HomeFolder(std::string* home) {
  const char* env = std::getenv("HOME");
  if (IsAbsolute(env)) {
    *home = env;
    return true;
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return false;
  }
  if (!IsAbsolute(found->pw_dir)) return false;
  *home = found->pw_dir;
  return true;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// mkdir -p with mode 0700 for the folders it makes; a file in the way is ENOTDIR.
HRESULT MakeFolders(const std::string& path) {
  if (KorOs::MakeFolders(path, 0700) != 0) return KorHResultFromErrno(errno == EEXIST ? ENOTDIR : errno);
  struct stat st {};
  if (KorOs::Stat(path.c_str(), &st) != 0) return KorHResultFromLastErrno();
  return S_ISDIR(st.st_mode) ? S_OK : KorHResultFromErrno(ENOTDIR);
}

// The folder named by the variable `variable` when it is absolute, else `underHome` in the home folder.
bool XdgFolder(const char* variable, const char* underHome, std::string* folder) {
  const char* value = std::getenv(variable);
  if (IsAbsolute(value)) {
    *folder = WithoutTrailingSlashes(value);
    return true;
  }
  std::string home;
  if (!HomeFolder(&home)) return false;
  *folder = WithoutTrailingSlashes(WithoutTrailingSlashes(home) + underHome);
  return true;
}

}  // namespace

HRESULT KorGetConfigFolder(std::string* folder) {
  return XdgFolder("XDG_CONFIG_HOME", "/.config", folder) ? S_OK : E_FAIL;
}

HRESULT KorGetLocalAppDataFolder(bool create, std::string* folder) {
  std::string result;
  if (!XdgFolder("XDG_DATA_HOME", "/.local/share", &result)) return E_FAIL;
  if (create) {
    HRESULT hr = MakeFolders(result);
    if (FAILED(hr)) return hr;
  }
  *folder = result;
  return S_OK;
}
