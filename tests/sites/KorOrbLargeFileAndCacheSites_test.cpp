// The large-file site (working folder, large-file URLs, hard links) and the temporary cache site (fresh
// URLs in a private folder under "KorTemp").
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbHardLinkManager.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "sites/KorOrbTemporaryCacheFileVaultSite.h"
#include "tests/sites/FileSiteTestSupport.h"
#include "tests/support/KorChildProcess.h"

namespace {

using sitetest::As;
using sitetest::Exists;
using sitetest::UrlOf;

// Drives two file-backed vault sites through their component interfaces and checks the outcome on
// disk with plain POSIX calls. The large-file cases turn identifiers into URLs, turn those URLs
// back into paths, and run a batch copy whose results are told apart by inode number. SetUp starts
// the site on a folder that nobody has made yet; the case about bad folder settings starts a site
// of its own for each row instead. The temporary-cache case runs in a child process, so its
// KorTemp setting does not reach the other tests.
class LargeFileSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Paths are compared as text further down, so the root is taken in its resolved form and the
    // expected paths are built from it.
    root_ = sitetest::RealPath(dir_.Root());
    head_ = root_ + "/cache/LargeFileWorkingDir";
    site_ = sitetest::StartSite("KorOrbLargeFileTestVaultSite", {{"Zan.SessionCacheHead", head_}});
    links_ = As<KorIOrbHardLinkManager>(site_, IID_KorIOrbHardLinkManager);
  }

  // Declared first and so destroyed last: the site and its interface are released before the
  // folder is removed.
  KorTestTempFolder dir_;
  std::string root_, head_;
  KorArkSR<KorIOrbSoftComponent> site_;
  KorArkSR<KorIOrbHardLinkManager> links_;
};

// Asking for a URL is enough to make the folder; no file has to be written first.
TEST_F(LargeFileSiteTest, TheWorkingFolderIsMadePrivateAtItsFirstNeed) {
  struct stat info;
  EXPECT_NE(::lstat(head_.c_str(), &info), 0) << "Init makes nothing";
  KorOrbUrl url;
  ASSERT_EQ(links_->ComputeURLForLargeFileAccess(KorUnicodeString("big.bin"), url), S_OK);
  ASSERT_EQ(::lstat(head_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask keeps only the permission bits, as st_mode also carries the file type. 0700 leaves
  // group and others without any access.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Bad settings differ in when they fail. An absent or relative folder is refused while the site
// starts; an absolute one that is unsuitable on disk lets the site start and is refused when the
// first URL is computed.
TEST(LargeFileSiteInitTest, AMissingOrRelativeFolderFailsInitAForeignOneFailsItsUrls) {
  KorTestTempFolder dir;
  const std::string open = dir.Path("open");
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);  // writable by others: anyone could plant files in it
  // The link leads to a folder that is itself private (0700), so a refusal of the link row comes
  // from the link and not from the permissions behind it.
  const std::string target = dir.Path("elsewhere");
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(target.c_str(), dir.Path("link").c_str()), 0);
  // Makes an empty file. If open failed, close would get -1 and fail as well, so one assertion
  // covers both calls.
  ASSERT_EQ(::close(::open(dir.Path("file").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
  struct Case {
    const char* what;
    std::string head;
    HRESULT init;
    HRESULT url;  // of a large-file URL once Init succeeded
  };
  for (const Case& c :
       {Case{"missing", "", E_INVALIDARG, S_OK}, Case{"relative", "rel/dir", E_INVALIDARG, S_OK},
        Case{"others may write", open, S_OK, E_ACCESSDENIED},
        Case{"symbolic link", dir.Path("link"), S_OK, E_ACCESSDENIED},
        Case{"a file squats the name", dir.Path("file"), S_OK, E_ACCESSDENIED}}) {
    SCOPED_TRACE(c.what);
    HRESULT hr = S_OK;
    std::vector<std::pair<std::string, std::string>> properties;
    // An empty head leaves the property out altogether, so the "missing" row tests an absent
    // setting, not an empty one.
    if (!c.head.empty()) properties.push_back({"Zan.SessionCacheHead", c.head});
    KorArkSR<KorIOrbSoftComponent> site =
        sitetest::StartSite("KorOrbLargeFileTestVaultSite", properties, &hr);
    EXPECT_EQ(hr, c.init);
    // For these rows the url column is never read; its S_OK is only a filler.
    if (FAILED(c.init)) continue;
    KorOrbUrl url;
    EXPECT_EQ(As<KorIOrbHardLinkManager>(site, IID_KorIOrbHardLinkManager)
                  ->ComputeURLForLargeFileAccess(KorUnicodeString("big.bin"), url),
              c.url);
    // The rows that get here all expect a refusal, so the output URL must still be unset.
    EXPECT_FALSE(url.IsSet());
  }
}

// Each accepted identifier goes to a URL and back to a path. Empty segments, "." segments and a
// leading slash drop out, so "a//b/./c.bin" ends as a/b/c.bin below the working folder.
// Identifiers that climb above the folder, or that leave no file name, are refused.
TEST_F(LargeFileSiteTest, LargeFileUrlsNameFilesOfTheWorkingFolder) {
  struct Case {
    const char* identifier;
    const char* relative;  // null: refused
  };
  for (const Case& c :
       {Case{"big.bin", "big.bin"}, Case{"a//b/./c.bin", "a/b/c.bin"}, Case{"/abs.bin", "abs.bin"},
        Case{"../escape", nullptr}, Case{"a/../../x", nullptr}, Case{"./", nullptr}, Case{"", nullptr}}) {
    SCOPED_TRACE(c.identifier);
    KorOrbUrl url;
    const HRESULT hr = links_->ComputeURLForLargeFileAccess(KorUnicodeString(c.identifier), url);
    if (c.relative == nullptr) {
      EXPECT_EQ(hr, E_INVALIDARG);
      EXPECT_FALSE(url.IsSet());
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(url.GetProtocol(), KorUnicodeString("FileLF"));
    EXPECT_EQ(links_->SupportLargeFile(url), S_OK);
    KorUnicodeString path;
    EXPECT_EQ(links_->ConvertHardLinkUrlToPath(url, path), S_OK);
    EXPECT_EQ(path, KorUnicodeString(head_ + "/" + c.relative));
  }
  // S_FALSE is a success code, so callers must compare with S_OK; a SUCCEEDED test would take this
  // answer for a yes.
  EXPECT_EQ(links_->SupportLargeFile(UrlOf(root_ + "/x")), S_FALSE);
}

TEST_F(LargeFileSiteTest, CopiesIntoTheWorkingFolderAreHardLinks) {
  dir_.WriteFile("src.bin", sitetest::Pattern(70000, 2));
  KorOrbUrl target;
  ASSERT_EQ(links_->ComputeURLForLargeFileAccess(KorUnicodeString("sub/big.bin"), target), S_OK);
  // The same source appears twice and only the place of the target differs, so one inode number
  // serves as the reference for both results.
  KorArkArray<KorOrbUrl> sources{UrlOf(root_ + "/src.bin", "FileLF"), UrlOf(root_ + "/src.bin", "FileLF")};
  KorArkArray<KorOrbUrl> targets{target, UrlOf(root_ + "/plain.bin", "FileLF")};
  KorIOrbMassiveCopy* raw = nullptr;
  ASSERT_EQ(As<KorIOrbVaultAccess>(site_, IID_KorIOrbVaultAccess)->CreateCopy(raw, nullptr), S_OK);
  auto copier = KorArkSR<KorIOrbMassiveCopy>::Adopt(raw);
  KorArkSR<KorIOrbMassiveCopy2> second;
  ASSERT_EQ(copier->QueryInterface(IID_KorIOrbMassiveCopy2, second.PutVoid()), S_OK);
  EXPECT_EQ(second->Copy(sources, targets, nullptr, 1), S_OK);
  struct stat source, linked, plain;
  ASSERT_EQ(::stat((root_ + "/src.bin").c_str(), &source), 0);
  ASSERT_EQ(::stat((head_ + "/sub/big.bin").c_str(), &linked), 0);
  ASSERT_EQ(::stat((root_ + "/plain.bin").c_str(), &plain), 0);
  // Inode numbers can be compared here because source and targets lie under one root. Hard links,
  // too, exist only within a single file system.
  EXPECT_EQ(linked.st_ino, source.st_ino) << "inside the working folder: a hard link";
  EXPECT_NE(plain.st_ino, source.st_ino) << "outside it: a copy";
  // A different inode alone would not show that the contents arrived, so the bytes are compared
  // too.
  EXPECT_EQ(dir_.ReadFile("plain.bin"), dir_.ReadFile("src.bin"));
}

TEST(TemporaryCacheSiteTest, EmptyPatternsGiveFreshUrlsInAPrivateFolderUnderKorTemp) {
  KorExpectInChild([&] {
    KorTestTempFolder dir;  // made in the child, so that the child removes it
    const std::string temp = sitetest::RealPath(dir.Root());
    KorApplyEnv({{"KorTemp", temp}});
    KorChildFailures failures;
    auto site = sitetest::StartSite("KorOrbTemporaryCacheFileVaultSite");
    auto life = As<KorIOrbVaultUrlLifeCycleManager>(site, IID_KorIOrbVaultUrlLifeCycleManager);
    // The name ends in the effective user id, so processes of different users get different
    // folders.
    const std::string folder = temp + "/KorOrbTemporaryCache-" + std::to_string(::geteuid());
    struct stat info;
    failures.Expect(::lstat(folder.c_str(), &info) != 0, "no folder before it is needed: " + folder);
    KorOrbUrl first, second;
    failures.Expect(life->CreateUrlFromUrlPattern(KorOrbUrl(), first, nullptr) == S_OK, "first URL");
    failures.Expect(
        ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 0777) == 0700,
        "private folder " + folder);
    // The first call passed an unset URL, this one a URL made from empty text; both count as
    // having no pattern.
    failures.Expect(life->CreateUrlFromUrlPattern(KorOrbUrl(KorUnicodeString("")), second, nullptr) == S_OK,
                    "second URL");
    const std::string expected = sitetest::UrlOf(folder + "/x").ToUnicodeString().ConvertToChar();
    const std::string text = first.ToUnicodeString().ConvertToChar();
    failures.Expect(text.substr(0, expected.size() - 1) == expected.substr(0, expected.size() - 1) &&
                        text.size() == expected.size() - 1 + 36,
                    "URL in the folder: " + text);
    failures.Expect(first.GetProtocol() == KorUnicodeString("file"), "a file URL");
    failures.Expect(!(first == second), "fresh URLs differ");
    KorListPtrKorOrbUrl prefixes;
    failures.Expect(life->UrlPrefixToRegister(prefixes) == S_OK && prefixes.Size() == 0, "no prefix");
    return failures.Text();
  });
}

}  // namespace
