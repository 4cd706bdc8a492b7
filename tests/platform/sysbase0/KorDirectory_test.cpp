/*
 * Checks the folder-reading calls against a real temporary folder: opening gives a handle, each
 * read gives one name until S_FALSE marks the end, and closing gives the handle back. Failures
 * must come as the HRESULT of the system's errno.
 */
#include "platform/sysbase0/KorDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/os/KorErrno.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

TEST(KorDirectory, ReadsEveryEntryThenTheEnd) {
  KorTestTempFolder dir;
  dir.WriteFile("a", "");
  dir.WriteFile("b", "");
  KorDirectory* raw = nullptr;
  ASSERT_EQ(KorOpenDirectory(KorUnicodeString(dir.Root()), &raw), S_OK);
  // Owns the handle, so a failed check further down does not leak it.
  KorDirectoryPtr handle(raw);
  std::vector<std::string> names;
  KorUnicodeString name;
  HRESULT hr;
  while ((hr = KorReadDirectory(handle.get(), &name)) == S_OK) names.push_back(name.ConvertToChar());
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_TRUE(name.IsEmpty());
  // The system gives entries in no fixed order, so they are sorted before comparing; "." and ".."
  // are reported too.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a", "b"}));
  // release() hands the handle over, otherwise the smart pointer would close it a second time.
  EXPECT_EQ(KorCloseDirectory(handle.release()), S_OK);
}

TEST(KorDirectory, OpenFailsWithTheSystemCode) {
  KorTestTempFolder dir;
  dir.WriteFile("file", "");
  struct Case {
    std::string path;
    HRESULT hr;
  };
  const Case cases[] = {{dir.Path("missing"), KorHResultFromErrno(ENOENT)},
                        {dir.Path("file"), KorHResultFromErrno(ENOTDIR)},
                        {"", E_INVALIDARG}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Starts as a non-null address that is never read, to show that a failed open clears it.
    KorDirectory* out = reinterpret_cast<KorDirectory*>(&out);
    EXPECT_EQ(KorOpenDirectory(KorUnicodeString(c.path), &out), c.hr);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(KorCloseDirectory(nullptr), E_INVALIDARG);
}

}  // namespace
