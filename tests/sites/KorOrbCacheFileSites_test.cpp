// The "PW" and "AW" session cache sites: streams stored in the cache directory and reached through the
// registry and the facades, their survival across restarts and cleanings, and a cache held by another
// process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "OrbCoreSession/KorOrbVaultSiteDescriptorDefinition.h"
#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbStreamConsumer/KorOrbPLMAndVaultSiteManager.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorListValKorOrbReport.h"
#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbStreamSizes.h"
#include "OrbUtils/KorOrbUrlExposedServices.h"
#include "OrbUtils/KorOrbUrlUtils.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "sites/KorOrbCacheFileVaultSite.h"
#include "sites/KorOrbLocalFileUrl.h"
#include "sites/KorOrbTemporaryCacheFileVaultSite.h"
#include "tests/sites/FileSiteTestSupport.h"
#include "tests/support/KorChildProcess.h"
#include "tests/support/KorLogCapture.h"
#include "tests/support/KorSpawnedProgram.h"

namespace {

using sitetest::Exists;

KorOrbUrl Url(const std::string& text) {
  return KorOrbUrl(KorUnicodeString(text));
}

// Writes `bytes` as the whole stream of `url` through `access` (the facade or a site).
template <class Access>
HRESULT Put(Access& access, const KorOrbUrl& url, const std::string& bytes) {
  // Failures before the stream is opened return at once, since there is no stream to release yet.
  // From Open on there is a single way out, so the stream reference is given back whatever Open or
  // WriteAt answers.
  KorOrbURLConnection connection;
  HRESULT hr = access.OpenConnection(url, connection, nullptr);
  if (FAILED(hr)) return hr;
  KorILockBytes2* stream = nullptr;
  hr = connection.GetILockBytes2(stream);
  if (FAILED(hr)) return hr;
  hr = stream->Open(KOR_STGM_WRITE | KOR_STGM_TRUNCATE, 0, 0, nullptr);
  std::uint32_t written = 0;
  if (SUCCEEDED(hr))
    hr = stream->WriteAt(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
  // Close runs even when Open or WriteAt failed; its code is kept apart so that it cannot hide
  // theirs.
  const HRESULT closed = stream->Close(0);
  stream->Release();
  // The first failure wins. After a good write the result is that of Close, so a stream that
  // cannot be completed at Close does not pass for written.
  return FAILED(hr) ? hr : closed;
}

// The whole stream of `url`, or "<failed>".
template <class Access>
std::string Get(Access& access, const KorOrbUrl& url) {
  // A missing stream gives "<failed>" while an empty one gives "", so a case can tell the two
  // apart.
  KorOrbURLConnection connection;
  KorILockBytes2* stream = nullptr;
  if (FAILED(access.OpenConnection(url, connection, nullptr)) || FAILED(connection.GetILockBytes2(stream)))
    return "<failed>";
  std::string bytes;
  if (SUCCEEDED(stream->Open(KOR_STGM_READ, 0, 0, nullptr))) {
    STATSTG stat;
    // STATFLAG_NONAME leaves the name out of the answer, so there is no name string to free here.
    stream->Stat(&stat, STATFLAG_NONAME);
    bytes.resize(stat.cbSize);
    std::uint32_t read = 0;
    stream->ReadAt(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &read);
    // The buffer was sized from Stat; cutting it to the count really read makes a short read show
    // up as a shorter text instead of trailing zero bytes.
    bytes.resize(read);
    stream->Close(0);
  } else {
    bytes = "<failed>";
  }
  stream->Release();
  return bytes;
}

// What a case works with in a process of its own (a fresh registry): a folder, also "KorTemp".
struct Child {
  // The order of the members matters: `root` is computed from `dir`, and as destruction runs in
  // reverse, the facades go while the folder object still exists.
  KorTestTempFolder dir;
  std::string root = sitetest::RealPath(dir.Root());
  KorChildFailures f;
  KorOrbUrlAndStreamManager streams;
  KorOrbPLMAndVaultSiteManager sites;
};

// Runs `check` in a child process and passes its failures back as text, where an empty text means
// success. Cases record with `c.f.Expect`, because a gtest assertion failing in the child would
// not reach the parent's results.
void InChild(const std::function<void(Child&)>& check) {
  KorExpectInChild([&] {
    // Declared outside the inner block so that the text outlives the Child, whose sites and folder
    // are torn down before the lambda returns.
    std::string failures;
    {
      Child c;
      // The environment can be set only after the Child is built, because the folder comes from
      // it, and it must be set before the case registers or opens anything.
      KorApplyEnv({{"KorTemp", c.root}, {"NO_RUX_PAVO", std::string("1")}});
      check(c);
      failures = c.f.Text();
    }
    return failures;
  });
}

// Registers a cache site of `className` named `schema` with the lock and index version given.
int Register(Child& c, const char* schema, const char* className, const std::string& head, const char* lock,
             const char* version) {
  auto* descriptor = new KorOrbVaultSiteDescriptorDefinition(KorUnicodeString(schema));
  // Zan.DeleteCache stays FALSE, so a cleaning seen by a case that registers this way comes from
  // the forced marker or from a changed index version.
  const std::pair<const char*, std::string> properties[] = {{"Zan.SessionCacheHead", head},
                                                            {"Zan.Schema", schema},
                                                            {"Zan.LockRequired", lock},
                                                            {"Zan.DeleteCache", "FALSE"},
                                                            {"Zan.IndexVersion", version}};
  for (const auto& p : properties)
    descriptor->DeclareProperty(KorUnicodeString(p.first), KorUnicodeString(p.second));
  descriptor->DeclareComponentImplementingVaultBehavior(KorUnicodeString(className));
  int index = 0;
  const HRESULT hr = c.sites.RegisterVaultSiteDescriptorDefinition(descriptor, index);
  c.f.Expect(hr == S_OK,
             std::string("registration of ") + schema + " gave " + kor_vault_sites::ResultText(hr));
  // This index is what UnregisterVaultSiteDescriptor and SetVaultSiteProperty take, and a case
  // must use the one from the latest registration. A failed registration is recorded above and the
  // index is still returned.
  return index;
}

TEST(CacheFileSitesTest, APWStreamIsAFileOfTheCacheThroughEveryService) {
  InChild([](Child& c) {
    KorUnicodeString schema("PW"), head(c.root + "/cache");
    c.f.Expect(c.sites.ForcePowerIORegistration(schema, head) == S_OK, "PW registered");
    int index = 0;
    c.f.Expect(c.sites.FindIndexOfVaultSiteFromName(schema, index) == S_OK, "found by name");
    // Both folders must be there before any stream is opened.
    c.f.Expect(Exists(c.root + "/cache/Index") && Exists(c.root + "/cache/ConcurrentStreamCache"), "folders");

    KorOrbUrl created;
    c.f.Expect(c.streams.CreateUrlFromUrlPattern(Url("PW:///"), created, nullptr) == S_OK, "URL created");
    c.f.Expect(
        created.GetProtocol().ConvertToChar() == "PW" && created.GetIdentifier().GetLengthInChar() == 36,
        "a fresh PW URL: " + created.ToUnicodeString().ConvertToChar());
    const std::string bytes = sitetest::Pattern(300001, 3);
    // S_FALSE is a success code, so "no stream" has to be told from "stream there" by comparing
    // with S_OK or S_FALSE; SUCCEEDED would accept both. Creating a URL does not create its
    // stream.
    c.f.Expect(c.streams.QueryUrl(created, nullptr) == S_FALSE, "no stream yet");
    c.f.Expect(Put(c.streams, created, bytes) == S_OK, "written");
    c.f.Expect(Get(c.streams, created) == bytes, "read back byte for byte");
    c.f.Expect(c.streams.QueryUrl(created, nullptr) == S_OK, "stream there");

    KorListPtrKorOrbUrl urls;
    urls.Append(new KorOrbUrl(created));
    KorOrbStreamSizes sizes;
    std::int64_t size = 0;
    c.f.Expect(c.streams.GetSizeOfStreams(urls, sizes, nullptr) == S_OK &&
                   sizes.GetStreamSizeByte(created, size, nullptr) == S_OK && size == 300001,
               "size " + std::to_string(size));
    // The expected digest is taken from a plain file with the same bytes, through the same call,
    // so no digest has to be written into the test.
    KorMD5 digest, expected;
    c.dir.WriteFile("same.bin", bytes);
    c.f.Expect(c.streams.GetStreamMD5(sitetest::UrlOf(c.root + "/same.bin"), expected) == S_OK &&
                   c.streams.GetStreamMD5(created, digest) == S_OK && digest.IsEqual(expected),
               "digest");

    KorUnicodeString path;
    c.f.Expect(KorOrbUrlUtils::FromUrlToNativeFilePath(created, path, 0) == S_OK, "native path");
    const std::string file = path.ConvertToChar();
    c.f.Expect(file.rfind(c.root + "/cache/ConcurrentStreamCache/", 0) == 0, "in the cache: " + file);
    // ReadFile takes a path relative to the folder, so the root and its slash are cut off: with
    // root "/tmp/x", "/tmp/x/cache/f" becomes "cache/f".
    c.f.Expect(c.dir.ReadFile(file.substr(c.root.size() + 1)) == bytes, "the file holds the stream");
    KorOrbUrl physical;
    c.f.Expect(SUCCEEDED(KorOrbUrlExposedServices().GetPhysicalUrlPath(created, physical)) &&
                   physical.GetProtocol().ConvertToChar() == "file",
               "physical URL " + physical.ToUnicodeString().ConvertToChar());

    c.f.Expect(c.streams.ReleaseURL(created, nullptr) == S_OK, "released");
    // `path` was asked for before the release, so the test can look for the very file that held
    // the stream.
    c.f.Expect(!Exists(file) && c.streams.QueryUrl(created, nullptr) == S_FALSE, "stream gone");
    c.f.Expect(c.streams.ReleaseURL(created, nullptr) == S_FALSE, "released twice");
  });
}

TEST(CacheFileSitesTest, AnyUrlTextStaysInsideTheCache) {
  InChild([](Child& c) {
    KorUnicodeString schema("PW"), head(c.root + "/cache");
    c.sites.ForcePowerIORegistration(schema, head);
    // The texts try dot segments, a host with a query, and percent-encoded dots. Each text is also
    // the content of its stream, so reading the stream of another URL would show.
    for (const char* text : {"PW:///../../escape.bin", "PW://site/a/../../../b?x=/..", "PW:///%2e%2e/c"}) {
      c.f.Expect(Put(c.streams, Url(text), text) == S_OK, std::string("written: ") + text);
      c.f.Expect(Get(c.streams, Url(text)) == text, std::string("read back: ") + text);
      KorUnicodeString path;
      KorOrbUrlUtils::FromUrlToNativeFilePath(Url(text), path, 0);
      c.f.Expect(path.ConvertToChar().rfind(c.root + "/cache/ConcurrentStreamCache/", 0) == 0,
                 std::string("inside: ") + path.ConvertToChar());
    }
    // These are the places where simply joining the URL path to the stream folder would lead. From
    // cache/ConcurrentStreamCache, "../../escape.bin" climbs two levels to the root, and
    // "a/../../../b" enters one and climbs three, which ends there too.
    c.f.Expect(!Exists(c.root + "/escape.bin") && !Exists(c.root + "/b"), "nothing outside");
    c.f.Expect(c.streams.QueryUrl(Url("file:///x"), nullptr) != S_OK, "a file URL is not the cache's");
  });
}

TEST(CacheFileSitesTest, ARelativeHeadGivesPathsInsideTheCache) {
  InChild([](Child& c) {
    // chdir changes the whole process, which is harmless here because the case has a process of
    // its own. It makes "./cache" mean the cache under `root`.
    c.f.Expect(::chdir(c.root.c_str()) == 0, "in the folder");
    KorUnicodeString schema("PW"), head("./cache");
    c.f.Expect(c.sites.ForcePowerIORegistration(schema, head) == S_OK, "PW registered");
    const KorOrbUrl url = Url("PW:///doc/r.bin");
    KorUnicodeString path;  // asked before the stream is written: the path where to write it
    const HRESULT converted = KorOrbUrlUtils::FromUrlToNativeFilePath(url, path, 0);
    c.f.Expect(converted == S_OK, "native path: " + kor_vault_sites::ResultText(converted));
    const std::string file = path.ConvertToChar();
    // Named by the SHA-256 of the URL text (printf 'PW:///doc/r.bin' | sha256sum): caches on disk keep it.
    const std::string name = "c4/c44c99d949370cdf8705115a64df2821205def14e3427340b8b0e3711e374276";
    // The file name is the 64-digit hash, and its first two digits, "c4", are repeated as the
    // folder above it. The relative head must come back as an absolute path.
    c.f.Expect(file == c.root + "/cache/ConcurrentStreamCache/" + name, "in the cache: " + file);
    // The entry has the same name under Index and holds the URL text, which cannot be worked out
    // from the hash. It exists before the stream is written, so asking for the path is enough to
    // make it.
    c.f.Expect(c.dir.ReadFile("cache/Index/" + name) == "PW:///doc/r.bin\n", "index entry");
    c.f.Expect(Put(c.streams, url, "relative head") == S_OK, "written");
    // The length is tested first because substr throws when its start lies beyond the end, as it
    // would for an empty path.
    c.f.Expect(
        file.size() > c.root.size() && c.dir.ReadFile(file.substr(c.root.size() + 1)) == "relative head",
        "the file holds the stream");
  });
}

TEST(CacheFileSitesTest, AWStreamsHaveSizesButNoPathOfTheirOwn) {
  InChild([](Child& c) {
    int temporary = 0;
    c.f.Expect(KorOrbRegisterTemporaryCacheFileSite(temporary) == S_OK, "temporary cache registered");
    KorUnicodeString pw("PW"), aw("AW"), head(c.root + "/cache");
    c.f.Expect(c.sites.ForcePowerIORegistration(aw, head) == S_OK, "AW registered");
    c.f.Expect(c.sites.ForcePowerIORegistration(pw, head) == S_OK, "PW registered on the same folder");
    // The two URLs differ in the schema alone and share one cache folder, so the schema has to
    // take part in telling the streams apart.
    const KorOrbUrl awUrl = Url("AW:///doc/a.bin"), pwUrl = Url("PW:///doc/a.bin");
    c.f.Expect(Put(c.streams, awUrl, "archive bytes") == S_OK && Put(c.streams, pwUrl, "other") == S_OK,
               "put");
    // Read after the PW stream was written: if the two shared a file, this would give "other".
    c.f.Expect(Get(c.streams, awUrl) == "archive bytes", "the AW stream is its own");

    KorOrbStreamSizes sizes;
    std::int64_t size = 0;
    // "archive bytes" has 7 + 1 + 5 = 13 characters.
    c.f.Expect(c.streams.GetSizeOfAWStream(awUrl, sizes) == S_OK &&
                   sizes.GetStreamSizeByte(awUrl, size, nullptr) == S_OK && size == 13,
               "AW size " + std::to_string(size));
    KorListPtrKorOrbUrl urls;
    urls.Append(new KorOrbUrl(awUrl));
    KorListValKorOrbReport reports;
    // This list counts from 1, unlike KorArkArray, and its size is tested before the element is
    // touched.
    c.f.Expect(c.streams.CheckURLs(urls, reports) == S_OK && reports.Size() == 1 && reports[1].Flag == 1 &&
                   reports[1]._streamPath.IsEmpty(),
               "AW check without path");

    // The capture starts after the earlier steps, so the single record expected below belongs to
    // the conversion.
    KorLogCapture logs;
    KorUnicodeString path;
    c.f.Expect(KorOrbUrlUtils::FromUrlToNativeFilePath(awUrl, path, 0) == S_OK, "a local copy");
    const std::string copy = path.ConvertToChar();
    c.f.Expect(copy.find("/cache/") == std::string::npos &&
                   c.dir.ReadFile(copy.substr(c.root.size() + 1)) == "archive bytes",
               "copied outside the cache: " + copy);
    c.f.Expect(
        logs.AbendTexts().size() == 1 && logs.AbendTexts()[0].find("Trying to convert a non file URL") == 0,
        "the conversion of an AW URL is recorded");
  });
}

TEST(CacheFileSitesTest, StreamsSurviveARestartAndGoWithAForcedCleaning) {
  InChild([](Child& c) {
    const std::string head = c.root + "/cache";
    const KorOrbUrl url = Url("PW:///kept.bin");
    int index = Register(c, "PW", "KorZanPowerIOCacheFileVSCpt", head, "TRUE", "I1");
    c.f.Expect(Put(c.streams, url, "kept") == S_OK, "written");
    // The version file holds the bare version text, without the newline that ends an index entry.
    c.f.Expect(c.dir.ReadFile(std::string("cache/") + KorOrbCacheFileVaultSite::kVersioningFileName) == "I1",
               "index version recorded");
    // Unregistering and registering again stands for a restart: the site object is new, the folder
    // on disk is the old one.
    c.f.Expect(c.sites.UnregisterVaultSiteDescriptor(index) == S_OK, "stopped");

    index = Register(c, "PW", "KorZanPowerIOCacheFileVSCpt", head, "TRUE", "I1");
    c.f.Expect(Get(c.streams, url) == "kept", "same index version: the stream is there");
    // Forcing a cleaning on a running site leaves a marker file and goes on serving the streams;
    // the next start acts on it.
    c.f.Expect(c.sites.SetVaultSiteProperty(index, KorUnicodeString("Zan.ForceDeleteCache"),
                                            KorUnicodeString("TRUE")) == 0,
               "cleaning forced");
    c.f.Expect(Exists(head + "/" + KorOrbCacheFileVaultSite::kDeleteCacheFileName), "marker written");
    c.f.Expect(Get(c.streams, url) == "kept", "still there until the next start");
    c.sites.UnregisterVaultSiteDescriptor(index);

    index = Register(c, "PW", "KorZanPowerIOCacheFileVSCpt", head, "TRUE", "I1");
    c.f.Expect(c.streams.QueryUrl(url, nullptr) == S_FALSE, "cleaned at the start after the marker");
    // A marker left behind would clean the cache again at every later start.
    c.f.Expect(!Exists(head + "/" + KorOrbCacheFileVaultSite::kDeleteCacheFileName), "marker consumed");
    // A new stream is needed here, as the last step must have something to clean. By then the
    // marker is gone, so the change from I1 to I2 is the sole reason left.
    c.f.Expect(Put(c.streams, url, "again") == S_OK, "written again");
    c.sites.UnregisterVaultSiteDescriptor(index);

    Register(c, "PW", "KorZanPowerIOCacheFileVSCpt", head, "TRUE", "I2");
    c.f.Expect(c.streams.QueryUrl(url, nullptr) == S_FALSE, "a new index version cleans the cache");
  });
}

// The cache sites started in this process and in a real second process on one cache directory.
class CacheTwoProcessTest : public ::testing::Test {
 protected:
  using Properties = std::vector<std::pair<std::string, std::string>>;
  Properties Params(const char* deleteCache) const {
    return {{"Zan.SessionCacheHead", head_},
            {"Zan.Schema", "PW"},
            {"Zan.LockRequired", "TRUE"},
            {"Zan.IndexVersion", "I1"},
            {"Zan.DeleteCache", deleteCache}};
  }
  // Starts a site directly, without the registry. The cache is held as long as a reference to the
  // site lives, so callers end the hold by dropping their references.
  KorArkSR<KorIOrbSoftComponent> Start(const char* deleteCache, HRESULT* hr = nullptr) {
    return sitetest::StartSite("KorZanPowerIOCacheFileVSCpt", Params(deleteCache), hr);
  }
  // The second process, started on the same directory.
  std::vector<std::string> Holder(const char* deleteCache, const char* mode) const {
    // The values match those of Params, above all the index version: a different one would be a
    // reason to clean by itself and blur what `deleteCache` does.
    return {KOR_CACHE_SITE_HOLDER, "KorZanPowerIOCacheFileVSCpt", head_, "TRUE", "I1", deleteCache, mode};
  }
  std::string Read(const KorArkSR<KorIOrbSoftComponent>& site, const char* text) {
    // This reference ends with the call, so reading does not prolong the hold on the cache.
    auto access = sitetest::As<KorIOrbVaultAccess>(site, IID_KorIOrbVaultAccess);
    return Get(*access, Url(text));
  }

  KorTestTempFolder dir_;
  // Must follow `dir_`, from which it is initialised.
  std::string head_ = dir_.Path("cache");
};

TEST_F(CacheTwoProcessTest, ACacheHeldByAnotherProcessIsNotCleanedNorTouched) {
  {
    // The block drops both references before the second process starts; otherwise this process
    // would still hold the cache.
    auto site = Start("FALSE");
    auto access = sitetest::As<KorIOrbVaultAccess>(site, IID_KorIOrbVaultAccess);
    ASSERT_EQ(Put(*access, Url("PW:///a.bin"), "first process data"), S_OK);
  }
  KorSpawnedProgram other(Holder("FALSE", "hold"));
  ASSERT_TRUE(other.Started());
  // Waiting for this line makes sure that the other process has the cache before the refused start
  // below, so the outcome does not depend on timing.
  ASSERT_EQ(other.ReadLine(), "init 0x00000000");  // valid cache: taken without cleaning

  KorLogCapture logs;
  HRESULT hr = S_OK;
  Start("TRUE", &hr);
  EXPECT_EQ(hr, E_FAIL);
  ASSERT_EQ(logs.ErrorTexts("TIV_PLMCache").size(), 1u);
  EXPECT_NE(logs.ErrorTexts("TIV_PLMCache")[0].find(
                "\nNeed to remove cache, but it is in used by another application"),
            std::string::npos);
  // The version file still being there shows that the refused start did not remove the cache files
  // halfway.
  EXPECT_EQ(dir_.ReadFile(std::string("cache/") + KorOrbCacheFileVaultSite::kVersioningFileName), "I1");

  other.CloseInput();
  // The exit must be awaited before the next start, because the other process holds the cache
  // until then.
  EXPECT_EQ(other.Wait(), 0);
  auto site = Start("FALSE");
  EXPECT_EQ(Read(site, "PW:///a.bin"), "first process data");  // untouched by the refused cleaning
}

TEST_F(CacheTwoProcessTest, AnotherProcessCannotCleanTheCacheThisOneHolds) {
  auto site = Start("FALSE");
  auto access = sitetest::As<KorIOrbVaultAccess>(site, IID_KorIOrbVaultAccess);
  ASSERT_EQ(Put(*access, Url("PW:///b.bin"), "held data"), S_OK);
  {
    KorSpawnedProgram other(Holder("TRUE", "once"));
    ASSERT_TRUE(other.Started());
    // 0x80004005 is E_FAIL, the same refusal as in the case above with the roles swapped. The
    // program still ends with 0, as it reports the code in its line.
    EXPECT_EQ(other.ReadLine(), "init 0x80004005");
    EXPECT_EQ(other.Wait(), 0);
  }
  EXPECT_EQ(Read(site, "PW:///b.bin"), "held data");
  // `access` is a second reference to the same site, so resetting `site` alone would keep the
  // cache held.
  access.Reset();
  site.Reset();  // this process lets go: the other process may clean now
  KorSpawnedProgram cleaner(Holder("TRUE", "once"));
  EXPECT_EQ(cleaner.ReadLine(), "init 0x00000000");
  EXPECT_EQ(cleaner.Wait(), 0);
  // This start has Zan.DeleteCache FALSE and the same index version, so it has no reason to clean;
  // the missing stream is the work of the other process.
  EXPECT_EQ(Read(Start("FALSE"), "PW:///b.bin"), "<failed>");  // cleaned by the other process
}

}  // namespace
