// The remote fetch site against a real fetch service on loopback (scripts/pavo-fetch-service): tickets,
// content downloads, objects without content, fallbacks, the failures of each exchange, TLS and the
// massive copier.
#include "sites/KorZanPavoVaultSite.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "OrbCoreSession/KorOrbPLMAndVaultSiteSessionManager.h"
#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "ProtectedInterfaces/KorIOrbMassiveCopy2.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultQuery.h"
#include "platform/PavoURLServices/PavoURLServices.h"
#include "platform/os/KorErrno.h"
#include "sites/KorOrbFileCopyProgress.h"
#include "sites/KorOrbHttpClient.h"
#include "tests/sites/FileSiteTestSupport.h"
#include "tests/support/KorChildProcess.h"
#include "tests/support/KorFakeRegisteredSite.h"
#include "tests/support/KorLogCapture.h"
#include "tests/support/KorPavoFetchService.h"
#include "tests/support/KorSysFaults.h"

namespace {

using namespace kor_vault_sites;

// Drives a remote fetch site against an HTTP service whose objects are described by the JSON table
// below, and checks what callers get, what is logged and what is left on disk. The fixture keeps
// one service for the whole suite and gives each test a fresh folder as "KorTemp", so a leftover
// download shows up as an entry there. A test starts a site with the properties it needs, asks it
// for an interface, and opens, queries or copies "pavo" URLs that lead to the service. The service
// also keeps a journal of requests, shared between the suite's tests, so a test clears it before
// counting. The last test goes through the session manager and the stream manager instead, in a
// child process.
const char kObjects[] = R"({
  "/objects/1": {"content": "hello pavo\n", "accessKey": "K1"},
  "/objects/big": {"pattern": 3000000},
  "/objects/empty": {"missing": {"emptyReason": "EmptyDerivedObject"}},
  "/objects/server": {"missing": {"emptyReason": "", "location": {"plmIdPart1": "a", "plmIdPart2": "b",
      "plmIdPart3": "c", "plmIdPart4": "d", "plmIdPart5": "e", "site": "srv", "tail": "f.bin"}}},
  "/objects/noserver": {"missing": {"emptyReason": ""}},
  "/objects/gone": {"content": "x", "contentStatus": 404},
  "/objects/cut": {"content": "abcdefghij", "truncateAt": 4},
  "/objects/slow": {"content": "late", "contentDelay": 3},
  "/objects/slowfetch": {"content": "late", "fetchDelay": 3},
  "/objects/fetch500": {"fetchStatus": 500},
  "/objects/garbage": {"fetchBody": "{\"version\": 1, \"tickets\": [{\"key\": \"k\", \"ticket\": \"ftp://x/y?t=SECRET\"}], \"missing\": []}"}
})";

// The period of 251 is no divisor of a power of two, so a block read from the wrong offset does
// not match: the byte at 65536 is 25, not 0. A chunk that is lost, repeated or swapped therefore
// fails the comparison.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// Regular files of a folder (the registry, when a test makes it, adds a folder of its own to "KorTemp").
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_directory()) names.push_back(entry.path().string());
  }
  return names;
}

// What opening a URL gave.
struct Opened {
  HRESULT hr = E_FAIL;
  bool hasStream = false;
  std::string bytes;
  // Filled in when there is a stream; without one it keeps S_OK, so a test looks at it after a
  // successful open.
  HRESULT writeOpen = S_OK;  // a write open of the stream
};

// Opens the URL, then reads its stream to the end in chunks of up to 65536 bytes. Its checks are
// non-fatal and the outcome is returned, so the same helper serves tests that expect success and
// tests that expect a failure.
Opened OpenAndRead(KorIOrbVaultAccess& access, const KorOrbUrl& url) {
  Opened result;
  KorOrbURLConnection connection;
  result.hr = access.OpenConnection(url, connection, nullptr);
  KorILockBytes2* raw = nullptr;
  connection.GetILockBytes2(raw);
  // GetILockBytes2 hands out a reference that the caller must release. Adopt takes it over, so
  // each return path below releases it.
  KorArkSR<KorILockBytes2> stream = KorArkSR<KorILockBytes2>::Adopt(raw);
  result.hasStream = stream != nullptr;
  if (!stream) return result;
  // The write open is tried first and its result kept for the caller to judge. The read open after
  // it must still work, which shows that a refused write leaves the stream usable.
  result.writeOpen = stream->Open(KOR_STGM_WRITE | KOR_STGM_TRUNCATE, 0, 0, nullptr);
  EXPECT_EQ(stream->Open(KOR_STGM_READ, 0, 0, nullptr), S_OK);
  std::vector<char> buffer(1 << 16);
  for (std::uint64_t offset = 0;;) {
    // Reset on each pass, so a read that fails without setting it ends the loop instead of
    // repeating the last count forever.
    std::uint32_t got = 0;
    EXPECT_EQ(stream->ReadAt(offset, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &got), S_OK);
    if (got == 0) break;
    result.bytes.append(buffer.data(), got);
    offset += got;
  }
  STATSTG stat;
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  // The size the stream announces must be the number of bytes it delivered, for example 3000000
  // for "/objects/big" and 0 for "/objects/empty".
  EXPECT_EQ(stat.cbSize, result.bytes.size());
  EXPECT_EQ(stream->Close(0), S_OK);
  return result;
}

// Shares one service between the tests and isolates their temporary files. The environment
// variable is changed for the whole process, so TearDown has to put back exactly what SetUp found.
class PavoSiteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = new KorPavoFetchService(kObjects); }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

  void SetUp() override {
    const char* old = std::getenv("KorTemp");
    // The value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid afterwards. The pointer stays null when the variable was unset, which differs from
    // being set to an empty text.
    if (old != nullptr) oldTemp_ = std::make_unique<std::string>(old);
    ::setenv("KorTemp", temp_.Root().c_str(), 1);
  }
  void TearDown() override {
    if (oldTemp_) {
      ::setenv("KorTemp", oldTemp_->c_str(), 1);
    } else {
      ::unsetenv("KorTemp");
    }
  }

  // The "pavo" URL of the service's `path` (written "pavo:///http://127.0.0.1:<port><path>").
  static KorOrbUrl Url(const std::string& path) {
    return KorOrbUrl(KorUnicodeString("pavo:///" + service_->Url(path)));
  }

  // Starts a new site on each call, so a test can choose its own properties. SetUp has already
  // pointed "KorTemp" at temp_ by then.
  KorArkSR<KorIOrbSoftComponent> Site(std::vector<std::pair<std::string, std::string>> properties = {}) {
    return sitetest::StartSite("KorZanPavoVaultSite", std::move(properties));
  }
  static KorArkSR<KorIOrbVaultAccess> Access(const KorArkSR<KorIOrbSoftComponent>& site) {
    return sitetest::As<KorIOrbVaultAccess>(site, IID_KorIOrbVaultAccess);
  }

  static KorPavoFetchService* service_;
  KorTestTempFolder temp_;
  std::unique_ptr<std::string> oldTemp_;
};

KorPavoFetchService* PavoSiteTest::service_ = nullptr;

// Covers the two ways a URL can carry its access key, a content larger than one read, and an
// object the service reports as empty. An empty object still gives a stream, of 0 bytes, rather
// than an error.
TEST_F(PavoSiteTest, OpensTheDownloadedContentReadOnlyAndLeavesNoFile) {
  auto access = Access(Site());
  ASSERT_TRUE(access);
  struct Case {
    const char* what;
    KorOrbUrl url;
    std::string bytes;
  };
  const Case cases[] = {
      {"access key in the search part", Url("/objects/1?key=K1"), "hello pavo\n"},
      {"access key in the identifier",
       KorOrbUrl(KorArkKeyString("pavo"), KorArkKeyString(),
                 KorUnicodeString(service_->Url("/objects/1?key=K1"))),
       "hello pavo\n"},
      {"large content", Url("/objects/big"), Pattern(3000000)},
      {"empty by nature", Url("/objects/empty"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Opened opened = OpenAndRead(*access, c.url);
    EXPECT_EQ(opened.hr, S_OK);
    EXPECT_TRUE(opened.bytes == c.bytes) << opened.bytes.size() << " bytes";
    EXPECT_EQ(opened.writeOpen, STG_E_ACCESSDENIED);
    // Looked at once the stream and its connection are gone, so a temporary file that outlived
    // them would be listed here.
    EXPECT_TRUE(Entries(temp_.Root()).empty());
  }
}

// Each failure must give its own result code, no stream, no leftover file and exactly one error
// line. The failures come from both exchanges: "fetch500", "garbage" and "slowfetch" break the
// request for tickets, while "gone", "cut" and "slow" break the download that follows.
TEST_F(PavoSiteTest, FailuresReachTheCallerWithALogLineWithoutSecrets) {
  struct Case {
    const char* path;
    HRESULT expected;
  };
  // The expected codes keep the causes apart. "cut" stops after 4 of its 10 bytes and must be a
  // network error, not a short content taken as complete. "garbage" answers with a ticket whose
  // address is "ftp", which counts as invalid data.
  const Case cases[] = {
      {"/objects/1?key=WRONG", STG_E_FILENOTFOUND},  // the service has no ticket for it
      {"/objects/unknown?key=K1", STG_E_FILENOTFOUND},
      {"/objects/noserver?key=K1", STG_E_FILENOTFOUND},
      {"/objects/gone?key=K1", STG_E_FILENOTFOUND},
      {"/objects/cut?key=K1", kHttpNetworkError},
      {"/objects/slow?key=K1", kHttpTimeout},
      {"/objects/slowfetch?key=K1", kHttpTimeout},
      {"/objects/fetch500?key=K1", E_FAIL},
      {"/objects/garbage?key=K1", PAVO_E_INVALIDDATA},
  };
  // The value 1 is below the delay of 3 given to the two slow objects, so both end in
  // kHttpTimeout: one while waiting for the ticket, the other while waiting for the content.
  auto access = Access(Site({{"Pavo.Timeout", "1"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    KorLogCapture log;
    const Opened opened = OpenAndRead(*access, Url(c.path));
    EXPECT_EQ(opened.hr, c.expected);
    EXPECT_FALSE(opened.hasStream);
    EXPECT_TRUE(Entries(temp_.Root()).empty());
    // Cuts the query off, as the log must name the object without its key: "/objects/1?key=WRONG"
    // becomes "/objects/1", and the line must hold that address followed by a colon.
    const std::string path = std::string(c.path).substr(0, std::string(c.path).find('?'));
    const std::vector<std::string> lines = log.ErrorTexts("ORB_PAVO");
    // Fatal, because lines[0] is read next and would not exist in an empty list.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("pavo:///" + service_->Url(path) + ":"), std::string::npos) << lines[0];
    // Goes through the records of all components and levels, not just the error line. "SECRET"
    // stands in the ticket address of "garbage", so this also covers text received from the
    // service.
    for (const KorLogRecord& record : log.Records()) {
      EXPECT_EQ(record.text.find("key="), std::string::npos) << record.text;
      EXPECT_EQ(record.text.find("SECRET"), std::string::npos) << record.text;
    }
  }
}

// Makes system calls fail while the download is being stored: pwrite with ENOSPC, then open with
// EMFILE. The errno must reach the caller as the matching HRESULT, and neither a stream nor a file
// may remain. The site is started before the faults are armed, so its start does not meet them.
TEST_F(PavoSiteTest, AFullDiskOrNoTemporaryFileFailsTheOpen) {
  struct Case {
    KorSysCall call;
    int err;
  };
  auto access = Access(Site());
  for (const Case& c : {Case{KorSysCall::kPWrite, ENOSPC}, Case{KorSysCall::kOpen, EMFILE}}) {
    SCOPED_TRACE(c.err);
    KorLogCapture log;
    KorSysFaultInjector faults;
    faults.FailAll(c.call, c.err);
    faults.Arm();
    KorOrbURLConnection connection;
    const HRESULT hr = access->OpenConnection(Url("/objects/big"), connection, nullptr);
    // Disarmed before the checks, since these list a folder and need working system calls.
    faults.Disarm();
    EXPECT_EQ(hr, KorHResultFromErrno(c.err));
    KorILockBytes2* stream = nullptr;
    connection.GetILockBytes2(stream);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(log.ErrorTexts("ORB_PAVO").size(), 1u);
    EXPECT_TRUE(Entries(temp_.Root()).empty());
  }
}

TEST_F(PavoSiteTest, NoServiceListeningIsAConnectionFailure) {
  int port = 0;
  {
    // Lives just long enough to yield a port number. Once the block ends the service is gone, so a
    // connection to that port is refused.
    KorPavoFetchService gone("{}");
    port = gone.Port();
  }
  KorLogCapture log;
  auto access = Access(Site());
  const Opened opened = OpenAndRead(
      *access, KorOrbUrl(KorUnicodeString("pavo:///http://127.0.0.1:" + std::to_string(port) + "/o")));
  EXPECT_EQ(opened.hr, kHttpCannotConnect);
  EXPECT_EQ(log.ErrorTexts("ORB_PAVO").size(), 1u);
}

// The host in the URL is not one the test serves, so the content can only arrive through the
// service named by the property. The path and the key still come from the URL.
TEST_F(PavoSiteTest, TheConfiguredFetchServiceIsAskedForEveryAddress) {
  auto access = Access(Site({{"Pavo.FetchService", service_->Url("/")}}));
  const KorOrbUrl elsewhere(KorUnicodeString("pavo:///https://pavo.example:8443/objects/1?key=K1"));
  const Opened opened = OpenAndRead(*access, elsewhere);
  EXPECT_EQ(opened.hr, S_OK);
  EXPECT_EQ(opened.bytes, "hello pavo\n");
}

// The service reports this object as missing but gives a location, from which the site builds a
// "pel" URL: site "srv", the five identifier parts in brackets, then the tail "f.bin". The same
// site object is used before and after a "pel" site is registered, so the lookup has to happen at
// each open and not once at start.
TEST_F(PavoSiteTest, ObjectsOnTheirServerAreReadThroughThePelSite) {
  auto access = Access(Site());
  {
    KorLogCapture log;
    EXPECT_EQ(OpenAndRead(*access, Url("/objects/server")).hr, STG_E_FILENOTFOUND);  // no "pel" site yet
    const std::vector<std::string> lines = log.ErrorTexts("ORB_PAVO");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("pel://srv/PLMIDv2(a,b,c,d,e)/f.bin"), std::string::npos) << lines[0];
  }
  // Declared before the fake site that uses its hook, and so destroyed after it.
  KorFakeUrlStreams streams;
  streams.Add("pel://srv/PLMIDv2(a,b,c,d,e)/f.bin", "from the server");
  KorFakeRegisteredSite pel("PavoTestPelSite",
                            KorFakeVaultSiteConfig().Prefix("pel:///").Answer({IID_KorIOrbVaultAccess}));
  pel.Configure().openConnection = streams.OpenConnectionHook();
  const Opened opened = OpenAndRead(*access, Url("/objects/server"));
  EXPECT_EQ(opened.hr, S_OK);
  EXPECT_EQ(opened.bytes, "from the server");
}

// The same URL is opened twice: without a configured certificate the peer is refused, and with the
// service's own certificate as "Pavo.CAFile" it is accepted. The folder is declared before the
// service so that the certificate files outlive it.
TEST_F(PavoSiteTest, TlsPeersAreVerifiedAgainstTheConfiguredCertificates) {
  KorTestTempFolder certificates;
  const KorPavoFetchService::Tls tls = KorMakeTestCertificate(certificates);
  ASSERT_FALSE(tls.certificate.empty());
  KorPavoFetchService secure(kObjects, &tls);
  const KorOrbUrl url(KorUnicodeString("pavo:///" + secure.Url("/objects/1?key=K1")));
  {
    KorLogCapture log;
    EXPECT_EQ(OpenAndRead(*Access(Site()), url).hr, kHttpUntrustedPeer);
  }
  const Opened opened = OpenAndRead(*Access(Site({{"Pavo.CAFile", tls.certificate}})), url);
  EXPECT_EQ(opened.hr, S_OK);
  EXPECT_EQ(opened.bytes, "hello pavo\n");
}

// An object without content still exists, so "/objects/empty" answers S_OK. "/objects/1" asked for
// without its key gets no ticket and answers S_FALSE, which is a plain "no" and not a failure.
TEST_F(PavoSiteTest, QueryTellsWhetherTheServiceHasTheObject) {
  auto query = sitetest::As<KorIOrbVaultQuery>(Site(), IID_KorIOrbVaultQuery);
  KorLogCapture log;
  EXPECT_EQ(query->QueryUrl(Url("/objects/1?key=K1"), nullptr), S_OK);
  EXPECT_EQ(query->QueryUrl(Url("/objects/empty"), nullptr), S_OK);
  EXPECT_EQ(query->QueryUrl(Url("/objects/1"), nullptr), S_FALSE);
}

// Copies five items of which the fourth fails, and checks that the others arrive, that the failure
// is reported against the right item, and that one request covered them all. The first and last
// source are the same object, to show that a duplicate is neither dropped nor merged.
TEST_F(PavoSiteTest, TheMassiveCopierAsksForTheWholeBatchInOneRequest) {
  KorTestTempFolder targets;
  const std::string root = sitetest::RealPath(targets.Root());
  targets.WriteFile("kept.bin", "before");
  KorArkArray<KorOrbUrl> sources{Url("/objects/1?key=K1"), Url("/objects/big"), Url("/objects/empty"),
                                 Url("/objects/gone"), Url("/objects/1?key=K1")};
  KorArkArray<KorOrbUrl> destinations{sitetest::UrlOf(root + "/one.txt"), sitetest::UrlOf(root + "/big.bin"),
                                      sitetest::UrlOf(root + "/empty.bin"),
                                      sitetest::UrlOf(root + "/kept.bin"),
                                      sitetest::UrlOf(root + "/again.txt")};
  KorIOrbMassiveCopy* raw = nullptr;
  // The site is a temporary released at the end of this statement, so the copier has to work
  // without the test holding on to it.
  ASSERT_EQ(Access(Site())->CreateCopy(raw, nullptr), S_OK);
  KorArkSR<KorIOrbMassiveCopy> copier = KorArkSR<KorIOrbMassiveCopy>::Adopt(raw);
  KorArkSR<KorIOrbMassiveCopy2> copier2;
  ASSERT_EQ(copier->QueryInterface(IID_KorIOrbMassiveCopy2, copier2.PutVoid()), S_OK);
  // The journal still holds requests of earlier tests, and the progress below is one shared
  // object, so both are cleared before the copy to make the counts exact.
  service_->ClearJournal();
  KorOrbFileCopyProgress& progress = KorOrbFileCopyProgress::Get();
  progress.Reset();
  KorLogCapture log;
  // With 1 as the last argument the copy goes on after a failure: the fifth item is still written,
  // and the call returns the code of the one that failed.
  EXPECT_EQ(copier2->Copy(sources, destinations, nullptr, 1), STG_E_FILENOTFOUND);
  // A tool watching the copy learns each item's outcome and the bytes that arrived.
  EXPECT_EQ(progress.ItemsDone(), 5u);
  // The text is 11 bytes long and is copied twice, the empty object adds 0 and the failed one
  // nothing, which makes 3000022 in all. The item count above, in contrast, includes the failed
  // item.
  EXPECT_EQ(progress.BytesDone(), 11u + 3000000u + 0u + 11u);
  ASSERT_EQ(progress.Failures().size(), 1u);
  EXPECT_EQ(progress.Failures()[0].source, sources[3].ToUnicodeString().ConvertToChar());
  EXPECT_EQ(progress.Failures()[0].target, destinations[3].ToUnicodeString().ConvertToChar());
  EXPECT_EQ(progress.Failures()[0].code, STG_E_FILENOTFOUND);
  const std::vector<std::string> journal = service_->Journal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal[0], "fetch 5");
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "fetch 5"), 1);
  EXPECT_EQ(targets.ReadFile("one.txt"), "hello pavo\n");
  EXPECT_TRUE(targets.ReadFile("big.bin") == Pattern(3000000));
  EXPECT_TRUE(sitetest::Exists(root + "/empty.bin"));
  EXPECT_EQ(targets.ReadFile("empty.bin"), "");
  EXPECT_EQ(targets.ReadFile("kept.bin"), "before");  // its download failed: the target is not touched
  EXPECT_EQ(targets.ReadFile("again.txt"), "hello pavo\n");
  EXPECT_TRUE(Entries(temp_.Root()).empty());

  // With kStopOnError the failing item comes first, so a target "b" would show that the copy had
  // gone on.
  EXPECT_EQ(copier2->Copy(KorArkArray<KorOrbUrl>{Url("/objects/gone"), Url("/objects/empty")},
                          KorArkArray<KorOrbUrl>{sitetest::UrlOf(root + "/a"), sitetest::UrlOf(root + "/b")},
                          nullptr, KorIOrbMassiveCopy::kStopOnError),
            STG_E_FILENOTFOUND);
  EXPECT_FALSE(sitetest::Exists(root + "/b"));  // not attempted after the first failure
  // Five sources against no destinations: the two arrays must pair up, or the call is refused.
  EXPECT_EQ(copier2->Copy(sources, KorArkArray<KorOrbUrl>{}, nullptr, 1), E_INVALIDARG);
}

// One malformed identifier must cost just its own item. The three texts fail for different
// reasons: no scheme and host, a scheme that is not HTTP, and a port that is not a number.
TEST_F(PavoSiteTest, AnItemThatNamesNoRemoteObjectFailsAloneInItsBatch) {
  KorTestTempFolder targets;
  const std::string root = sitetest::RealPath(targets.Root());
  // One service for every address: the whole batch goes into one request.
  auto access = Access(Site({{"Pavo.FetchService", service_->Url("/")}}));
  KorIOrbMassiveCopy* raw = nullptr;
  ASSERT_EQ(access->CreateCopy(raw, nullptr), S_OK);
  KorArkSR<KorIOrbMassiveCopy> copier = KorArkSR<KorIOrbMassiveCopy>::Adopt(raw);
  KorArkSR<KorIOrbMassiveCopy2> copier2;
  ASSERT_EQ(copier->QueryInterface(IID_KorIOrbMassiveCopy2, copier2.PutVoid()), S_OK);
  const char* const unreadable[] = {"objects/1?key=SECRET", "ftp://h/o?key=SECRET",
                                    "https://h:port/o?key=SECRET"};
  for (const char* identifier : unreadable) {
    SCOPED_TRACE(identifier);
    const KorOrbUrl bad(KorArkKeyString("pavo"), KorArkKeyString(), KorUnicodeString(identifier));
    const KorArkArray<KorOrbUrl> sources{Url("/objects/1?key=K1"), bad, Url("/objects/empty")};
    const KorArkArray<KorOrbUrl> destinations{sitetest::UrlOf(root + "/one.txt"),
                                              sitetest::UrlOf(root + "/bad.bin"),
                                              sitetest::UrlOf(root + "/empty.bin")};
    service_->ClearJournal();
    KorLogCapture log;
    EXPECT_EQ(copier2->Copy(sources, destinations, nullptr, 1), E_INVALIDARG);
    EXPECT_EQ(targets.ReadFile("one.txt"), "hello pavo\n");
    EXPECT_TRUE(sitetest::Exists(root + "/empty.bin"));
    EXPECT_FALSE(sitetest::Exists(root + "/bad.bin"));
    const std::vector<std::string> journal = service_->Journal();
    ASSERT_FALSE(journal.empty());
    // The batch has three items, but the bad one is sorted out before the request, so the service
    // is asked for two.
    EXPECT_EQ(journal[0], "fetch 2");
    // Counted before the open below, which may log a line of its own. The search for "SECRET"
    // comes after that open and so covers both calls.
    EXPECT_EQ(log.ErrorTexts("ORB_PAVO").size(), 1u);
    EXPECT_EQ(OpenAndRead(*access, bad).hr, E_INVALIDARG);
    for (const KorLogRecord& record : log.Records()) EXPECT_EQ(record.text.find("SECRET"), std::string::npos);
    // The targets are removed so that the next round has to write them again; otherwise files left
    // from this one would satisfy its checks.
    std::filesystem::remove(root + "/one.txt");
    std::filesystem::remove(root + "/empty.bin");
  }
}

}  // namespace

namespace {

// Through the registry and the facades, as applications reach the site: each case in a child process
// with a registry of its own.
TEST(PavoSiteThroughFacade, RegistersByDefaultAndServesPavoUrls) {
  // A child runs the test body again from the start, so the service and port captured by the
  // lambda are those of the child itself.
  KorPavoFetchService service(kObjects);
  const std::string port = std::to_string(service.Port());
  KorExpectInChild([&] {
    KorChildFailures f;
    KorTestTempFolder temp;
    const std::string root = sitetest::RealPath(temp.Root());
    // Must come before the first GetSessionManager call, as registration is what the environment
    // is meant to influence here. The log capture also starts first, to see lines written while
    // registering.
    KorApplyEnv({{"KorTemp", root}, {"NO_RUX_PAVO", std::nullopt}});
    KorLogCapture log;
    auto* registry = KorOrbPLMAndVaultSiteSessionManager::GetSessionManager();
    f.Expect(registry->PavoVaultSiteIndex() == 4,
             "Pavo registered, index " + std::to_string(registry->PavoVaultSiteIndex()));
    f.Expect(log.Records().empty(), "no log line at registration");

    // A remote-fetch address whose host names "pavo" is a "pavo" URL by itself.
    KorOrbUrlAndStreamManager streams;
    const KorOrbUrl direct(KorUnicodeString("http://pavo.localhost:" + port + "/objects/1?key=K1"));
    f.Expect(direct.GetProtocol() == KorUnicodeString("pavo"), "parsed as a pavo URL");
    f.Expect(streams.CopyUrlToUrl(direct, sitetest::UrlOf(root + "/one.txt"), nullptr, 1) == S_OK, "copied");
    f.Expect(temp.ReadFile("one.txt") == "hello pavo\n", "content copied");

    // The copy above already left requests in the journal, and the count below is for the batch
    // alone.
    service.ClearJournal();
    const std::string base = "pavo:///http://127.0.0.1:" + port;
    const KorArkArray<KorOrbUrl> sources{KorOrbUrl(KorUnicodeString(base + "/objects/1?key=K1")),
                                         KorOrbUrl(KorUnicodeString(base + "/objects/big")),
                                         KorOrbUrl(KorUnicodeString(base + "/objects/empty"))};
    const KorArkArray<KorOrbUrl> targets{sitetest::UrlOf(root + "/a"), sitetest::UrlOf(root + "/b"),
                                         sitetest::UrlOf(root + "/c")};
    f.Expect(streams.DownloadUrls(sources, targets, nullptr, 1) == S_OK, "downloaded");
    // Three items make one "fetch 3" entry, and the empty object needs no download, so the journal
    // holds 1 + 2 = 3 entries.
    f.Expect(service.Journal().size() == 3 && service.Journal()[0] == "fetch 3",
             "one fetch request for the batch, then two downloads");
    f.Expect(temp.ReadFile("a") == "hello pavo\n" && temp.ReadFile("b") == Pattern(3000000) &&
                 sitetest::Exists(root + "/c"),
             "targets written");
    // The text gathers the failed expectations for the parent; an empty one means that the child
    // passed.
    return f.Text();
  });
}

}  // namespace
