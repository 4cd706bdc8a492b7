/*
 * Checks where the data and configuration folders of the user are found and how the data folder is
 * created. The environment steers the answers, so each test changes it through ScopedEnv, whose
 * destructor restores it when the test ends.
 */
#include "platform/os/KorUserFolders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>

#include "tests/support/KorTestTempFolder.h"

namespace {

// Sets or unsets variables for one test and puts the old values back.
class ScopedEnv {
 public:
  void Set(const char* name, const char* value) {
    // Only the first Set of a name saves the old value; a later one would save the test's own
    // value instead. nullopt records that the variable was unset, which differs from being empty.
    if (!saved_.count(name)) {
      const char* old = getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(KorUserFolders, XdgVariablesWinWhenAbsoluteElseTheHomeFolderIsUsed) {
  KorTestTempFolder dir;
  ScopedEnv env;
  // The trailing '/' must not lead to a doubled one in the expected paths.
  env.Set("HOME", dir.Path("home/").c_str());
  struct Case {
    const char* data;
    const char* config;
    std::string wantData;
    std::string wantConfig;
  };
  const Case cases[] = {
      {nullptr, nullptr, dir.Path("home/.local/share"), dir.Path("home/.config")},
      {"relative/data", "", dir.Path("home/.local/share"), dir.Path("home/.config")},
      {"/xdg/data//", "/xdg/config/", "/xdg/data", "/xdg/config"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wantData);
    // A null value unsets the variable. Unset, empty and relative values all fall back to the home
    // folder.
    env.Set("XDG_DATA_HOME", c.data);
    env.Set("XDG_CONFIG_HOME", c.config);
    std::string data = "untouched", config = "untouched";
    EXPECT_EQ(KorGetLocalAppDataFolder(false, &data), S_OK);
    EXPECT_EQ(KorGetConfigFolder(&config), S_OK);
    EXPECT_EQ(data, c.wantData);
    EXPECT_EQ(config, c.wantConfig);
  }
  // Without HOME the password database names the home folder.
  env.Set("HOME", nullptr);
  env.Set("XDG_DATA_HOME", nullptr);
  std::string data;
  ASSERT_EQ(KorGetLocalAppDataFolder(false, &data), S_OK);
  EXPECT_EQ(data.front(), '/');
  // The home folder is not known here, so only the ending is compared; "/.local/share" has 13
  // characters.
  EXPECT_EQ(data.substr(data.size() - 13), "/.local/share");
}

TEST(KorUserFolders, CreationMakesPrivateFoldersAndReportsWhatBlocksIt) {
  KorTestTempFolder dir;
  ScopedEnv env;
  env.Set("XDG_DATA_HOME", dir.Path("a/b/c").c_str());
  std::string data;
  ASSERT_EQ(KorGetLocalAppDataFolder(true, &data), S_OK);
  struct stat st {};
  ASSERT_EQ(stat(dir.Path("a/b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask drops the file type bits and leaves the permissions: access for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(KorGetLocalAppDataFolder(true, &data), S_OK);  // already there

  dir.WriteFile("file", "x");
  env.Set("XDG_DATA_HOME", dir.Path("file/sub").c_str());
  data = "untouched";
  EXPECT_EQ(KorGetLocalAppDataFolder(true, &data), KorHResultFromWin32(3));  // ENOTDIR
  // The output is written only on success.
  EXPECT_EQ(data, "untouched");
  // Here the file is itself the folder asked for. The result is still Win32 error 3, not the
  // 0x80070050 that EEXIST translates to.
  env.Set("XDG_DATA_HOME", dir.Path("file").c_str());
  EXPECT_EQ(KorGetLocalAppDataFolder(true, &data), KorHResultFromWin32(3));
}

}  // namespace
