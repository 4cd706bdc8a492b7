/*
 * Gives each check its own folder tree and environment inside a child process, and offers small
 * helpers that read files, test paths and format values for messages. Order matters in the child:
 * the root is resolved first, the subfolders are built from it, inherited variables are cleared,
 * folder variables are set, and the caller's changes come last.
 */
#include "tests/support/KorLocalStorageChild.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/KorTestTempFolder.h"

namespace {

// Switches that would change what a check sees; each check sets the ones it
// wants.
const char* const kClearedVariables[] = {"KOR_DEVELOPMENT_STAGE",
                                         "KOR_ARK_FLAGS",
                                         "KOR_TEST_TEMPORARY_FOLDER",
                                         "KOR_TEST_NAME",
                                         "KOR_TEST_CONTEXT",
                                         "KOR_ADMIN_SETTINGS_DIR",
                                         "RUX_CUSTOM_LS_FOLDER_PATH",
                                         "RUX_NO_LS_FOLDER_CONTENT_CHECK",
                                         "RUX_NO_LS_FOLDER_NETPATH_CHECK",
                                         "RUX_MANAGE_MULTIPLE_LS_FOLDERS",
                                         "RUX_DELETE_MANAGED",
                                         "ORB_INHIBATE_LOCAL_STORAGE_REMOVAL",
                                         "ORB_DUMP_LOCAL_STORAGE_LOCK_TABLE",
                                         "ORB_DUMP_LOCAL_STORAGE_LOCKS",
                                         "TMPDIR"};

}  // namespace

std::string KorLocalStorageFolders::MakeFolder(const std::string& name) const {
  const std::string path = root + "/" + name;
  std::filesystem::create_directories(path);
  return path;
}

// The stream is a temporary, so it is closed at the end of its statement, before the path is
// returned. An existing file is replaced. With "a/b.txt" the folder "a" is made first.
std::string KorLocalStorageFolders::WriteFile(const std::string& name, const std::string& bytes) const {
  const std::string path = root + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

void KorExpectLocalStorageInChild(const std::vector<KorEnvChange>& env,
                                  const std::function<std::string(const KorLocalStorageFolders&)>& check) {
  KorExpectInChild([&] {
    KorTestTempFolder dir;  // removed by the parent when the child has ended
    KorLocalStorageFolders folders;
    // By its real path: the library resolves the paths it is given.
    std::error_code error;
    // On error canonical answers an empty path, which would put the subfolders directly under "/",
    // hence the fallback to the unresolved root.
    folders.root = std::filesystem::canonical(dir.Root(), error).string();
    if (error) folders.root = dir.Root();
    folders.home = folders.MakeFolder("home");
    folders.data = folders.MakeFolder("data");
    folders.config = folders.MakeFolder("config");
    folders.temp = folders.MakeFolder("temp");
    // Clearing comes before KorApplyEnv, so a switch listed in env survives.
    for (const char* name : kClearedVariables) unsetenv(name);
    setenv("HOME", folders.home.c_str(), 1);
    setenv("XDG_DATA_HOME", folders.data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folders.config.c_str(), 1);
    setenv("KorTemp", folders.temp.c_str(), 1);
    KorApplyEnv(env);
    return check(folders);
  });
}

std::string KorReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// symlink_status does not follow links, so a dangling link counts as present. A missing path
// answers false without throwing.
bool KorPathExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::string KorShow(HRESULT hr) {
  char text[16];
  // The text needs 11 of the 16 bytes, terminator included; E_FAIL gives "0x80004005".
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}
