// URL conversions that go through the vault sites: local file access (own path or a copy in the
// temporary cache site), "AW" URLs, and the physical URLs of "PW" URLs. The sites are fakes registered
// in the process-wide registry; the cache site keeps its copies as real files in a temporary folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorListValKorOrbReport.h"
#include "OrbUtils/KorOrbReport.h"
#include "OrbUtils/KorOrbUrlExposedServices.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultCheck.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorFileILockBytes2.h"
#include "tests/support/KorFakeRegisteredSite.h"
#include "tests/support/KorLogCapture.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

// The literal does not fit a signed 32-bit value, hence the cast; as an HRESULT it is negative and
// so counts as a failure.
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005);

std::string U8(const KorUnicodeString& s) {
  return s.ConvertToChar();
}

KorOrbUrl Url(const std::string& text) {
  return KorOrbUrl(KorUnicodeString(text));
}

// The URL text of a slash path ("/tmp/x" -> "file://tmp/x").
std::string FileUrlText(const std::string& path) {
  return "file:/" + path;
}

// The temporary cache site: each new URL names a new file of `folder`, whose stream is that file.
KorFakeVaultSiteConfig CacheSiteConfig(const KorTestTempFolder& folder, std::shared_ptr<int> made) {
  KorFakeVaultSiteConfig config;
  // The closing slash of the prefix keeps out sibling folders whose names merely begin with the
  // same text.
  config.Answer({IID_KorIOrbVaultAccess, IID_KorIOrbVaultUrlLifeCycleManager})
      .Prefix((FileUrlText(folder.Root()) + "/").c_str());
  // The root is copied, so the hook does not depend on the caller's folder object. The counter is
  // shared, so a hook built anew by a later call goes on counting instead of reusing names.
  config.createUrlFromUrlPattern = [root = folder.Root(), made](const KorOrbUrl&, KorOrbUrl& created) {
    // The counter is raised before use, so the first copy is "copy1.bin".
    created = Url(FileUrlText(root) + "/copy" + std::to_string(++*made) + ".bin");
    return S_OK;
  };
  config.openConnection = [](const KorOrbUrl& url, KorOrbURLConnection& connection, KorOrbTransaction*) {
    KorUnicodeString path;
    // The last argument 0 asks for the form with forward slashes, which is the path the file is
    // opened by.
    KorOrbUrlUtils::FromUrlToNativeFilePath(url, path, 0);
    KorILockBytes2* stream = nullptr;
    HRESULT hr = KorCreateFileILockBytes2(path, &stream);
    if (FAILED(hr)) return hr;
    hr = connection.InitWith(url, stream);
    // The local reference is dropped whether or not InitWith succeeded, so its result is kept in a
    // variable and returned afterwards.
    stream->Release();
    return hr;
  };
  return config;
}

// A site without file access whose streams are in memory.
KorFakeVaultSiteConfig StreamSiteConfig(const char* prefix, const KorFakeUrlStreams& streams) {
  KorFakeVaultSiteConfig config;
  // Without the life cycle interface this site can open streams but is no candidate for creating
  // URLs.
  config.Answer({IID_KorIOrbVaultAccess}).Prefix(prefix);
  config.openConnection = streams.OpenConnectionHook();
  return config;
}

class FileAccessTest : public ::testing::Test {
 protected:
  FileAccessTest()
      : made_(std::make_shared<int>(0)),
        source_("UrlUtilsSourceSite", StreamSiteConfig("fake://src/", streams_)),
        aw_("UrlUtilsAWSite", StreamSiteConfig("AW:///", streams_)) {
    // The length is given because the text holds a zero byte, at which a plain C string would end:
    // 10 + 1 + 8 = 19 bytes. The streams are added after the sites were built, so the hooks must
    // look them up when a connection is opened.
    streams_.Add("fake://src/doc.bin", std::string("some bytes\0and more", 19));
    streams_.Add("AW://vault/doc.bin", "aw bytes");
  }

  // Registers the temporary cache site (its descriptor name is the site name looked up).
  void AddCacheSite() {
    // Registration is left to each test, so that the lack of a cache site can be tested too.
    cache_ = std::make_unique<KorFakeRegisteredSite>(KorOrbUrlUtils::kTemporaryCacheSiteName,
                                                     CacheSiteConfig(folder_, made_));
  }

  KorTestTempFolder folder_;
  std::shared_ptr<int> made_;
  // Must be declared before the two sites: members are initialized in declaration order, and the
  // sites' configurations take their hooks from it.
  KorFakeUrlStreams streams_;
  KorFakeRegisteredSite source_;
  KorFakeRegisteredSite aw_;
  std::unique_ptr<KorFakeRegisteredSite> cache_;
};

TEST_F(FileAccessTest, UrlWithFileAccessGivesItsOwnPath) {
  AddCacheSite();
  KorUnicodeString path;
  ASSERT_EQ(KorOrbUrlUtils::RetrieveFileAccess(Url("file://tmp/dir/a.txt?v=1"), path), S_OK);
  // The "?v=1" stays in the path, since the search part is treated as part of the file name here.
  EXPECT_EQ(U8(path), "/tmp/dir/a.txt?v=1");
  // A counter still at 0 shows that the cache site was not asked for a URL.
  EXPECT_EQ(*made_, 0);
}

TEST_F(FileAccessTest, OtherUrlsAreCopiedIntoTheTemporaryCache) {
  AddCacheSite();
  KorUnicodeString path;
  ASSERT_EQ(KorOrbUrlUtils::RetrieveFileAccess(Url("fake://src/doc.bin"), path), S_OK);
  EXPECT_EQ(U8(path), folder_.Path("copy1.bin"));
  // Comparing all 19 bytes shows that the copy does not stop at the zero byte.
  EXPECT_EQ(folder_.ReadFile("copy1.bin"), std::string("some bytes\0and more", 19));
  // Each access makes its own copy.
  ASSERT_EQ(KorOrbUrlUtils::RetrieveFileAccess(Url("fake://src/doc.bin"), path), S_OK);
  EXPECT_EQ(U8(path), folder_.Path("copy2.bin"));
}

// Each stage repairs the previous obstacle and sets up the next one, so the steps fail in the
// order in which they run: finding a site, creating the cache URL, copying the stream. The status
// of the failing step reaches the caller, and the path is not written.
TEST_F(FileAccessTest, StopsAtTheFirstFailingStep) {
  // no cache site registered: no site takes the cache URL's creation
  KorUnicodeString path("untouched");
  EXPECT_EQ(KorOrbUrlUtils::RetrieveFileAccess(Url("fake://src/doc.bin"), path), E_FAIL);
  EXPECT_EQ(U8(path), "untouched");

  AddCacheSite();
  // the cache URL cannot be made
  cache_->Configure().createUrlFromUrlPattern = [](const KorOrbUrl&, KorOrbUrl&) { return E_OUTOFMEMORY; };
  EXPECT_EQ(KorOrbUrlUtils::RetrieveFileAccess(Url("fake://src/doc.bin"), path), E_OUTOFMEMORY);
  EXPECT_EQ(U8(path), "untouched");

  // the copy fails: the source's stream cannot be opened
  cache_->Configure().createUrlFromUrlPattern = CacheSiteConfig(folder_, made_).createUrlFromUrlPattern;
  // With URL creation working again, opening the source is the only step left that can fail.
  source_.Configure().openConnection = [](const KorOrbUrl&, KorOrbURLConnection&, KorOrbTransaction*) {
    return kAccessDenied;
  };
  EXPECT_EQ(KorOrbUrlUtils::RetrieveFileAccess(Url("fake://src/doc.bin"), path), kAccessDenied);
  EXPECT_EQ(U8(path), "untouched");
}

TEST_F(FileAccessTest, AWUrlsAreCopiedWithTheMessageEachTime) {
  AddCacheSite();
  KorLogCapture capture;
  KorUnicodeString path;
  // The 1 asks for backslashes, yet the result is the path of the copy as the file system knows
  // it.
  ASSERT_EQ(KorOrbUrlUtils::FromUrlToNativeFilePath(Url("AW://vault/doc.bin"), path, 1), S_OK);
  EXPECT_EQ(U8(path), folder_.Path("copy1.bin"));  // the running system's form, whatever was asked
  EXPECT_EQ(folder_.ReadFile("copy1.bin"), "aw bytes");
  ASSERT_EQ(KorOrbUrlUtils::FromUrlToNativeFilePath(Url("AW://vault/doc.bin"), path, 0), S_OK);
  EXPECT_EQ(U8(path), folder_.Path("copy2.bin"));
  const std::string message =
      "Trying to convert a non file URL to a path. \n If you are the caller of "
      "KorOrbUrlUtils::FromUrlToNativeFilePath you msut migrate your code. \nContact Hux if you need help.  "
      "\n";
  // One entry per call: the message is not limited to the first use. The text is compared exactly,
  // including its spaces and line breaks.
  EXPECT_EQ(capture.AbendTexts(), (std::vector<std::string>{message, message}));
}

TEST_F(FileAccessTest, AWUrlWithoutCacheSiteFailsAfterTheMessage) {
  KorLogCapture capture;
  KorUnicodeString path("untouched");
  EXPECT_TRUE(FAILED(KorOrbUrlUtils::FromUrlToNativeFilePath(Url("AW://vault/doc.bin"), path, 0)));
  EXPECT_EQ(U8(path), "untouched");
  // The message is logged even though the conversion fails, so it does not depend on a copy being
  // made.
  ASSERT_EQ(capture.AbendTexts().size(), 1u);
  EXPECT_EQ(capture.AbendTexts()[0], KorOrbUrlUtils::NonFileUrlMessage());
}

// A "PW" site whose URL check gives each stream's file as "/data/pw/<identifier>", or the path that
// `paths` holds for the identifier.
class PhysicalUrlTest : public ::testing::Test {
 protected:
  // Config() runs while the fixture is still being built; the hook only stores the this pointer
  // and reads the members when a check is made.
  PhysicalUrlTest() : site_("UrlUtilsPWSite", Config()) {}

  KorFakeVaultSiteConfig Config() {
    KorFakeVaultSiteConfig config;
    config.Answer({IID_KorIOrbVaultCheck}).Prefix("PW:///");
    config.checkURLs = [this](const KorListPtrKorOrbUrl& urls, KorListValKorOrbReport& reports) {
      // The caller has to size the report list to the URL list before the check; the check fills
      // in entries but adds none.
      if (reports.Size() != urls.Size()) return E_UNEXPECTED;
      // These lists are indexed from 1 up to and including Size().
      for (int i = 1; i <= urls.Size(); ++i) {
        const std::string id = U8(urls[i]->GetIdentifier());
        // The identifier "bad" gets a path without a leading slash, which cannot be turned into a
        // file URL.
        reports[i]._streamPath = KorUnicodeString(id == "bad" ? "relative/bad" : "/data/pw/" + id);
      }
      // The paths are filled in even when this is a failure, so the caller has to go by the status
      // and not by the reports.
      return checkResult_;
    };
    return config;
  }

  HRESULT checkResult_ = S_OK;
  KorFakeRegisteredSite site_;
};

TEST_F(PhysicalUrlTest, PWUrlGivesTheFileUrlOfItsStream) {
  // Both are success codes, and the caller must get the one the check gave, not a plain S_OK.
  for (HRESULT answer : {S_OK, S_FALSE}) {
    SCOPED_TRACE(answer);
    checkResult_ = answer;
    KorOrbUrl url = Url("PW://server/x/1.bin");
    KorOrbUrl physical;
    EXPECT_EQ(KorOrbUrlExposedServices().GetPhysicalUrlPath(url, physical), answer);
    // The server name drops out: the identifier "x/1.bin" becomes the path "/data/pw/x/1.bin",
    // whose first folder then stands in the site position.
    EXPECT_EQ(U8(physical.ToUnicodeString()), "file://data/pw/x/1.bin");
  }
}

TEST_F(PhysicalUrlTest, ListFormAppendsNewFileUrlsInOrder) {
  KorOrbUrl one = Url("PW://server/1.bin");
  KorOrbUrl two = Url("PW://server/2.bin");
  KorListPtrKorOrbUrl urls;
  urls.Append(&one);
  urls.Append(&two);
  KorOrbUrl earlier = Url("file://kept/0");
  KorListPtrKorOrbUrl physical;
  physical.Append(&earlier);
  ASSERT_EQ(KorOrbUrlExposedServices().GetPhysicalUrlPath(urls, physical), S_OK);
  ASSERT_EQ(physical.Size(), 3);
  // Compared by address: the entry that was there before must be the same object, not a copy.
  EXPECT_EQ(physical[1], &earlier);
  EXPECT_EQ(U8(physical[2]->ToUnicodeString()), "file://data/pw/1.bin");
  EXPECT_EQ(U8(physical[3]->ToUnicodeString()), "file://data/pw/2.bin");
  // The appended URLs belong to the caller. They are deleted one by one because the first entry is
  // a local variable, which freeing the whole list would wrongly delete.
  delete physical[2];
  delete physical[3];
}

TEST_F(PhysicalUrlTest, FailuresOfTheCheckAndOfTheConversion) {
  KorOrbUrl one = Url("PW://server/1.bin");
  KorOrbUrl bad = Url("PW://server/bad");
  KorListPtrKorOrbUrl urls;
  urls.Append(&one);
  urls.Append(&bad);

  checkResult_ = kAccessDenied;
  KorListPtrKorOrbUrl physical;
  EXPECT_EQ(KorOrbUrlExposedServices().GetPhysicalUrlPath(urls, physical), kAccessDenied);
  // Nothing is appended when the check fails, although the hook has filled in both paths.
  EXPECT_EQ(physical.Size(), 0);

  // A stream path that is no usable path stops the conversion; what came before it stays.
  checkResult_ = S_OK;
  // The URLs are converted in order, so the first is already in the list when the second fails. A
  // caller must be ready to free entries after a failure as well.
  EXPECT_EQ(KorOrbUrlExposedServices().GetPhysicalUrlPath(urls, physical), E_FAIL);
  ASSERT_EQ(physical.Size(), 1);
  EXPECT_EQ(U8(physical[1]->ToUnicodeString()), "file://data/pw/1.bin");
  // Every entry left here was allocated by the call, so the list may free them all.
  physical.RemoveAll(KorCollec::FreeMemory);

  KorListPtrKorOrbUrl none;
  // An empty list is an error, not a success with nothing to do.
  EXPECT_TRUE(FAILED(KorOrbUrlExposedServices().GetPhysicalUrlPath(none, physical)));
}

TEST_F(PhysicalUrlTest, NativePathOfAPWUrlIsItsFilesPath) {
  KorUnicodeString path;
  ASSERT_EQ(KorOrbUrlUtils::FromUrlToNativeFilePath(Url("PW://server/x/1.bin"), path, 0), S_OK);
  EXPECT_EQ(U8(path), "/data/pw/x/1.bin");
  // With 1 the same file comes out with backslashes and two of them in front, the site position
  // "data" becoming the server name of a network path.
  ASSERT_EQ(KorOrbUrlUtils::FromUrlToNativeFilePath(Url("PW://server/x/1.bin"), path, 1), S_OK);
  EXPECT_EQ(U8(path), "\\\\data\\pw\\x\\1.bin");
  // No cache site is registered in this fixture, so the path can only come from the check itself
  // and not from a copy.
  ASSERT_EQ(KorOrbUrlUtils::RetrieveFileAccess(Url("PW://server/x/2.bin"), path), S_OK);
  EXPECT_EQ(U8(path), "/data/pw/x/2.bin");
}

TEST_F(PhysicalUrlTest, PWUrlWhoseFileCannotBeFoundHasNoPath) {
  checkResult_ = kAccessDenied;
  KorUnicodeString path("untouched");
  // The status of the check is passed on unchanged, and the path keeps its earlier value.
  EXPECT_EQ(KorOrbUrlUtils::FromUrlToNativeFilePath(Url("PW://server/x/1.bin"), path, 0), kAccessDenied);
  EXPECT_EQ(U8(path), "untouched");
}

}  // namespace
