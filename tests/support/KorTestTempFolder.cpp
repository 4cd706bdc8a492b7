#include "tests/support/KorTestTempFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

namespace {

// The process that loaded the test program; a forked child still holds its parent's value here.
const pid_t gLoadedPid = ::getpid();

std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// True in a child process of a test: a forked death-test child, or a re-executed one ("threadsafe"
// style, which GoogleTest runs with its internal flag set).
bool InChildOfTest() {
  return ::getpid() != gLoadedPid || !GTEST_FLAG_GET(internal_run_death_test).empty();
}

std::string ChildrenFolderOf(const std::string& temporary, pid_t parent) {
  return temporary + "/KorOrbTestChildren." + std::to_string(parent);
}

// Gives back write access to every folder below `root`, then removes it with everything in it.
void RemoveTree(const std::string& root) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(root.c_str(), 0700);
  std::filesystem::remove_all(root, ec);
}

// The temporary folders under which this process's children may have made their folders.
struct ChildFolders {
  std::mutex mutex;
  std::set<std::string> temporaries;
};

ChildFolders& Children() {
  static ChildFolders* const children = new ChildFolders;  // used from atexit: never destroyed
  return *children;
}

void RemoveChildFoldersAtExit() {
  if (::getpid() == gLoadedPid && GTEST_FLAG_GET(internal_run_death_test).empty())
    KorRemoveChildTempFolders();
}

// Remembers the current temporary folder as one where children may make folders (TMPDIR may change).
void NoteTemporaryFolderForChildren() {
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(RemoveChildFoldersAtExit); });
  std::lock_guard<std::mutex> lock(Children().mutex);
  Children().temporaries.insert(TemporaryFolder());
}

}  // namespace

void KorRemoveChildTempFolders() {
  NoteTemporaryFolderForChildren();
  std::set<std::string> temporaries;
  {
    std::lock_guard<std::mutex> lock(Children().mutex);
    temporaries = Children().temporaries;
  }
  for (const std::string& temporary : temporaries) RemoveTree(ChildrenFolderOf(temporary, ::getpid()));
}

KorTestTempFolder::KorTestTempFolder() {
  std::string parent = TemporaryFolder();
  if (InChildOfTest()) {
    parent = ChildrenFolderOf(parent, ::getppid());
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
      std::perror("KorTestTempFolder: mkdir");
      std::abort();
    }
  } else {
    NoteTemporaryFolderForChildren();
  }
  std::string pattern = parent + "/KorOrbTest.XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) {
    std::perror("KorTestTempFolder: mkdtemp");
    std::abort();
  }
  root_ = buffer.data();
}

KorTestTempFolder::~KorTestTempFolder() {
  RemoveTree(root_);
  // Children of this test have ended by now (checks in children are synchronous).
  if (!InChildOfTest()) KorRemoveChildTempFolders();
}

std::string KorTestTempFolder::WriteFile(const std::string& name, const std::string& bytes) const {
  std::string path = Path(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string KorTestTempFolder::ReadFile(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}
