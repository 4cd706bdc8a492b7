// The per-user folders of the tool tests of the local storage (orb lstor, orb
// fd): HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and KorTemp point at a folder of
// the test, and orb inherits them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/KorTestTempFolder.h"

namespace orbtest {

// Points the environment at folders below dir_ for one test and puts the earlier values back
// afterwards. A derived fixture with its own SetUp or TearDown has to call these too.
class OrbLocalStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = getenv(name);
      // Keeps unset (nullopt) apart from set but empty, so that TearDown can restore either state
      // exactly.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    // canonical resolves symbolic links and needs an existing folder, which dir_ has made by now.
    // Path, Default and Url build on the resolved name.
    root_ = std::filesystem::canonical(dir_.Root()).string();
    for (const char* name : {"home", "data", "config", "temp", "work"})
      std::filesystem::create_directories(root_ + "/" + name);
    setenv("HOME", (root_ + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("KorTemp", (root_ + "/temp").c_str(), 1);
    // Values from the environment the tests were started in must not reach orb.
    unsetenv("RUX_DELETE_MANAGED");
    unsetenv("KOR_ADMIN_SETTINGS_DIR");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  std::string Default() const { return Path("data/Norvale/PLM_LocalResult"); }
  std::string Url(const std::string& name) const { return "file:/" + Path(name); }
  std::vector<std::string> Copies() const {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a folder that does not exist yet gives an empty list instead of an
    // exception. The order of the names is unspecified.
    for (const auto& e : std::filesystem::directory_iterator(Default(), error)) {
      if (e.path().extension() == ".fd") names.push_back(e.path().string());
    }
    return names;
  }

  static constexpr const char* kVariables[] = {"HOME",    "XDG_DATA_HOME",      "XDG_CONFIG_HOME",
                                               "KorTemp", "RUX_DELETE_MANAGED", "KOR_ADMIN_SETTINGS_DIR"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  KorTestTempFolder dir_;
  std::string root_;
};

}  // namespace orbtest
