// Shared pieces of the file-safety tests: the process-wide setup (KorTemp in a folder of the test
// program, made before the registry and removed at exit) is in KorOrbFileSafety_test.cpp; here: a test
// folder with a real path, URLs of its files (those of the site tests) and a file's status.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/os/KorPosix.h"
#include "tests/sites/FileSiteTestSupport.h"
#include "tests/support/KorTestTempFolder.h"

namespace filetest {

// A test folder whose path is real (symbolic links resolved), so that URLs made from it compare alike.
class Folder {
 public:
  Folder() : root_(sitetest::RealPath(dir_.Root())) {}
  const std::string& Root() const { return root_; }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes, mode_t mode = 0644) const {
    dir_.WriteFile(name, bytes);
    ::chmod(Path(name).c_str(), mode);
    return Path(name);
  }
  std::string Read(const std::string& name) const { return dir_.ReadFile(name); }
  // The names in the folder (a leftover temporary file shows here).
  std::vector<std::string> Names(const std::string& sub = "") const {
    std::vector<std::string> names;
    KorOs::ListFolder((sub.empty() ? root_ : Path(sub)).c_str(), names);
    return names;
  }

 private:
  KorTestTempFolder dir_;
  std::string root_;
};

using sitetest::Exists;
using sitetest::UrlOf;

inline mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

inline mode_t Umask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace filetest
