// KorTestTempFolder: a fresh folder for one test, under the temporary folder (TMPDIR, else /tmp), made
// by the constructor and removed with everything in it by the destructor.
//
//   KorTestTempFolder dir;
//   std::string file = dir.Path("a.txt");  // "<folder>/a.txt"
//
// A child process of a test (a death test or KorExpectInChild, which often end without running
// destructors) makes its folders inside "KorOrbTestChildren.<parent pid>" under the temporary folder; the
// parent removes that folder when a child check ends (KorRemoveChildTempFolders), when one of its own
// folders is removed, and when it exits, so no test leaves folders behind.
#pragma once

#include <string>

class KorTestTempFolder {
 public:
  KorTestTempFolder();  // aborts the test program when no folder can be made
  ~KorTestTempFolder();
  KorTestTempFolder(const KorTestTempFolder&) = delete;
  KorTestTempFolder& operator=(const KorTestTempFolder&) = delete;

  // The folder, without a trailing "/".
  const std::string& Root() const { return root_; }
  // The folder joined with `name` ("" gives the folder).
  std::string Path(const std::string& name = "") const { return name.empty() ? root_ : root_ + "/" + name; }
  // Writes `bytes` to the file `name` (made or replaced) and answers its path.
  std::string WriteFile(const std::string& name, const std::string& bytes) const;
  // The bytes of the file `name` (empty when it cannot be read).
  std::string ReadFile(const std::string& name) const;

 private:
  std::string root_;
};

// Removes, with everything in them, the folders that child processes of this process made (see above).
// Safe to call at any time from the test's own thread; a child still running would lose its folders.
void KorRemoveChildTempFolders();
