// KorRealPathCache against KorGetRealPath on real folders with links: the same code and text for every
// path, in every order, and each parent resolved once.
#include "platform/sysbase0/KorRealPathCache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os/KorSysCalls.h"
#include "platform/sysbase0/KorFileServices.h"
#include "tests/support/KorSysFaults.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

// The result code with the resolved path as native bytes, so that both ways of resolving can be
// compared even for names that are not valid UTF-8.
struct Answer {
  HRESULT hr;
  std::string text;
};

// The reference answer. KorGetRealPath hands over a new string that the caller must delete, hence
// the unique_ptr; if none is returned the text stays empty.
Answer Slow(const KorUnicodeString& path) {
  KorUnicodeString* real = nullptr;
  const HRESULT hr = KorGetRealPath(&path, &real);
  std::unique_ptr<KorUnicodeString> owned(real);
  std::string text;
  if (owned) owned->ToNative(text);
  return {hr, text};
}

// The cache's answer in the same form. On failure the text is dropped, because the output string
// then still holds its starting value and not a path.
Answer Fast(KorRealPathCache& cache, const KorUnicodeString& path) {
  KorUnicodeString real("untouched");
  const HRESULT hr = cache.GetRealPath(path, real);
  std::string text;
  real.ToNative(text);
  return {hr, FAILED(hr) ? std::string() : text};
}

class KorRealPathCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(dir_.Path("real").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir_.Path("real/sub").c_str(), 0755), 0);
    dir_.WriteFile("real/a.txt", "a");
    dir_.WriteFile("real/sub/b.txt", "b");
    dir_.WriteFile("real/\xff\xfe name", "bytes");
    dir_.WriteFile("file", "f");
    // A relative link to a folder, then an absolute link to that link, so a parent may need one or
    // two steps to resolve. The links inside real cover a leaf that points to a file, to a folder,
    // to nothing and to itself.
    ASSERT_EQ(::symlink("real", dir_.Path("link").c_str()), 0);
    ASSERT_EQ(::symlink(dir_.Path("link").c_str(), dir_.Path("link2").c_str()), 0);
    ASSERT_EQ(::symlink("a.txt", dir_.Path("real/la").c_str()), 0);
    ASSERT_EQ(::symlink("sub", dir_.Path("real/ls").c_str()), 0);
    ASSERT_EQ(::symlink("missing", dir_.Path("real/dangling").c_str()), 0);
    ASSERT_EQ(::symlink("loop", dir_.Path("real/loop").c_str()), 0);
  }

  // The paths of the table, every form the cache takes or hands on.
  std::vector<KorUnicodeString> Paths() const {
    std::vector<KorUnicodeString> paths;
    // real/sub/b.txt is listed twice, so even the first pass asks again for a path already
    // answered. The file/x and missing/x entries have a parent that is no folder or does not
    // exist.
    for (const char* name :
         {"real/a.txt", "real/la", "real/ls", "real/dangling", "real/missing", "real/loop", "real/\xff\xfe name",
          "real/sub/b.txt", "link/a.txt", "link/la", "link/sub/b.txt", "link2/sub/b.txt", "link/sub/../a.txt",
          "real/.", "real/..", "real/sub/", "real//a.txt", "real/./a.txt", "file", "file/x", "missing/x",
          "link/missing/x", "real/a.txt/", "real/sub/b.txt"}) {
      paths.emplace_back(dir_.Path(name));
    }
    for (const char* other : {"/", "/tmp", "/no-such-folder-here/x", "relative/a.txt", "a.txt"}) {
      paths.emplace_back(other);
    }
    // The length has to be given: 8 units counts the NUL and the b after it, where a plain literal
    // would end at the NUL.
    paths.emplace_back(std::u16string(u"/tmp/a\0b", 8));  // holds a NUL
    paths.emplace_back("");
    return paths;
  }

  KorTestTempFolder dir_;
};

TEST_F(KorRealPathCacheTest, AnswersAsTheFullResolutionInEveryOrder) {
  const std::vector<KorUnicodeString> paths = Paths();
  // Forwards twice (the second pass meets every parent already resolved), then backwards.
  KorRealPathCache cache;
  for (int pass = 0; pass < 3; ++pass) {
    for (std::size_t k = 0; k < paths.size(); ++k) {
      // Passes 0 and 1 take index k; pass 2 counts down, so k = 0 picks the last path, the empty
      // one.
      const KorUnicodeString& path = paths[pass < 2 ? k : paths.size() - 1 - k];
      SCOPED_TRACE(path.ConvertToChar() + " pass " + std::to_string(pass));
      const Answer slow = Slow(path);
      const Answer fast = Fast(cache, path);
      EXPECT_EQ(fast.hr, slow.hr);
      // After a failure only the codes are compared, since neither side has a path to offer.
      if (SUCCEEDED(slow.hr)) {
        EXPECT_EQ(fast.text, slow.text);
      }
    }
  }
  // A fresh cache for each path: no earlier parent to lean on.
  for (const KorUnicodeString& path : paths) {
    SCOPED_TRACE(path.ConvertToChar());
    KorRealPathCache fresh;
    const Answer slow = Slow(path);
    const Answer fast = Fast(fresh, path);
    EXPECT_EQ(fast.hr, slow.hr);
    if (SUCCEEDED(slow.hr)) {
      EXPECT_EQ(fast.text, slow.text);
    }
  }
}

TEST_F(KorRealPathCacheTest, FailureLeavesTheOutputAlone) {
  KorRealPathCache cache;
  KorUnicodeString real("kept");
  EXPECT_EQ(cache.GetRealPath(KorUnicodeString(""), real), E_INVALIDARG);
  EXPECT_EQ(real.ConvertToChar(), "kept");
  // A link to itself passes the argument check and fails only while being resolved, so this covers
  // a later way out than the empty path above.
  EXPECT_TRUE(FAILED(cache.GetRealPath(KorUnicodeString(dir_.Path("real/loop")), real)));
  EXPECT_EQ(real.ConvertToChar(), "kept");
}

// The counters live outside the test because the replacement functions below are lambdas without
// captures and can reach only static storage.
std::size_t realpathCalls = 0;
std::size_t lstatCalls = 0;

TEST_F(KorRealPathCacheTest, ResolvesEachParentOnceAndEachLeafWithOneLstat) {
  for (int i = 0; i < 50; ++i) dir_.WriteFile("real/sub/f" + std::to_string(i), "x");
  KorSysCallOverride calls;
  // Static for the same reason: the replacements forward to the real calls through this pointer
  // without capturing it.
  static const KorSysCallTable* saved = &calls.Saved();
  realpathCalls = lstatCalls = 0;
  calls.Table().realpath = [](const char* path, char* resolved) {
    ++realpathCalls;
    return saved->realpath(path, resolved);
  };
  calls.Table().lstat = [](const char* path, struct stat* info) {
    ++lstatCalls;
    return saved->lstat(path, info);
  };
  KorRealPathCache cache;
  for (int i = 0; i < 50; ++i) {
    KorUnicodeString real;
    // All 50 files share the parent link/sub, so the first request resolves it and the other 49
    // should find it in the cache.
    ASSERT_EQ(cache.GetRealPath(KorUnicodeString(dir_.Path("link/sub/f" + std::to_string(i))), real), S_OK);
    EXPECT_EQ(real.ConvertToChar(), Slow(KorUnicodeString(dir_.Path("real/sub/f" + std::to_string(i)))).text);
    // Each round the reference adds one call and this takes it away: 1 + 50 - 50 leaves the single
    // call made for the shared parent.
    realpathCalls -= 1;  // the reference resolution above
  }
  EXPECT_EQ(realpathCalls, 1u);
  EXPECT_EQ(lstatCalls, 50u);
}

}  // namespace
