// The local-file vault sites, made by class name and driven through their interfaces against real files
// in a fresh folder per test.
#include "sites/KorZanfileVaultSiteComponent.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorListValKorOrbReport.h"
#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbStreamSizes.h"
#include "ProtectedInterfaces/KorIOrbHardLinkManager.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultAccessAsync.h"
#include "ProtectedInterfaces/KorIOrbVaultCheck.h"
#include "ProtectedInterfaces/KorIOrbVaultQuery.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "platform/os/KorErrno.h"
#include "tests/sites/FileSiteTestSupport.h"

namespace {

using sitetest::As;
using sitetest::Exists;
using sitetest::UrlOf;

// Exercises the local-file sites through their COM-style interfaces and compares the results with
// the files really on disk. The fixture starts a site and a folder for each test; helpers query
// the site for the interface under test and turn file names into URLs. The tests on classes and
// properties start their sites themselves, since they need other class names or settings.
// Throughout, S_FALSE is a valid "no" while a failure code means the question could not be
// answered, and failing calls are also checked for leaving their output argument as it was.
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070002u);

class FileSiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_ = sitetest::StartSite("KorZanfileVaultSiteComponent");
    // The folder's path is resolved first because tests compare complete paths and URLs as text,
    // and a symbolic link in the temporary path could make two spellings of one file differ.
    root_ = sitetest::RealPath(dir_.Root());
  }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes) {
    dir_.WriteFile(name, bytes);
    return Path(name);
  }
  KorArkSR<KorIOrbVaultAccess> Access() { return As<KorIOrbVaultAccess>(site_, IID_KorIOrbVaultAccess); }
  KorArkSR<KorIOrbVaultQuery> Query() { return As<KorIOrbVaultQuery>(site_, IID_KorIOrbVaultQuery); }
  KorArkSR<KorIOrbVaultUrlLifeCycleManager> Life() {
    return As<KorIOrbVaultUrlLifeCycleManager>(site_, IID_KorIOrbVaultUrlLifeCycleManager);
  }

  KorTestTempFolder dir_;
  std::string root_;
  KorArkSR<KorIOrbSoftComponent> site_;
};

// Runs the same checks on three classes, which differ here in their name and in the URL prefix
// they ask to have registered.
TEST(FileSiteClassesTest, EachClassAnswersItsInterfacesNameAndPrefixes) {
  struct Case {
    const char* className;
    const char* prefix;  // null: no prefix
  };
  KorTestTempFolder dir;
  const std::string head = dir.Path("lf");
  for (const Case& c : {Case{"KorZanfileVaultSiteComponent", "file:///"},
                        Case{"KorZanfileNoCacheVaultSiteComponent", "FileNoCache:///"},
                        Case{"KorOrbLargeFileTestVaultSite", "FileLF:///"}}) {
    SCOPED_TRACE(c.className);
    auto site = sitetest::StartSite(c.className, {{"Zan.SessionCacheHead", head}});
    ASSERT_TRUE(site);
    EXPECT_EQ(site->Get_ComponentName(), KorUnicodeString(c.className));
    EXPECT_EQ(site->Get_Version(), KorUnicodeString("1.0"));
    for (const IID* iid :
         {&IID_KorIOrbSoftComponentLifeCycle, &IID_KorIOrbVaultAccess, &IID_KorIOrbVaultAccessAsync,
          &IID_KorIOrbVaultQuery, &IID_KorIOrbVaultUrlLifeCycleManager, &IID_KorIOrbVaultCheck,
          &IID_KorIOrbHardLinkManager}) {
      KorArkSR<KorBaseUnknown> out;
      EXPECT_EQ(site->QueryInterface(*iid, out.PutVoid()), S_OK) << KorGuidToText(*iid);
      if (out) {
        // Different interface pointers must lead back to the same component object, so that a
        // caller may go from one interface to another without meeting a second instance.
        EXPECT_EQ(out->GetImpl(0), site->GetImpl(0));
      }
    }
    auto life = As<KorIOrbVaultUrlLifeCycleManager>(site, IID_KorIOrbVaultUrlLifeCycleManager);
    for (int round = 0; round < 2; ++round) {  // the same prefixes at every call
      KorListPtrKorOrbUrl prefixes;
      EXPECT_EQ(life->UrlPrefixToRegister(prefixes), S_OK);
      ASSERT_EQ(prefixes.Size(), 1);
      // The list counts from 1, so [1] is its first and here its sole element.
      EXPECT_EQ(prefixes[1]->ToUnicodeString(), KorUnicodeString(c.prefix));
      // The caller owns the URLs the site put in the list, so they are freed along with the
      // entries. The lists filled by the tests further down point to local variables and must not
      // be emptied this way.
      prefixes.RemoveAll(KorCollec::FreeMemory);
    }
  }
}

// Besides the properties passed at start, "System.Name" is readable although the test did not pass
// it. Reading an unknown name gives S_FALSE and keeps the caller's value, while setting one
// creates it.
TEST(FileSiteClassesTest, PropertiesComeFromInitAndCanBeSet) {
  auto site = sitetest::StartSite("KorZanfileNoCacheVaultSiteComponent",
                                  {{"LocalAccess", "Yes"}, {"Zan.DisableCaching", "ZanDisableCaching"}});
  KorUnicodeString value;
  EXPECT_EQ(site->Get_Property(KorUnicodeString("Zan.DisableCaching"), value), S_OK);
  EXPECT_EQ(value, KorUnicodeString("ZanDisableCaching"));
  EXPECT_EQ(site->Get_Property(KorUnicodeString("System.Name"), value), S_OK);
  EXPECT_EQ(value, KorUnicodeString("KorZanfileNoCacheVaultSiteComponent"));
  value = KorUnicodeString("untouched");
  EXPECT_EQ(site->Get_Property(KorUnicodeString("Nope"), value), S_FALSE);
  EXPECT_EQ(value, KorUnicodeString("untouched"));
  EXPECT_EQ(site->Set_Property(KorUnicodeString("Nope"), KorUnicodeString("now")), S_OK);
  EXPECT_EQ(site->Get_Property(KorUnicodeString("Nope"), value), S_OK);
  EXPECT_EQ(value, KorUnicodeString("now"));
}

// Opening a connection just prepares a stream; the file is created when that stream is opened for
// writing. A missing parent folder is therefore reported by the stream's Open and not by
// OpenConnection, and the folder is not created on the way.
TEST_F(FileSiteTest, ConnectionWritesAndReadsTheFileAndCreatesNoFolder) {
  const std::string path = Path("a.txt");
  KorOrbURLConnection connection;
  ASSERT_EQ(Access()->OpenConnection(UrlOf(path), connection, nullptr), S_OK);
  EXPECT_FALSE(Exists(path)) << "making the connection touches nothing";
  KorILockBytes2* stream = nullptr;
  connection.GetILockBytes2(stream);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(stream->Open(KOR_STGM_WRITE | KOR_STGM_TRUNCATE, 0, 0, nullptr), S_OK);
  std::uint32_t written = 0;
  EXPECT_EQ(stream->WriteAt(0, "hello", 5, &written), S_OK);
  EXPECT_EQ(stream->Close(0), S_OK);
  // The pointer from GetILockBytes2 carries a reference of its own, which the test has to give
  // back.
  stream->Release();
  EXPECT_EQ(dir_.ReadFile("a.txt"), "hello");

  const std::string nested = Path("missing/b.txt");
  KorOrbURLConnection other;
  ASSERT_EQ(Access()->OpenConnection(UrlOf(nested), other, nullptr), S_OK);
  other.GetILockBytes2(stream);
  EXPECT_EQ(stream->Open(KOR_STGM_WRITE, 0, 0, nullptr), kNotFound);
  stream->Release();
  EXPECT_FALSE(Exists(Path("missing")));
}

TEST_F(FileSiteTest, UrlsOfOtherProtocolsAreRefused) {
  const KorOrbUrl pel(KorUnicodeString("pel://host/vault/a.txt"));
  KorOrbURLConnection connection;
  KorMD5 digest;
  EXPECT_EQ(Access()->OpenConnection(pel, connection, nullptr), E_INVALIDARG);
  EXPECT_EQ(Access()->GetStreamMD5(pel, digest), E_INVALIDARG);
  EXPECT_EQ(Query()->QueryUrl(pel, nullptr), E_INVALIDARG);
  EXPECT_EQ(Life()->ReleaseURL(pel, nullptr), E_INVALIDARG);
}

// A missing file, a missing parent and a path that runs through a regular file ("f.txt/x") all
// mean that nothing is there, hence S_FALSE. A folder does exist but is no file, so it gives an
// error instead.
TEST_F(FileSiteTest, QueryTellsFileNothingAndOtherThings) {
  Write("f.txt", "x");
  ASSERT_EQ(::mkdir(Path("d").c_str(), 0700), 0);
  struct Case {
    const char* name;
    HRESULT expected;
  };
  for (const Case& c : {Case{"f.txt", S_OK}, Case{"none.txt", S_FALSE}, Case{"none/x.txt", S_FALSE},
                        Case{"f.txt/x", S_FALSE}, Case{"d", KorHResultFromErrno(EISDIR)}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Query()->QueryUrl(UrlOf(Path(c.name)), nullptr), c.expected);
  }
}

// The pattern decides the result: a folder, recognised because it exists or because the text ends
// in a slash, gets a new leaf, and another path is returned unchanged. The call creates no file in
// either case, so the name is just a proposal.
TEST_F(FileSiteTest, CreateUrlFromPatternAddsALeafUnderFolders) {
  ASSERT_EQ(::mkdir(Path("d").c_str(), 0700), 0);
  const KorOrbUrl folder = UrlOf(Path("d"));
  KorOrbUrl first, second;
  ASSERT_EQ(Life()->CreateUrlFromUrlPattern(folder, first, nullptr), S_OK);
  ASSERT_EQ(Life()->CreateUrlFromUrlPattern(folder, second, nullptr), S_OK);
  const std::string prefix = folder.ToUnicodeString().ConvertToChar() + "/";
  for (const KorOrbUrl* created : {&first, &second}) {
    const std::string text = created->ToUnicodeString().ConvertToChar();
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    // The leaf is 36 characters long, the length of a GUID in text form with its hyphens, and it
    // must differ between two calls on the same folder.
    EXPECT_EQ(text.size(), prefix.size() + 36) << text;
  }
  EXPECT_NE(first.ToUnicodeString(), second.ToUnicodeString());

  const KorOrbUrl slash(KorUnicodeString("file://tmp/not-there/"));
  KorOrbUrl leaf;
  ASSERT_EQ(Life()->CreateUrlFromUrlPattern(slash, leaf, nullptr), S_OK);
  // "tmp" is taken as the host part here, so the identifier starts at "not-there/". That is 10
  // characters, and with the leaf the whole has 10 + 36 = 46.
  EXPECT_EQ(leaf.GetIdentifier().SubString(0, 10), KorUnicodeString("not-there/"));
  EXPECT_EQ(leaf.GetIdentifier().GetLengthInChar(), 10 + 36);

  const KorOrbUrl file = UrlOf(Path("new.bin"));
  KorOrbUrl same;
  ASSERT_EQ(Life()->CreateUrlFromUrlPattern(file, same, nullptr), S_OK);
  EXPECT_EQ(same.ToUnicodeString(), file.ToUnicodeString());
  EXPECT_FALSE(Exists(Path("new.bin")));

  KorOrbUrl untouched = file;
  EXPECT_EQ(Life()->CreateUrlFromUrlPattern(KorOrbUrl(), untouched, nullptr), E_INVALIDARG);
  EXPECT_EQ(untouched.ToUnicodeString(), file.ToUnicodeString());
}

TEST_F(FileSiteTest, CloneCopiesTheFileAndLeavesForeignSourcesToTheCaller) {
  // An odd size of 300001 bytes leaves a partial block at the end of the copy, whatever even block
  // size is used.
  const std::string bytes = sitetest::Pattern(300001, 7);
  const std::string source = Write("src.bin", bytes);
  KorOrbUrl created;
  ASSERT_EQ(Life()->CloneURL(UrlOf(source), UrlOf(Path("copy.bin")), created, nullptr), S_OK);
  EXPECT_EQ(created.ToUnicodeString(), UrlOf(Path("copy.bin")).ToUnicodeString());
  EXPECT_EQ(dir_.ReadFile("copy.bin"), bytes);

  KorOrbUrl untouched;
  // A source of another protocol gives E_NOTIMPL, which tells the caller to copy the bytes itself.
  // The other methods answer E_INVALIDARG to such URLs, so the two codes must not be mixed up.
  EXPECT_EQ(
      Life()->CloneURL(KorOrbUrl(KorUnicodeString("pel://h/v/x")), UrlOf(Path("p.bin")), untouched, nullptr),
      E_NOTIMPL);
  EXPECT_EQ(Life()->CloneURL(UrlOf(Path("none.bin")), UrlOf(Path("q.bin")), untouched, nullptr), kNotFound);
  EXPECT_FALSE(untouched.IsSet());
  EXPECT_FALSE(Exists(Path("q.bin")));
}

// Releasing a file twice gives S_OK and then S_FALSE, so a repeated release is harmless to the
// caller. A folder is refused and stays, even when it is empty.
TEST_F(FileSiteTest, ReleaseDeletesFilesOnly) {
  const std::string path = Write("gone.txt", "x");
  EXPECT_EQ(Life()->ReleaseURL(UrlOf(path), nullptr), S_OK);
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(Life()->ReleaseURL(UrlOf(path), nullptr), S_FALSE);
  ASSERT_EQ(::mkdir(Path("d").c_str(), 0700), 0);
  EXPECT_TRUE(FAILED(Life()->ReleaseURL(UrlOf(Path("d")), nullptr)));
  EXPECT_TRUE(Exists(Path("d")));
}

TEST_F(FileSiteTest, SizesAreMeasuredInBytesAndMissingFilesFail) {
  const KorOrbUrl a = UrlOf(Write("a", std::string(5000, 'a')));
  const KorOrbUrl empty = UrlOf(Write("e", ""));
  const KorOrbUrl missing = UrlOf(Path("m"));
  KorListPtrKorOrbUrl urls;
  // The missing file stands in the middle, so the size found for the empty file after it shows
  // that measuring goes on past a failure. "a" is listed twice but counted once, which gives 2
  // sizes for 4 URLs.
  for (const KorOrbUrl* u : {&a, &missing, &empty, &a}) urls.Append(const_cast<KorOrbUrl*>(u));
  KorOrbStreamSizes sizes;
  EXPECT_EQ(Access()->GetSizeOfStreams(urls, sizes), kNotFound);
  EXPECT_EQ(sizes.Size(), 2u);
  std::int64_t bytes = -1;
  EXPECT_EQ(sizes.GetStreamSizeByte(a, bytes, nullptr), S_OK);
  EXPECT_EQ(bytes, 5000);
  EXPECT_EQ(sizes.GetStreamSizeByte(empty, bytes, nullptr), S_OK);
  EXPECT_EQ(bytes, 0);
  // A file that could not be measured has no entry, which is different from an entry of 0 bytes
  // such as that of the empty file.
  EXPECT_EQ(sizes.GetStreamSizeByte(missing, bytes, nullptr), S_FALSE);
}

std::string Hex(const KorMD5& digest) {
  // Room for the 32 hexadecimal digits of a 16-byte digest and the closing null.
  char text[33];
  digest.ConvertToHexaString(text, 33);
  return text;
}

// Computes the digest with one OpenSSL call over the whole buffer, as a reference independent of
// how the site reads the file.
std::string OneShotMD5(const std::string& bytes) {
  unsigned char out[16];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &length, EVP_md5(), nullptr);
  return Hex(KorMD5(out, 16));
}

TEST_F(FileSiteTest, DigestsMatchMD5OfTheWholeContent) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* expected;  // null: the one-shot digest of the bytes
  };
  // The first two digests are the published MD5 values for these texts. The third content has 3
  // MiB and 17 bytes, 3145745 in all, so reading in blocks has to handle a short last one.
  const std::vector<Case> cases = {
      {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"three-blocks", sitetest::Pattern((3u << 20) + 17, 3), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KorMD5 digest;
    ASSERT_EQ(Access()->GetStreamMD5(UrlOf(Write(c.name, c.bytes)), digest), S_OK);
    EXPECT_EQ(Hex(digest), c.expected != nullptr ? std::string(c.expected) : OneShotMD5(c.bytes));
  }
  KorMD5 untouched;
  EXPECT_EQ(Access()->GetStreamMD5(UrlOf(Path("none")), untouched), kNotFound);
  EXPECT_EQ(untouched.IsEqual(KorMD5()), 1);
}

// The check needs more than the presence of the file: one without read permission fails with
// E_ACCESSDENIED, and a folder fails as not being a file.
TEST_F(FileSiteTest, IntegrityNeedsAReadableRegularFile) {
  Write("ok", "x");
  Write("locked", "x");
  ::chmod(Path("locked").c_str(), 0);
  ASSERT_EQ(::mkdir(Path("d").c_str(), 0700), 0);
  struct Case {
    const char* name;
    HRESULT expected;
  };
  std::vector<Case> cases = {{"ok", S_OK}, {"none", kNotFound}, {"d", KorHResultFromErrno(EISDIR)}};
  if (::geteuid() != 0) cases.push_back({"locked", E_ACCESSDENIED});  // root reads every file
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Access()->CheckStreamIntegrity(UrlOf(Path(c.name))), c.expected);
  }
}

// Each URL gets one report, in the order of the list, with the local path filled in even when the
// file is missing. Flag tells whether it is there, and a single missing file turns the overall
// result into S_FALSE.
TEST_F(FileSiteTest, CheckReportsPathsAndMissingFiles) {
  const KorOrbUrl present = UrlOf(Write("p", "x"));
  const KorOrbUrl missing = UrlOf(Path("m"));
  KorListPtrKorOrbUrl urls;
  urls.Append(const_cast<KorOrbUrl*>(&present));
  KorListValKorOrbReport reports;
  auto check = As<KorIOrbVaultCheck>(site_, IID_KorIOrbVaultCheck);
  EXPECT_EQ(check->CheckURLs(urls, reports), S_OK);
  urls.Append(const_cast<KorOrbUrl*>(&missing));
  // Emptied so that the size of 2 checked below counts the reports of the second call alone.
  reports.RemoveAll();
  EXPECT_EQ(check->CheckURLs(urls, reports), S_FALSE);
  ASSERT_EQ(reports.Size(), 2);
  EXPECT_EQ(reports[1]._streamPath, KorUnicodeString(Path("p")));
  EXPECT_EQ(reports[1].Flag, 1);
  EXPECT_EQ(reports[2]._streamPath, KorUnicodeString(Path("m")));
  EXPECT_EQ(reports[2].Flag, 0);
}

// The plain file site exposes the interface but declines large-file access, with S_FALSE to the
// question and E_NOTIMPL to the request for a URL. Converting a URL to a path works on the text
// alone: "x.bin" is not created by this test.
TEST_F(FileSiteTest, FileSiteGivesNoLargeFileAccessButGivesPaths) {
  auto links = As<KorIOrbHardLinkManager>(site_, IID_KorIOrbHardLinkManager);
  const KorOrbUrl url = UrlOf(Path("x.bin"));
  EXPECT_EQ(links->SupportLargeFile(url), S_FALSE);
  KorOrbUrl computed;
  EXPECT_EQ(links->ComputeURLForLargeFileAccess(KorUnicodeString("x.bin"), computed), E_NOTIMPL);
  KorUnicodeString path;
  EXPECT_EQ(links->ConvertHardLinkUrlToPath(url, path), S_OK);
  EXPECT_EQ(path, KorUnicodeString(Path("x.bin")));
}

}  // namespace
