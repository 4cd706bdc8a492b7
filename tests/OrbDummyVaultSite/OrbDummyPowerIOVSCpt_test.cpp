// The cache vault site base: the cache directory, its versioning file held open, the validity test, the
// cleaning and its traces, and the computed properties, on real folders.
#include "OrbDummyVaultSite/OrbDummyPowerIOVSCpt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "OrbUtils/KorOrbUnicodeStringHashtable.h"
#include "platform/KorSysTS/KorFileILockBytes2.h"
#include "tests/support/KorAbendTexts.h"
#include "tests/support/KorLogCapture.h"
#include "tests/support/KorSysFaults.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

const char kVersioning[] = "versioning.txt";
// A file of this name inside the cache directory makes the next locking Init clean the cache.
const char kMarker[] = "delete.marker";

// The base with its protected setter reachable.
class TestCacheSite : public OrbDummyPowerIOVSCpt {
 public:
  TestCacheSite() : OrbDummyPowerIOVSCpt(KorUnicodeString(kVersioning), KorUnicodeString(kMarker)) {}
  using OrbDummyPowerIOVSCpt::_Set_Property;
};

using Properties = std::vector<std::pair<std::string, std::string>>;

KorOrbUnicodeStringHashtable Table(const Properties& properties) {
  KorOrbUnicodeStringHashtable table;
  for (const auto& p : properties) table.PutString(KorUnicodeString(p.first), KorUnicodeString(p.second));
  return table;
}

// Uses lstat, so a symbolic link counts as existing by itself, whatever has become of its target.
bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// Holds an exclusive hold on `path` as another holder would (released by the destructor).
class Holder {
 public:
  // The open result is stored and not asserted, because the tests use a Holder in two ways: as a
  // rival that must get the file, and as a probe that shows whether a site still holds it.
  explicit Holder(const std::string& path) {
    KorCreateFileILockBytes2(KorUnicodeString(path), &stream_);
    result_ = stream_->Open(KOR_STGM_READWRITE, KOR_OPEN_OPTION_EXCLUSIVE, 0, nullptr);
  }
  ~Holder() { stream_->Release(); }
  HRESULT Result() const { return result_; }

 private:
  KorILockBytes2* stream_ = nullptr;
  HRESULT result_ = E_FAIL;
};

// Each test gets its own temporary folder. The "cache" entry in it does not exist until FillCache,
// a test or Init creates it.
class PowerIOTest : public ::testing::Test {
 protected:
  std::string Cache() const { return dir_.Path("cache"); }
  std::string InCache(const std::string& name) const { return Cache() + "/" + name; }

  // Init parameters: the required four, with the lock and index version given, plus `extra`.
  Properties Params(const char* lock, const char* version = "V1", const Properties& extra = {}) const {
    // The cache directory must stay the first entry: some tests redirect the site by replacing
    // p[0].second.
    Properties p = {{"Zan.SessionCacheHead", Cache()},
                    {"Zan.Schema", "PW"},
                    {"Zan.LockRequired", lock},
                    {"Zan.IndexVersion", version}};
    p.insert(p.end(), extra.begin(), extra.end());
    return p;
  }
  HRESULT Init(TestCacheSite& site, const Properties& properties) { return site.Init(Table(properties)); }

  // A cache that holds content and a versioning file with `data`.
  void FillCache(const std::string& data) {
    // mkdir fails on an existing folder, so a test that fills the cache in a loop has to remove it
    // at the end of each pass.
    ASSERT_EQ(::mkdir(Cache().c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(InCache("Index").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(InCache("ConcurrentStreamCache").c_str(), 0777), 0);
    dir_.WriteFile("cache/Index/entry", "x");
    dir_.WriteFile("cache/ConcurrentStreamCache/stream", "bytes");
    dir_.WriteFile("cache/loose.bin", "y");
    dir_.WriteFile(std::string("cache/") + kVersioning, data);
  }
  bool ContentKept() const {
    return Exists(InCache("Index/entry")) && Exists(InCache("ConcurrentStreamCache/stream")) &&
           Exists(InCache("loose.bin"));
  }
  // Not the negation of ContentKept: after a partial cleaning both return false, so either check
  // catches it.
  bool ContentGone() const {
    return !Exists(InCache("Index")) && !Exists(InCache("ConcurrentStreamCache")) &&
           !Exists(InCache("loose.bin"));
  }
  // The abend texts written since the fixture started.
  std::string NewTraces() const { return KorWrittenAbendTexts().substr(tracesBefore_.size()); }

  KorTestTempFolder dir_;
  // NewTraces cuts off as many characters as this snapshot holds, which relies on the accumulated
  // text only growing during a test.
  std::string tracesBefore_ = KorWrittenAbendTexts();
};

TEST_F(PowerIOTest, EveryRequiredParameterIsNeededAndNothingIsTouchedWithoutIt) {
  for (const char* missing : {"Zan.SessionCacheHead", "Zan.Schema", "Zan.LockRequired", "Zan.IndexVersion"}) {
    SCOPED_TRACE(missing);
    Properties p;
    // Each pass leaves out exactly one of the four required entries. The missing cache folder
    // afterwards shows that the parameters are checked before anything is created.
    for (const auto& entry : Params("TRUE")) {
      if (entry.first != missing) p.push_back(entry);
    }
    TestCacheSite site;
    EXPECT_EQ(Init(site, p), E_FAIL);
    EXPECT_FALSE(Exists(Cache()));
  }
  TestCacheSite site;
  KorUnicodeString value;
  EXPECT_EQ(site.Get_Property(KorUnicodeString("Zan.Schema"), value), E_FAIL);  // before Init
  EXPECT_EQ(site.Set_Property(KorUnicodeString("Zan.Schema"), KorUnicodeString("x")), E_FAIL);
}

TEST_F(PowerIOTest, WithoutTheLockInitOnlyMakesTheDirectory) {
  TestCacheSite site;
  // Neither "a" nor "a/b" exists yet, so Init has to create the whole chain of folders.
  const std::string nested = dir_.Path("a/b/cache");
  Properties p = Params("FALSE");
  p[0].second = nested;
  ASSERT_EQ(Init(site, p), S_OK);
  EXPECT_TRUE(Exists(nested));
  EXPECT_FALSE(Exists(nested + "/" + kVersioning));  // nothing opened
  EXPECT_EQ(site.LockRequired(), 0);
  EXPECT_EQ(site.SchemaUrl().ToUnicodeString().ConvertToChar(), "PW:///");
  // No versioning file means a cleaning is due: traced as a success, nothing removed.
  EXPECT_EQ(NewTraces(),
            "==== CACHE INFRASTRUCTURE ====\nOrbDummyPowerIOVSCpt::Init->SUCCEEDED\nListFiles of " + nested +
                " : \n");
}

TEST_F(PowerIOTest, WithoutTheLockAValidCacheIsNotTraced) {
  // "V0" does not contain "V2", yet no cleaning is due: without the lock the versioning file is
  // not opened, so its text is never compared and its presence is enough.
  FillCache("V0");
  TestCacheSite site;
  ASSERT_EQ(Init(site, Params("FALSE", "V2", {{"Zan.DeleteCache", "FALSE"}})), S_OK);
  EXPECT_TRUE(ContentKept());
  EXPECT_EQ(NewTraces(), "");
}

TEST_F(PowerIOTest, WithoutTheLockAnAskedCleaningIsTracedButNothingIsRemoved) {
  FillCache("V1");
  TestCacheSite site;
  ASSERT_EQ(Init(site, Params("FALSE", "V2", {{"Zan.DeleteCache", "TRUE"}})), S_OK);
  EXPECT_TRUE(ContentKept());
  EXPECT_NE(NewTraces().find("OrbDummyPowerIOVSCpt::Init->SUCCEEDED\nListFiles of " + Cache() + " : \n"),
            std::string::npos)
      << NewTraces();
}

TEST_F(PowerIOTest, FirstStartEmptiesTheCacheAndHoldsANewVersioningFile) {
  FillCache("");
  // Removing just the versioning file leaves content of unknown version, which Init treats as a
  // first start.
  ASSERT_EQ(::unlink(InCache(kVersioning).c_str()), 0);
  TestCacheSite site;
  ASSERT_EQ(Init(site, Params("TRUE")), S_OK);
  EXPECT_TRUE(ContentGone());
  EXPECT_TRUE(Exists(InCache(kVersioning)));
  // The cleaning is guarded by a lock file next to the cache directory, not inside it, and that
  // file must not be left behind.
  EXPECT_FALSE(Exists(Cache() + "_Remove.lock"));
  EXPECT_NE(Holder(InCache(kVersioning)).Result(), S_OK);  // held by the running site
  // FDC shows the marker state and DC the Zan.DeleteCache parameter, which is empty here because
  // it was not given. The listing is made after the cleaning, so it names the new versioning file
  // alone. The comparison stops at "lm:" because the rest varies from run to run.
  const std::string expected = "OrbDummyPowerIOVSCpt::Init\nCache " + Cache() +
                               " will be cleaned\nFDC:FALSE DC:->SUCCEEDED\nListFiles of " + Cache() +
                               " : \n" + kVersioning + " lm:";
  EXPECT_NE(NewTraces().find(expected), std::string::npos) << NewTraces();

  // Shutdown itself must end the hold: the site object is still alive when the probe below
  // succeeds.
  site.Shutdown(KorOrbUnicodeStringHashtable());
  EXPECT_EQ(Holder(InCache(kVersioning)).Result(), S_OK);  // the hold ended
}

TEST_F(PowerIOTest, ValidVersioningDataKeepsTheCacheWithoutTrace) {
  // The version test is containment, not equality: "V7" occurs inside this text, so the cache is
  // valid.
  FillCache("index V7 of the cache");
  TestCacheSite site;
  ASSERT_EQ(Init(site, Params("TRUE", "V7")), S_OK);
  EXPECT_TRUE(ContentKept());
  EXPECT_EQ(NewTraces(), "");
  KorUnicodeString value;
  EXPECT_EQ(site.Get_Property(KorUnicodeString("Zan.CacheVersioningData"), value), S_OK);  // kept at Init
  EXPECT_EQ(value.ConvertToChar(), "index V7 of the cache");
}

TEST_F(PowerIOTest, EachReasonToCleanEmptiesTheCache) {
  struct Case {
    const char* what;
    const char* data;
    bool marker;
    Properties extra;
    const char* logged;  // the FDC/DC line
  };
  // Each row gives a single reason to clean. "V6" lacks the wanted "V7", while the other two rows
  // hold valid data, so only the marker or the request can trigger the cleaning.
  const Case cases[] = {
      {"other index version", "V6", false, {}, "\nFDC:FALSE DC:->"},
      {"marker file", "V7", true, {}, "\nFDC:TRUE DC:->"},
      {"delete asked", "V7", false, {{"Zan.DeleteCache", "TRUE"}}, "\nFDC:FALSE DC:TRUE->"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillCache(c.data);
    if (c.marker) dir_.WriteFile(std::string("cache/") + kMarker, "");
    // A baseline for each case is needed, since NewTraces would also return the lines of the
    // earlier passes.
    const std::size_t tracesBefore = KorWrittenAbendTexts().size();
    {
      TestCacheSite site;
      ASSERT_EQ(Init(site, Params("TRUE", "V7", c.extra)), S_OK);
      KorUnicodeString force;
      EXPECT_EQ(site.Get_Property(KorUnicodeString("Zan.ForceDeleteCache"), force), S_OK);
      // The cleaning deletes the marker file, but the property keeps the value that Init read
      // first, so it still says TRUE.
      EXPECT_EQ(force.ConvertToChar(), c.marker ? "TRUE" : "FALSE");  // as read before the cleaning
    }
    EXPECT_TRUE(ContentGone());
    EXPECT_FALSE(Exists(InCache(kMarker)));
    EXPECT_NE(KorWrittenAbendTexts().substr(tracesBefore).find(c.logged), std::string::npos);
    // The folder must go before the next pass, because FillCache asserts that it can create it.
    ASSERT_EQ(::system(("rm -rf '" + Cache() + "'").c_str()), 0);
  }
}

TEST_F(PowerIOTest, VersioningDataIsReadOnceAndWrittenInPlace) {
  TestCacheSite site;
  ASSERT_EQ(Init(site, Params("TRUE")), S_OK);  // first start: an empty versioning file
  const KorUnicodeString name("Zan.CacheVersioningData");
  KorUnicodeString value("stale");
  // The result is S_OK although the text is empty, because the cleaning has already stored a
  // value. A site that finds an existing empty file gets S_FALSE instead.
  EXPECT_EQ(site.Get_Property(name, value), S_OK);  // the cleaning stored ""
  EXPECT_EQ(value.ConvertToChar(), "");

  EXPECT_EQ(site.Set_Property(name, KorUnicodeString("V1 long text")), S_OK);
  EXPECT_EQ(dir_.ReadFile(std::string("cache/") + kVersioning), "V1 long text");
  // The shorter text must also truncate the file. Overwriting only the first two characters of "V1
  // long text" would leave "V2 long text".
  EXPECT_EQ(site.Set_Property(name, KorUnicodeString("V2")), S_OK);
  EXPECT_EQ(dir_.ReadFile(std::string("cache/") + kVersioning), "V2");  // no tail of the longer text

  // The file is changed behind the site's back so that a skipped write becomes visible. The setter
  // compares with its stored "V2", not with the file, and therefore leaves this text alone.
  dir_.WriteFile(std::string("cache/") + kVersioning, "changed elsewhere");
  EXPECT_EQ(site.Set_Property(name, KorUnicodeString("V2")), S_OK);  // unchanged value: nothing written
  EXPECT_EQ(dir_.ReadFile(std::string("cache/") + kVersioning), "changed elsewhere");
  EXPECT_EQ(site._Set_Property(name, KorUnicodeString("V2"), 1), S_OK);  // forced: written again
  EXPECT_EQ(dir_.ReadFile(std::string("cache/") + kVersioning), "V2");
}

TEST_F(PowerIOTest, AnEmptyVersioningFileGivesAnEmptyValue) {
  FillCache("");
  TestCacheSite reader;
  ASSERT_EQ(Init(reader, Params("TRUE", "")), S_OK);  // an empty index version is always contained
  EXPECT_TRUE(ContentKept());
  KorUnicodeString value("stale");
  EXPECT_EQ(reader.Get_Property(KorUnicodeString("Zan.CacheVersioningData"), value), S_FALSE);
  EXPECT_EQ(value.ConvertToChar(), "");

  // This site starts on the same cache while the first one still holds the versioning file. That
  // works because a site without the lock never opens it.
  TestCacheSite unlocked;  // no versioning file open: nothing to read or write
  ASSERT_EQ(Init(unlocked, Params("FALSE")), S_OK);
  EXPECT_EQ(unlocked.Get_Property(KorUnicodeString("Zan.CacheVersioningData"), value), E_UNEXPECTED);
  EXPECT_EQ(unlocked.Set_Property(KorUnicodeString("Zan.CacheVersioningData"), KorUnicodeString("V")),
            E_UNEXPECTED);
}

TEST_F(PowerIOTest, TheMarkerPropertyCreatesAndDeletesTheMarkerFile) {
  TestCacheSite site;
  // The marker can be managed without the lock, since it is a separate file and needs no open
  // versioning file.
  ASSERT_EQ(Init(site, Params("FALSE")), S_OK);
  const KorUnicodeString name("Zan.ForceDeleteCache");
  KorLogCapture logs;
  struct Step {
    const char* value;
    bool markerAfter;
    bool abendLine;
  };
  // The order matters, as each step starts from the marker state left by the one before. "maybe"
  // must keep an existing marker and "other" must not create one, while the second FALSE shows
  // that deleting an absent marker is no error.
  for (const Step& s : {Step{"TRUE", true, false}, Step{"maybe", true, true}, Step{"FALSE", false, false},
                        Step{"FALSE", false, false}, Step{"other", false, true}, Step{"TRUE", true, false}}) {
    SCOPED_TRACE(s.value);
    logs.Clear();
    // An unknown value still returns S_OK and is stored, as the read below shows. Only the abend
    // line tells it apart from TRUE and FALSE.
    EXPECT_EQ(site.Set_Property(name, KorUnicodeString(s.value)), S_OK);
    EXPECT_EQ(Exists(InCache(kMarker)), s.markerAfter);
    const std::vector<std::string> abend = logs.AbendTexts();
    EXPECT_EQ(abend, s.abendLine ? std::vector<std::string>{"Waiting for iValue = TRUE or FALSE"}
                                 : std::vector<std::string>{});
    KorUnicodeString value;
    EXPECT_EQ(site.Get_Property(name, value), S_OK);
    EXPECT_EQ(value.ConvertToChar(), s.value);
  }
}

TEST_F(PowerIOTest, ACacheHeldElsewhereIsNotCleanedNorTouched) {
  FillCache("V1");
  // The rival must take the file before any site starts, and it keeps it through both cases.
  Holder other(InCache(kVersioning));
  ASSERT_EQ(other.Result(), S_OK);
  struct Case {
    const char* what;
    const char* version;
    bool busy;
  };
  // In the first case the cleaning is already known to be due when the open fails, so the message
  // gets a second line. In the second, the reason would only show in the file's text, which cannot
  // be read, so Init stops at the failed open.
  for (const Case& c :
       {Case{"cleaning asked", "V1", true}, Case{"index version checked after opening", "V2", false}}) {
    SCOPED_TRACE(c.what);
    KorLogCapture logs;
    TestCacheSite site;
    EXPECT_EQ(Init(site, Params("TRUE", c.version, {{"Zan.DeleteCache", c.busy ? "TRUE" : "FALSE"}})),
              E_FAIL);
    std::string expected = "OrbDummyPowerIOVSCpt::Init\n1st Open failed on file " + InCache(kVersioning);
    if (c.busy) expected += "\nNeed to remove cache, but it is in used by another application";
    EXPECT_EQ(logs.ErrorTexts("TIV_PLMCache"), std::vector<std::string>{expected});
    EXPECT_EQ(logs.Records().at(0).severity, 1);
    EXPECT_TRUE(ContentKept());
    EXPECT_EQ(dir_.ReadFile(std::string("cache/") + kVersioning), "V1");
  }
  // The text is matched up to "errno:" only, so the test does not depend on the error number.
  EXPECT_NE(NewTraces().find("in used by another application->FAILED (errno:"), std::string::npos);
}

TEST_F(PowerIOTest, ACleaningUnderWayElsewhereStopsTheCleaning) {
  FillCache("V1");
  // Holds the cleaning's lock file and leaves the versioning file free, so Init gets as far as the
  // cleaning that "V2" makes due and fails there.
  Holder remover(Cache() + "_Remove.lock");
  ASSERT_EQ(remover.Result(), S_OK);
  KorLogCapture logs;
  TestCacheSite site;
  EXPECT_EQ(Init(site, Params("TRUE", "V2")), E_FAIL);
  ASSERT_EQ(logs.ErrorTexts("TIV_PLMCache").size(), 1u);
  EXPECT_NE(logs.ErrorTexts("TIV_PLMCache")[0].find("\nOpen failed on file " + Cache() + "_Remove.lock"),
            std::string::npos);
  // The lock is taken before the first deletion, so a refused cleaning leaves the content whole.
  EXPECT_TRUE(ContentKept());
}

TEST_F(PowerIOTest, TheDirectoryIsTriedTwice) {
  // A plain file occupies the cache path, so both attempts to create the directory fail, and each
  // adds its own line to the one error message.
  dir_.WriteFile("cache", "a file in the way");
  KorLogCapture logs;
  TestCacheSite site;
  EXPECT_TRUE(FAILED(Init(site, Params("TRUE"))));
  const std::string expected = "OrbDummyPowerIOVSCpt::Init\nFirst create directory failed : " + Cache() +
                               "\nSecond create directory failed : " + Cache();
  EXPECT_EQ(logs.ErrorTexts("TIV_PLMCache"), std::vector<std::string>{expected});
  // Init must not clear the way by deleting what it finds at the path.
  EXPECT_EQ(dir_.ReadFile("cache"), "a file in the way");
}

TEST_F(PowerIOTest, TheRootFolderIsNeverACache) {
  TestCacheSite site;
  Properties p = Params("TRUE");
  // Replaces the cache directory entry. With the lock required and no versioning file there,
  // accepting "/" would lead to a cleaning of the root folder, so it must be refused before any
  // file is created.
  p[0].second = "/";
  EXPECT_EQ(Init(site, p), E_INVALIDARG);
  EXPECT_FALSE(Exists(std::string("/") + kVersioning));
}

TEST_F(PowerIOTest, TheCleaningDeletesLinksWithoutFollowingThem) {
  FillCache("V1");
  const std::string outside = dir_.Path("outside");
  ASSERT_EQ(::mkdir(outside.c_str(), 0777), 0);
  dir_.WriteFile("outside/keep.txt", "user data");
  // One link to a folder and one to a file, since a recursive delete could descend into the first
  // or act on the target of the second. The cleaning must remove the links themselves and leave
  // keep.txt as it was.
  ASSERT_EQ(::symlink(outside.c_str(), InCache("link-to-folder").c_str()), 0);
  ASSERT_EQ(::symlink(dir_.Path("outside/keep.txt").c_str(), InCache("link-to-file").c_str()), 0);
  TestCacheSite site;
  ASSERT_EQ(Init(site, Params("TRUE", "V2")), S_OK);
  EXPECT_TRUE(ContentGone());
  EXPECT_FALSE(Exists(InCache("link-to-folder")));
  EXPECT_FALSE(Exists(InCache("link-to-file")));
  EXPECT_EQ(dir_.ReadFile("outside/keep.txt"), "user data");
}

// The file that the system refuses to delete while a StuckFile is alive (through the system-call table,
// so that it holds for root too).
std::string g_stuckFile;
std::string g_stuckFileResolved;  // the same with its links resolved, as /proc names folders

// The replacement calls are lambdas without captures and find their path in the globals above, so
// only one StuckFile may be alive at a time.
class StuckFile {
 public:
  explicit StuckFile(const std::string& path) {
    g_stuckFile = path;
    // realpath needs an existing file, so the file has to be written before the StuckFile is made.
    // Otherwise the path is used as given.
    char* resolved = ::realpath(path.c_str(), nullptr);
    g_stuckFileResolved = resolved != nullptr ? resolved : path;
    std::free(resolved);
    // Deletion can go by full path or by a name relative to an open folder, so both calls are
    // replaced. Other targets pass through to the real call.
    calls_.Table().unlink = [](const char* target) {
      if (g_stuckFile == target) {
        errno = EPERM;
        return -1;
      }
      return KorSysCallDefaults().unlink(target);
    };
    calls_.Table().unlinkat = [](int dir, const char* name, int flags) {
      // Only file removals are refused here. A folder removal has nonzero flags and goes to the
      // system, which rejects it by itself while the stuck file keeps the folder from being empty.
      if (flags == 0 && g_stuckFileResolved == KorPathAt(dir, name)) {
        errno = EPERM;
        return -1;
      }
      return KorSysCallDefaults().unlinkat(dir, name, flags);
    };
  }
  ~StuckFile() {
    // The body runs before calls_ is destroyed, so the replacements may still be in place for a
    // moment. With empty paths they match no real file.
    g_stuckFile.clear();
    g_stuckFileResolved.clear();
  }

 private:
  KorSysCallOverride calls_;
};

TEST_F(PowerIOTest, AnUndeletableFileFailsTheCleaningOnlyWhileContentRemains) {
  struct Case {
    const char* what;
    const char* stuck;  // relative to the cache
    HRESULT expected;
  };
  // A leftover loose file is tolerated and only traced, whereas an entry that keeps the Index
  // folder alive makes Init fail.
  for (const Case& c :
       {Case{"loose file stuck", "stuck.bin", S_OK}, Case{"index entry stuck", "Index/entry", E_FAIL}}) {
    SCOPED_TRACE(c.what);
    FillCache("V1");
    // Creates stuck.bin in the first case and overwrites the entry made by FillCache in the
    // second.
    dir_.WriteFile(std::string("cache/") + c.stuck, "z");
    KorLogCapture logs;
    HRESULT hr;
    {
      // Declared before the site so that it is destroyed after it: the refusal covers the site's
      // whole life.
      StuckFile stuck(InCache(c.stuck));
      TestCacheSite site;
      hr = Init(site, Params("TRUE", "V2"));
    }
    EXPECT_EQ(hr, c.expected);
    EXPECT_TRUE(Exists(InCache(c.stuck)));
    // The cleaning goes on past a stuck file, so the other content folder is gone even when Init
    // fails.
    EXPECT_FALSE(Exists(InCache("ConcurrentStreamCache")));
    const std::vector<std::string> errors = logs.ErrorTexts("TIV_PLMCache");
    if (c.expected == S_OK) {
      EXPECT_TRUE(errors.empty());
      const std::string failed = "\nKorDeleteFile failed on " + InCache(c.stuck);
      // The same line is expected twice in a row because a failed deletion is tried a second time.
      // The folder removal in the other branch follows the same pattern.
      EXPECT_NE(NewTraces().find(failed + failed + "->SUCCEEDED\n"), std::string::npos) << NewTraces();
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find("\nKorRemoveDirectoryR failed on " + InCache("Index") +
                               "\nKorRemoveDirectoryR failed on " + InCache("Index") +
                               "\nNeed to remove cache, but some files cannot be removed"),
                std::string::npos)
          << errors[0];
    }
    ASSERT_EQ(::system(("rm -rf '" + Cache() + "'").c_str()), 0);
  }
}

}  // namespace
