// Vault services, error rule, transactions and the connection lock of the URL and stream session manager,
// driven through fake vault sites registered in the process-wide registry.
#include "OrbCoreSession/KorOrbUrlAndStreamSessionManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorListValKorOrbReport.h"
#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbTransaction.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbHardLinkManager.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentTransactionManager.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultCheck.h"
#include "ProtectedInterfaces/KorIOrbVaultQuery.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "platform/sysbase0/KorError.h"
#include "tests/support/KorChildProcess.h"
#include "tests/support/KorFakeILockBytes2.h"
#include "tests/support/KorFakeRegisteredSite.h"
#include "tests/support/KorLogCapture.h"

namespace {

using Session = KorOrbUrlAndStreamSessionManager;

// Tests reach the manager through this one shared instance, so state such as started transactions
// outlives a test. For that reason the tests register sites under class names and URL prefixes of
// their own, and a transaction that a test starts is also ended in it.
Session& Sm() {
  return Session::GetSessionManagerRef();
}

KorOrbUrl Url(const std::string& text) {
  return KorOrbUrl(KorUnicodeString(text.c_str()));
}

// The top bit is set, so the value is a failure code, and it differs from E_FAIL, which the
// manager answers on its own when it finds no site or no interface. A test that sees this value
// therefore knows that the site's answer came through unchanged. The cast is needed because the
// literal doesn't fit a positive 32-bit signed HRESULT.
constexpr HRESULT kSiteFailure = static_cast<HRESULT>(0x80041234);
// Not negative, so SUCCEEDED accepts it, yet neither S_OK nor S_FALSE. A service that turned
// success codes into S_OK would be caught by it.
constexpr HRESULT kSiteAnswer = 7;  // a success code a site may answer

// The overrides do nothing and answer constants, so what the tests observe comes from the
// manager's StartTransaction and EndTransaction and from the ident kept in the base class.
// IsActive stays 1 even after EndTransaction, which means the tests can't pass by the manager
// dropping a transaction because it reports itself inactive.
class TestTransaction : public KorOrbTransaction {
 public:
  HRESULT Begin() override { return S_OK; }
  HRESULT Commit() override { return S_OK; }
  HRESULT Abort() override { return S_OK; }
  int IsActive() const override { return 1; }
};

// One vault service called for the URL `url` of a site of registry index `index`.
struct ServiceCase {
  const char* name;
  IID iid;                // the interface the service needs
  const char* operation;  // the site operation it calls
  // Callers pass an index and a URL that belong to the same site. Services that route by URL
  // ignore the index, and the others find their site by the index and pass the URL on as an
  // argument, or don't use it.
  std::function<HRESULT(int index, const KorOrbUrl& url)> call;
};

// Each row is a service expected to end in one site call, whose result it hands back. The service
// and the operation may have different names: CreateUrlForUrlInCache calls
// CreateUrlFromUrlPattern, and GetVaultSiteUrlPrefixes calls UrlPrefixToRegister. CloneURL fits
// here because the answers used with this table are not E_NOTIMPL, the one that starts its
// fallback. CreateHardLinkW has no row, since it goes on to open connections after its first site
// call, and is tested separately.
std::vector<ServiceCase> RoutedServices() {
  return {
      {"OpenConnection", IID_KorIOrbVaultAccess, "OpenConnection",
       [](int, const KorOrbUrl& url) {
         KorOrbURLConnection connection;
         return Sm().OpenConnection(url, connection, nullptr);
       }},
      {"QueryUrl(url)", IID_KorIOrbVaultQuery, "QueryUrl",
       [](int, const KorOrbUrl& url) { return Sm().QueryUrl(url, nullptr); }},
      {"QueryUrl(index)", IID_KorIOrbVaultQuery, "QueryUrl",
       [](int index, const KorOrbUrl& url) { return Sm().QueryUrl(index, url, nullptr); }},
      {"ReleaseURL", IID_KorIOrbVaultUrlLifeCycleManager, "ReleaseURL",
       [](int, const KorOrbUrl& url) { return Sm().ReleaseURL(url, nullptr); }},
      {"CloneURL", IID_KorIOrbVaultUrlLifeCycleManager, "CloneURL",
       [](int index, const KorOrbUrl& url) {
         KorOrbUrl created;
         // The same URL serves as source and as pattern. That is enough here, because the index
         // selects the site and only the result and the number of calls are checked.
         return Sm().CloneURL(index, url, url, created, nullptr);
       }},
      {"CreateUrlFromUrlPattern(url)", IID_KorIOrbVaultUrlLifeCycleManager, "CreateUrlFromUrlPattern",
       [](int, const KorOrbUrl& url) {
         KorOrbUrl created;
         return Sm().CreateUrlFromUrlPattern(url, created, nullptr);
       }},
      {"CreateUrlFromUrlPattern(index)", IID_KorIOrbVaultUrlLifeCycleManager, "CreateUrlFromUrlPattern",
       [](int index, const KorOrbUrl& url) {
         KorOrbUrl created;
         return Sm().CreateUrlFromUrlPattern(index, url, created, nullptr);
       }},
      {"CreateUrlForUrlInCache", IID_KorIOrbVaultUrlLifeCycleManager, "CreateUrlFromUrlPattern",
       [](int index, const KorOrbUrl& url) {
         KorOrbUrl created;
         return Sm().CreateUrlForUrlInCache(url, index, created, nullptr);
       }},
      {"ComputeURLForLargeFileAccess", IID_KorIOrbHardLinkManager, "ComputeURLForLargeFileAccess",
       [](int, const KorOrbUrl& url) {
         KorOrbUrl created;
         return Sm().ComputeURLForLargeFileAccess(url, created);
       }},
      {"SupportLargeFile", IID_KorIOrbHardLinkManager, "SupportLargeFile",
       [](int, const KorOrbUrl& url) { return Sm().SupportLargeFile(url); }},
      {"ConvertHardLinkUrlToPath", IID_KorIOrbHardLinkManager, "ConvertHardLinkUrlToPath",
       [](int, const KorOrbUrl& url) {
         KorUnicodeString path;
         return Sm().ConvertHardLinkUrlToPath(url, path);
       }},
      {"GetVaultSiteUrlPrefixes", IID_KorIOrbVaultUrlLifeCycleManager, "UrlPrefixToRegister",
       [](int index, const KorOrbUrl&) {
         KorListPtrKorOrbUrl prefixes;
         // The result is kept in a local so that the list can be emptied before returning. The
         // list holds pointers, and FreeMemory releases the URLs behind them, whether the call
         // succeeded or failed.
         const HRESULT hr = Sm().GetVaultSiteUrlPrefixes(index, prefixes, nullptr);
         prefixes.RemoveAll(KorCollec::FreeMemory);
         return hr;
       }},
      {"CheckURLs", IID_KorIOrbVaultCheck, "CheckURLs",
       [](int, const KorOrbUrl& url) {
         // The list stores pointers, so it needs a modifiable URL that lives until the call
         // returns. This copy is on the stack, which is why the list is not emptied with
         // FreeMemory as in the prefix case above.
         KorOrbUrl copy(url);
         KorListPtrKorOrbUrl urls;
         urls.Append(&copy);
         KorListValKorOrbReport reports;
         return Sm().CheckURLs(urls, reports);
       }},
      {"GetStreamMD5", IID_KorIOrbVaultAccess, "GetStreamMD5",
       [](int, const KorOrbUrl& url) {
         KorMD5 digest;
         return Sm().GetStreamMD5(url, digest);
       }},
      {"CheckStreamIntegrity", IID_KorIOrbVaultAccess, "CheckStreamIntegrity",
       [](int, const KorOrbUrl& url) { return Sm().CheckStreamIntegrity(url); }},
  };
}

// Sites built with Site() write to one common log, so a test can compare the order of calls across
// several sites, not just within one. The test framework creates a new fixture object for each
// test, and with it an empty log.
class UrlStreamSessionTest : public ::testing::Test {
 protected:
  std::shared_ptr<KorFakeVaultSiteCallLog> log_ = std::make_shared<KorFakeVaultSiteCallLog>();

  // The interface list decides what the manager can obtain from the site. With the default empty
  // list the site offers none until the test calls SetInterfaces or AnswerAll.
  KorFakeVaultSiteConfig Site(const char* prefix, std::initializer_list<IID> interfaces = {}) {
    return KorFakeVaultSiteConfig().Prefix(prefix).Answer(interfaces).Log(log_);
  }
  // Counts the operation over all sites that share the log. Tests that must tell sites apart ask
  // the log for a class name as well.
  int CallsOf(const std::string& operation) const {
    return static_cast<int>(log_->CallsOf(operation).size());
  }
};

// Init on the instance already in use must answer S_OK, and a second thread must get the same
// pointer, which rules out an instance per thread. The join comes before the load, so the other
// thread has stored its pointer by then.
TEST_F(UrlStreamSessionTest, SingleInstance) {
  EXPECT_EQ(Session::GetSessionManager(), &Session::GetSessionManagerRef());
  EXPECT_EQ(Sm().Init(), S_OK);
  std::atomic<Session*> other{nullptr};
  std::thread([&] { other = Session::GetSessionManager(); }).join();
  EXPECT_EQ(other.load(), Session::GetSessionManager());
}

// The site offers just the interface named in the row. A service that asked for a different one
// would get nothing, answer E_FAIL and make no call, so the test checks the choice of interface
// along with the result. Trying a failure and a success code shows that neither is translated on
// the way back.
TEST_F(UrlStreamSessionTest, EveryServiceAnswersTheSiteResultOrEFailWithoutInterface) {
  KorFakeRegisteredSite site("SmRoutedSite", Site("routed://site/"));
  const KorOrbUrl url = Url("routed://site/doc");
  for (const ServiceCase& service : RoutedServices()) {
    SCOPED_TRACE(service.name);
    for (HRESULT answer : {kSiteFailure, kSiteAnswer}) {
      // Clearing for each answer makes the expected count of 1 belong to this call alone. Without
      // it the second answer would find two calls.
      log_->Clear();
      site.SetInterfaces({service.iid});
      site.Configure().results[service.operation] = answer;
      EXPECT_EQ(service.call(site.Index(), url), answer);
      EXPECT_EQ(CallsOf(service.operation), 1);
    }
    // The operation is still set to answer kSiteAnswer, the last value of the loop above. Getting
    // E_FAIL with no recorded call therefore proves that the manager gave the answer itself and
    // didn't reach the site. The results are cleared afterwards so that the next row starts
    // without leftovers.
    log_->Clear();
    site.SetInterfaces({});
    EXPECT_EQ(service.call(site.Index(), url), E_FAIL);
    EXPECT_EQ(CallsOf(service.operation), 0);
    site.Configure().results.clear();
  }
}

// The registered site answers every interface, so a request routed to it by mistake would succeed
// and leave a trace. The log is cleared after registration, which lets the last check demand a log
// with no calls at all instead of counting one operation.
TEST_F(UrlStreamSessionTest, NoSiteForTheUrlOrIndexAnswersEFail) {
  KorFakeRegisteredSite site("SmNoSiteSite", Site("present://site/").AnswerAll());
  log_->Clear();
  for (const ServiceCase& service : RoutedServices()) {
    SCOPED_TRACE(service.name);
    // The prefix matches no registered site, which covers the services that route by URL. The ones
    // that take an index are tried with -1 and 0, and neither may select a site.
    EXPECT_EQ(service.call(-1, Url("absent://nowhere/doc")), E_FAIL);
    EXPECT_EQ(service.call(0, Url("absent://nowhere/doc")), E_FAIL);
  }
  EXPECT_TRUE(log_->Calls().empty());
}

TEST_F(UrlStreamSessionTest, ArgumentsReachTheSiteAsTheServiceDefinesThem) {
  KorFakeRegisteredSite site("SmArgsSite", Site("args://site/").AnswerAll());
  KorOrbUrl created;
  EXPECT_EQ(Sm().ComputeURLForLargeFileAccess(Url("args://site/folder/big.bin"), created), S_OK);
  ASSERT_EQ(log_->CallsOf("ComputeURLForLargeFileAccess").size(), 1u);
  EXPECT_EQ(log_->CallsOf("ComputeURLForLargeFileAccess")[0].arguments[0], "folder/big.bin");

  // The cache URL is made from an empty pattern, whatever the first argument.
  std::vector<std::string> patterns;
  // Writing "unset" for an unset pattern makes it distinguishable from a pattern that is set but
  // has empty text. The output URL is fixed, so the check on `cached` shows that the site's URL
  // reaches the caller.
  site.Configure().createUrlFromUrlPattern = [&](const KorOrbUrl& pattern, KorOrbUrl& out) {
    patterns.push_back(pattern.IsSet() ? pattern.ToUnicodeString().ConvertToChar() : "unset");
    out = Url("args://site/cached");
    return S_OK;
  };
  // The three values are a URL of this site, a URL of a prefix nobody registered and an unset URL.
  // All must reach the same site, because the index alone selects it.
  for (const KorOrbUrl& first : {Url("args://site/x"), Url("other://y/z"), KorOrbUrl()}) {
    KorOrbUrl cached;
    EXPECT_EQ(Sm().CreateUrlForUrlInCache(first, site.Index(), cached, nullptr), S_OK);
    EXPECT_EQ(cached.ToUnicodeString().ConvertToChar(), "args://site/cached");
  }
  EXPECT_EQ(patterns, (std::vector<std::string>{"unset", "unset", "unset"}));
}

// The list is not split by site. The first URL picks SmCheckFirst, which then receives both URLs,
// logged as one argument joined by a space, even though the second one carries the prefix of
// SmCheckSecond. The second site offers the same interface, so its lack of calls is due to routing
// and not to a missing interface.
TEST_F(UrlStreamSessionTest, CheckUrlsGoesWholeToTheSiteOfTheFirstUrl) {
  KorFakeRegisteredSite first("SmCheckFirst", Site("checka://site/", {IID_KorIOrbVaultCheck}));
  KorFakeRegisteredSite second("SmCheckSecond", Site("checkb://site/", {IID_KorIOrbVaultCheck}));
  KorOrbUrl a = Url("checka://site/1");
  KorOrbUrl b = Url("checkb://site/2");
  KorListPtrKorOrbUrl urls;
  urls.Append(&a);
  urls.Append(&b);
  KorListValKorOrbReport reports;
  EXPECT_EQ(Sm().CheckURLs(urls, reports), S_OK);
  ASSERT_EQ(log_->CallsOf("CheckURLs", "SmCheckFirst").size(), 1u);
  EXPECT_EQ(log_->CallsOf("CheckURLs", "SmCheckFirst")[0].arguments[0], "checka://site/1 checkb://site/2");
  EXPECT_TRUE(log_->CallsOf("CheckURLs", "SmCheckSecond").empty());
}

// The first entry is needed to choose a site, so without one the call answers E_INVALIDARG instead
// of the E_FAIL used for a missing site. A null first entry is not skipped: the second list holds
// a URL that would route to the registered site, and still the site must not be called.
TEST_F(UrlStreamSessionTest, CheckUrlsWithoutAFirstUrlIsInvalid) {
  KorFakeRegisteredSite site("SmCheckEmpty", Site("checke://site/", {IID_KorIOrbVaultCheck}));
  KorListValKorOrbReport reports;
  KorListPtrKorOrbUrl empty;
  EXPECT_EQ(Sm().CheckURLs(empty, reports), E_INVALIDARG);
  KorOrbUrl later = Url("checke://site/1");
  KorListPtrKorOrbUrl nullFirst;
  nullFirst.Append(nullptr);
  nullFirst.Append(&later);
  EXPECT_EQ(Sm().CheckURLs(nullFirst, reports), E_INVALIDARG);
  EXPECT_EQ(CallsOf("CheckURLs"), 0);
}

// ---- CloneURL ---------------------------------------------------------------------------------------

struct CloneCase {
  const char* name;
  HRESULT clone;         // the site's CloneURL answer
  HRESULT create;        // the site's CreateUrlFromUrlPattern answer
  bool sourceHasStream;  // whether the source URL opens
  HRESULT expected;
  std::vector<std::string> operations;  // site operations in order (Get_ComponentName etc. left out)
  const char* targetBytes;              // the created URL's stream afterwards
};

// The fallback runs for E_NOTIMPL and for no other answer in the table: a plain E_FAIL from the
// site goes straight back. In "fallback copies" the site creates the new URL, then the source and
// the target are opened and "payload" is copied. In "fallback copy fails" there is a target stream
// but no source stream, and a single OpenConnection is expected, so the source has to be opened
// first and the target left untouched.
TEST_F(UrlStreamSessionTest, CloneUrlFallsBackToCreateAndCopyOnlyForNotImplemented) {
  const std::vector<CloneCase> cases = {
      {"site clones", S_OK, S_OK, true, S_OK, {"CloneURL"}, ""},
      {"site fails", E_FAIL, S_OK, true, E_FAIL, {"CloneURL"}, ""},
      {"fallback copies",
       E_NOTIMPL,
       S_OK,
       true,
       S_OK,
       {"CloneURL", "CreateUrlFromUrlPattern", "OpenConnection", "OpenConnection"},
       "payload"},
      {"fallback creation fails",
       E_NOTIMPL,
       kSiteFailure,
       true,
       kSiteFailure,
       {"CloneURL", "CreateUrlFromUrlPattern"},
       ""},
      {"fallback copy fails",
       E_NOTIMPL,
       S_OK,
       false,
       E_FAIL,
       {"CloneURL", "CreateUrlFromUrlPattern", "OpenConnection"},
       ""},
  };
  for (const CloneCase& c : cases) {
    SCOPED_TRACE(c.name);
    log_->Clear();
    KorFakeUrlStreams streams;
    if (c.sourceHasStream) streams.Add("clone://site/src", "payload");
    // The target stream exists in every case, including those where nothing should be written. An
    // empty content at the end thus means that no bytes were copied, not that there was no place
    // to put them.
    KorArkSR<KorFakeILockBytes2> target = streams.Add("clone://site/new");
    KorFakeRegisteredSite site(
        "SmCloneSite", Site("clone://site/", {IID_KorIOrbVaultUrlLifeCycleManager, IID_KorIOrbVaultAccess})
                           .Result("CloneURL", c.clone)
                           .Result("CreateUrlFromUrlPattern", c.create));
    site.Configure().openConnection = streams.OpenConnectionHook();
    // The hook answers S_OK by itself, so it is installed only for cases where creation succeeds.
    // In the other case the failure set through Result has to remain the site's answer.
    if (SUCCEEDED(c.create)) {
      site.Configure().createUrlFromUrlPattern = [](const KorOrbUrl&, KorOrbUrl& out) {
        out = Url("clone://site/new");
        return S_OK;
      };
    }
    KorOrbUrl created;
    EXPECT_EQ(
        Sm().CloneURL(site.Index(), Url("clone://site/src"), Url("clone://site/pattern"), created, nullptr),
        c.expected);
    std::vector<std::string> operations;
    for (const std::string& op : log_->Operations()) {
      if (op == "CloneURL" || op == "CreateUrlFromUrlPattern" || op == "OpenConnection")
        operations.push_back(op);
    }
    EXPECT_EQ(operations, c.operations);
    EXPECT_EQ(target->Contents(), c.targetBytes);
    // The source's open modes are checked only where a copy took place, since in another case the
    // source stream was never added. Wrapping the pointer in a std::string compares the text;
    // comparing the two pointers directly would say nothing about it.
    if (std::string(c.targetBytes) == "payload") {
      // The fallback copy opens the source once, without share-deny-none (flag 1).
      std::vector<std::uint32_t> sourceModes;
      for (const KorFakeStreamCall& call : streams.Get("clone://site/src")->CallsOf(KorFakeOp::kOpen))
        sourceModes.push_back(call.mode);
      EXPECT_EQ(sourceModes, (std::vector<std::uint32_t>{0x80008000u}));
    }
  }
}

// The fake site logs the transaction as the last argument of these calls. The fallback has three
// steps, creating the URL, opening the source and opening the target, and each must show
// "transaction" there. If one of them passed null instead, part of the clone would run outside the
// caller's transaction while the copied bytes still looked right.
TEST_F(UrlStreamSessionTest, CloneFallbackCarriesTheTransactionToEveryStep) {
  KorFakeUrlStreams streams;
  streams.Add("clonetx://site/src", "payload");
  KorArkSR<KorFakeILockBytes2> target = streams.Add("clonetx://site/new");
  KorFakeRegisteredSite site(
      "SmCloneTx", Site("clonetx://site/", {IID_KorIOrbVaultUrlLifeCycleManager, IID_KorIOrbVaultAccess})
                       .Result("CloneURL", E_NOTIMPL));
  site.Configure().openConnection = streams.OpenConnectionHook();
  site.Configure().createUrlFromUrlPattern = [](const KorOrbUrl&, KorOrbUrl& out) {
    out = Url("clonetx://site/new");
    return S_OK;
  };
  TestTransaction transaction;
  log_->Clear();
  KorOrbUrl created;
  EXPECT_EQ(
      Sm().CloneURL(site.Index(), Url("clonetx://site/src"), Url("clonetx://site/p"), created, &transaction),
      S_OK);
  EXPECT_EQ(target->Contents(), "payload");
  std::vector<std::string> transactions;
  for (const KorFakeVaultSiteCall& call : log_->Calls()) {
    if (call.operation == "CreateUrlFromUrlPattern" || call.operation == "OpenConnection")
      transactions.push_back(call.operation + " " + call.arguments.back());
  }
  EXPECT_EQ(transactions,
            (std::vector<std::string>{"CreateUrlFromUrlPattern transaction", "OpenConnection transaction",
                                      "OpenConnection transaction"}));
}

// ---- hard links ---------------------------------------------------------------------------------

TEST_F(UrlStreamSessionTest, HardLinkIsTheLargeFileUrlOfTheTargetFilledFromTheSource) {
  KorFakeUrlStreams streams;
  streams.Add("hardlink://site/source.bin", "large bytes");
  auto linked = streams.Add("hardlink://site/large/dir/target.bin");
  KorFakeRegisteredSite site("SmHardLink",
                             Site("hardlink://site/", {IID_KorIOrbHardLinkManager, IID_KorIOrbVaultAccess}));
  site.Configure().openConnection = streams.OpenConnectionHook();
  std::vector<std::string> identifiers;
  site.Configure().computeURLForLargeFileAccess = [&](const KorUnicodeString& identifier, KorOrbUrl& out) {
    identifiers.push_back(identifier.ConvertToChar());
    out = Url("hardlink://site/large/" + identifier.ConvertToChar());
    return S_OK;
  };
  KorOrbUrl created;
  // No site is registered for the target's prefix, so this succeeds only if the source URL selects
  // the site and the target contributes nothing but its identifier.
  EXPECT_EQ(
      Sm().CreateHardLinkW(Url("hardlink://site/source.bin"), Url("elsewhere://x/dir/target.bin"), created),
      S_OK);
  EXPECT_EQ(identifiers, (std::vector<std::string>{"dir/target.bin"}));
  EXPECT_EQ(created.ToUnicodeString().ConvertToChar(), "hardlink://site/large/dir/target.bin");
  EXPECT_EQ(linked->Contents(), "large bytes");

  // A refused large-file URL downloads nothing.
  log_->Clear();
  // The hook has to go first, because it answers S_OK on its own and would hide the failure set on
  // the next line.
  site.Configure().computeURLForLargeFileAccess = nullptr;
  site.Configure().results["ComputeURLForLargeFileAccess"] = kSiteFailure;
  KorOrbUrl refused;
  EXPECT_EQ(Sm().CreateHardLinkW(Url("hardlink://site/source.bin"), Url("elsewhere://x/t"), refused),
            kSiteFailure);
  EXPECT_EQ(CallsOf("OpenConnection"), 0);
  // No hard-link manager: E_FAIL.
  site.SetInterfaces({IID_KorIOrbVaultAccess});
  // kSiteFailure is still configured for the operation. E_FAIL instead of that value shows that
  // the missing interface was noticed before the site was asked.
  EXPECT_EQ(Sm().CreateHardLinkW(Url("hardlink://site/source.bin"), Url("elsewhere://x/t"), refused), E_FAIL);
}

// ---- error rule -----------------------------------------------------------------------------------

// A failing call of a service and the catalog text it logs under "ORB_URL" (null: nothing logged).
struct ErrorRuleCase {
  const char* name;
  std::function<HRESULT(int index)> call;
  const char* logged;
};

// Each row drives a service into a failure and names the one text expected for it. Several
// services share a text, so a row can't be identified by its log line. The rows with null return
// their failure without any line even when the verbose switch is on. A service added to the
// manager needs a row here, and its site operation must be in the list in CheckErrorRule.
std::vector<ErrorRuleCase> ErrorRuleCases() {
  const char* internal = "Internal error of the URL and stream manager.";
  const char* creation = "The URL could not be created.";
  const char* largeFile = "The large-file or hard-link URL could not be created.";
  return {
      {"QueryUrl without site", [](int) { return Sm().QueryUrl(Url("unrouted://x/y"), nullptr); }, internal},
      {"QueryUrl(index)", [](int index) { return Sm().QueryUrl(index, Url("rule://site/doc"), nullptr); },
       internal},
      {"CheckURLs",
       [](int) {
         KorOrbUrl url = Url("rule://site/doc");
         KorListPtrKorOrbUrl urls;
         urls.Append(&url);
         KorListValKorOrbReport reports;
         return Sm().CheckURLs(urls, reports);
       },
       internal},
      {"CreateHardLinkW",
       [](int) {
         KorOrbUrl created;
         // Creating a hard link includes the large-file step, which is also a service with a text
         // of its own. Exactly one line is expected all the same, so the failure must not be
         // logged once per level.
         return Sm().CreateHardLinkW(Url("rule://site/doc"), Url("rule://site/link"), created);
       },
       largeFile},
      {"OpenConnection",
       [](int) {
         KorOrbURLConnection connection;
         return Sm().OpenConnection(Url("rule://site/doc"), connection, nullptr);
       },
       internal},
      {"ReleaseURL", [](int) { return Sm().ReleaseURL(Url("rule://site/doc"), nullptr); },
       "The URL could not be released."},
      {"CloneURL",
       [](int index) {
         KorOrbUrl created;
         return Sm().CloneURL(index, Url("rule://site/doc"), Url("rule://site/p"), created, nullptr);
       },
       "The URL could not be cloned."},
      {"CreateUrlFromUrlPattern",
       [](int) {
         KorOrbUrl created;
         return Sm().CreateUrlFromUrlPattern(Url("rule://site/p"), created, nullptr);
       },
       creation},
      {"CreateUrlForUrlInCache",
       [](int index) {
         KorOrbUrl created;
         return Sm().CreateUrlForUrlInCache(KorOrbUrl(), index, created, nullptr);
       },
       creation},
      {"ComputeURLForLargeFileAccess",
       [](int) {
         KorOrbUrl created;
         return Sm().ComputeURLForLargeFileAccess(Url("rule://site/doc"), created);
       },
       largeFile},
      {"ConvertHardLinkUrlToPath",
       [](int) {
         KorUnicodeString path;
         return Sm().ConvertHardLinkUrlToPath(Url("rule://site/doc"), path);
       },
       largeFile},
      {"CheckStreamIntegrity", [](int) { return Sm().CheckStreamIntegrity(Url("rule://site/doc")); },
       internal},
      {"SupportLargeFile", [](int) { return Sm().SupportLargeFile(Url("rule://site/doc")); }, nullptr},
      {"GetVaultSiteUrlPrefixes",
       [](int index) {
         KorListPtrKorOrbUrl prefixes;
         const HRESULT hr = Sm().GetVaultSiteUrlPrefixes(index, prefixes, nullptr);
         prefixes.RemoveAll(KorCollec::FreeMemory);
         return hr;
       },
       nullptr},
      {"GetStreamMD5",
       [](int) {
         KorMD5 digest;
         return Sm().GetStreamMD5(Url("rule://site/doc"), digest);
       },
       nullptr},
  };
}

// Runs every case against a site failing every operation with kSiteFailure, and checks what is logged.
std::string CheckErrorRule(bool verbose) {
  KorChildFailures failures;
  KorFakeRegisteredSite site("SmRuleSite", KorFakeVaultSiteConfig().Prefix("rule://site/").AnswerAll());
  // The site operations behind the rows, under the names the site uses, for example
  // UrlPrefixToRegister for GetVaultSiteUrlPrefixes. An operation left out would not answer
  // kSiteFailure, and its row would fail on the result check.
  const std::vector<std::string> operations = {"OpenConnection",
                                               "QueryUrl",
                                               "CheckURLs",
                                               "ReleaseURL",
                                               "CloneURL",
                                               "CreateUrlFromUrlPattern",
                                               "ComputeURLForLargeFileAccess",
                                               "ConvertHardLinkUrlToPath",
                                               "CheckStreamIntegrity",
                                               "SupportLargeFile",
                                               "UrlPrefixToRegister",
                                               "GetStreamMD5"};
  for (const std::string& op : operations) site.Configure().results[op] = kSiteFailure;
  for (const ErrorRuleCase& c : ErrorRuleCases()) {
    // A new capture for each row keeps the lines of one service from being counted for the next.
    // The last error is cleared for the same reason: if one is present after the call, this call
    // has published it.
    KorLogCapture capture;
    KorError::ClearLastError();
    const HRESULT hr = c.call(site.Index());
    const std::string what = std::string(c.name) + (verbose ? " (verbose)" : " (quiet)");
    const HRESULT expected = std::string(c.name) == "QueryUrl without site" ? E_FAIL : kSiteFailure;
    failures.Expect(hr == expected, what + ": result unchanged");
    // The list is empty or has one entry and is compared as a whole, so a missing line, a wrong
    // text and a line logged twice are all detected.
    std::vector<std::string> expectedTexts;
    if (verbose && c.logged != nullptr) expectedTexts.push_back(c.logged);
    failures.Expect(capture.ErrorTexts("ORB_URL") == expectedTexts, what + ": ORB_URL lines");
    failures.Expect(!KorError::GetLastError(), what + ": nothing published");
  }
  // Successes are never logged.
  site.Configure().results.clear();
  KorLogCapture capture;
  for (const ErrorRuleCase& c : ErrorRuleCases()) {
    // The row without a site is left out because clearing the site's results can't make it
    // succeed. It would still answer E_FAIL and log a line in verbose mode.
    if (std::string(c.name) != "QueryUrl without site") c.call(site.Index());
  }
  failures.Expect(capture.ErrorTexts("ORB_URL").empty(), "successes logged nothing");
  return failures.Text();
}

// The switch is read once per process and then remembered, so each setting needs a process of its
// own. The first child sets the variable to an empty string, which shows that its presence counts
// and not its value; the second removes it.
TEST_F(UrlStreamSessionTest, ErrorRuleLogsFailuresOnlyWithTheVerboseSwitch) {
  KorExpectInChild([] {
    KorApplyEnv({{"RUX_VERBOSE_ORBURL_ERROR", ""}});
    return CheckErrorRule(true);
  });
  KorExpectInChild([] {
    KorApplyEnv({{"RUX_VERBOSE_ORBURL_ERROR", std::nullopt}});
    return CheckErrorRule(false);
  });
}

TEST_F(UrlStreamSessionTest, ErrorRuleLineHasSeverityOneAndTheOrbUrlId) {
  KorExpectInChild([] {
    KorApplyEnv({{"RUX_VERBOSE_ORBURL_ERROR", "1"}});
    KorChildFailures failures;
    KorLogCapture capture;
    // A null id stands for the default text. The next call passes an explicit id with S_FALSE, a
    // success code, so of the two calls only this one may produce a record.
    failures.Expect(Session::CreateOrbErrorIfNecessary(kSiteFailure, nullptr) == kSiteFailure, "result");
    failures.Expect(
        Session::CreateOrbErrorIfNecessary(S_FALSE, "ERR_UrlAndStreamManager.UrlCloneFailed") == S_FALSE,
        "success result");
    const std::vector<KorLogRecord> records = capture.Records();
    failures.Expect(records.size() == 1, "one record");
    // The size was checked without stopping, so this condition keeps the access to the first
    // record from running on an empty list.
    if (records.size() == 1) {
      failures.Expect(records[0].severity == 1, "severity 1");
      failures.Expect(records[0].messageId == "ORB_URL", "id ORB_URL");
      failures.Expect(records[0].text == "Internal error of the URL and stream manager.",
                      "default id's text");
    }
    return failures.Text();
  });
}

// In "set afterwards" the first call, a success, finds the variable absent. The rule settles on
// quiet, and the failure that follows logs nothing although the variable is now "1". "unset
// afterwards" is the reverse and logs one line. Code that wants verbose errors therefore has to
// set the variable before any service has passed through the rule.
TEST_F(UrlStreamSessionTest, VerboseSwitchIsReadOnTheRulesFirstUseEvenForASuccess) {
  struct Case {
    const char* name;
    std::optional<std::string> atFirstUse;  // the variable when the rule first runs (with a success)
    std::optional<std::string> later;       // the variable when a failure follows
    bool logged;
  };
  const std::vector<Case> cases = {
      {"set afterwards", std::nullopt, "1", false},
      {"unset afterwards", "1", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KorExpectInChild([&c] {
      KorChildFailures failures;
      KorApplyEnv({{"RUX_VERBOSE_ORBURL_ERROR", c.atFirstUse}});
      Session::CreateOrbErrorIfNecessary(S_OK, nullptr);
      KorApplyEnv({{"RUX_VERBOSE_ORBURL_ERROR", c.later}});
      KorLogCapture capture;
      failures.Expect(Session::CreateOrbErrorIfNecessary(kSiteFailure, nullptr) == kSiteFailure, "result");
      failures.Expect(capture.ErrorTexts("ORB_URL").size() == (c.logged ? 1u : 0u), "ORB_URL lines");
      return failures.Text();
    });
  }
}

// ---- transactions -----------------------------------------------------------------------------------

class UrlStreamTransactionTest : public UrlStreamSessionTest {
 protected:
  // Opens a connection on `url` within `transaction` (the sites answer S_OK without a stream).
  static void Open(const char* url, KorOrbTransaction* transaction) {
    // The result is ignored because the transaction tests look at what the sites were told. The
    // connection is a local, so nothing stays open after the helper returns.
    KorOrbURLConnection connection;
    Sm().OpenConnection(Url(url), connection, transaction);
  }
  // "<class>:<operation>" of every transaction call, in order.
  std::vector<std::string> TransactionCalls() const {
    std::vector<std::string> calls;
    for (const KorFakeVaultSiteCall& call : log_->Calls()) {
      if (call.operation == "StartTransaction" || call.operation == "EndTransaction") {
        calls.push_back(call.className + ":" + call.operation);
      }
    }
    return calls;
  }
  // Vault access is needed for OpenConnection to reach the site, and the transaction manager
  // interface for the site to be told of a transaction.
  KorFakeVaultSiteConfig TxSite(const char* prefix) {
    return Site(prefix, {IID_KorIOrbVaultAccess, IID_KorIOrbSoftComponentTransactionManager});
  }
};

// StartTransaction tells no site by itself; a site is told when the first operation within the
// transaction reaches it. TxSecond is opened first, so it is told first although it was registered
// last, and the end follows that same order, not its reverse. Repeated opens add nothing.
TEST_F(UrlStreamTransactionTest, SiteIsToldOnceAndEndsInTheOrderItWasTold) {
  KorFakeRegisteredSite first("TxFirst", TxSite("txa://site/"));
  KorFakeRegisteredSite second("TxSecond", TxSite("txb://site/"));
  TestTransaction transaction;
  EXPECT_EQ(Sm().StartTransaction(&transaction), S_OK);
  Open("txb://site/1", &transaction);
  Open("txa://site/1", &transaction);
  Open("txb://site/2", &transaction);
  // A copy carries the same ident: it is the same transaction.
  TestTransaction copy(transaction);
  Open("txa://site/2", &copy);
  EXPECT_EQ(TransactionCalls(),
            (std::vector<std::string>{"TxSecond:StartTransaction", "TxFirst:StartTransaction"}));
  log_->Clear();
  // Ending through the copy must work like ending through the original, since the manager
  // recognises a transaction by its ident and not by its address.
  EXPECT_EQ(Sm().EndTransaction(&copy), S_OK);
  EXPECT_EQ(TransactionCalls(),
            (std::vector<std::string>{"TxSecond:EndTransaction", "TxFirst:EndTransaction"}));
  // Ended: the library has forgotten it.
  log_->Clear();
  Open("txa://site/3", &transaction);
  EXPECT_EQ(Sm().EndTransaction(&transaction), S_OK);
  EXPECT_TRUE(TransactionCalls().empty());
}

// A transaction that was never started is accepted as an argument but not announced to the site,
// and ending it answers S_OK. Null is treated the same way in both calls. The two opens must still
// reach the site, so an unknown transaction doesn't block the operation itself.
TEST_F(UrlStreamTransactionTest, TransactionsNotStartedOrNullTellNoSite) {
  KorFakeRegisteredSite site("TxNotStarted", TxSite("txn://site/"));
  TestTransaction never;
  Open("txn://site/1", &never);
  Open("txn://site/1", nullptr);
  EXPECT_EQ(Sm().EndTransaction(&never), S_OK);
  EXPECT_EQ(Sm().StartTransaction(nullptr), S_OK);
  EXPECT_EQ(Sm().EndTransaction(nullptr), S_OK);
  EXPECT_TRUE(TransactionCalls().empty());
  EXPECT_EQ(CallsOf("OpenConnection"), 2);
}

TEST_F(UrlStreamTransactionTest, SiteWithoutTheInterfaceIsNeverRecorded) {
  KorFakeRegisteredSite plain("TxPlain", Site("txp://site/", {IID_KorIOrbVaultAccess}));
  KorFakeRegisteredSite told("TxTold", TxSite("txt://site/"));
  TestTransaction transaction;
  Sm().StartTransaction(&transaction);
  Open("txp://site/1", &transaction);
  Open("txt://site/1", &transaction);
  // The plain site gains the interface: as it was never recorded, the next operation tells it.
  plain.SetInterfaces({IID_KorIOrbVaultAccess, IID_KorIOrbSoftComponentTransactionManager});
  Open("txp://site/2", &transaction);
  Sm().EndTransaction(&transaction);
  // TxPlain was opened first but comes last in both phases. Its place depends on when it was told,
  // which happened on its second open, and not on when it was first used.
  EXPECT_EQ(TransactionCalls(),
            (std::vector<std::string>{"TxTold:StartTransaction", "TxPlain:StartTransaction",
                                      "TxTold:EndTransaction", "TxPlain:EndTransaction"}));
}

// The second start empties the list of told sites. TxAgainA is then told again on its next open,
// now after TxAgainB, so it receives two starts but one end, and the end order is B, A.
TEST_F(UrlStreamTransactionTest, StartingAgainForgetsTheSitesAlreadyTold) {
  KorFakeRegisteredSite first("TxAgainA", TxSite("txra://site/"));
  KorFakeRegisteredSite second("TxAgainB", TxSite("txrb://site/"));
  TestTransaction transaction;
  Sm().StartTransaction(&transaction);
  Open("txra://site/1", &transaction);
  Sm().StartTransaction(&transaction);
  Open("txrb://site/1", &transaction);
  Open("txra://site/1", &transaction);
  Sm().EndTransaction(&transaction);
  EXPECT_EQ(TransactionCalls(),
            (std::vector<std::string>{"TxAgainA:StartTransaction", "TxAgainB:StartTransaction",
                                      "TxAgainA:StartTransaction", "TxAgainB:EndTransaction",
                                      "TxAgainA:EndTransaction"}));
}

// ---- the connection lock --------------------------------------------------------------------------

TEST_F(UrlStreamSessionTest, LockIsHeldDuringTheSiteCallAndReleasedOnEveryPath) {
  // The site offers vault access only, so no transaction calls mix with the site call in which the
  // lock is probed.
  KorFakeRegisteredSite site("SmLockSite", Site("lock://site/", {IID_KorIOrbVaultAccess}));
  struct LockCase {
    const char* name;
    std::function<HRESULT()> site;  // what the site's OpenConnection does
    bool throws;
  };
  const std::vector<LockCase> cases = {
      {"success", [] { return S_OK; }, false},
      {"failure", [] { return kSiteFailure; }, false},
      {"exception", []() -> HRESULT { throw std::runtime_error("site broke"); }, true},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool heldDuringCall = false;
    site.Configure().openConnection = [&](const KorOrbUrl&, KorOrbURLConnection&, KorOrbTransaction*) {
      // The probe runs inside the site call, on the thread that called OpenConnection. A refused
      // try_lock means that the manager is holding the lock. The check depends on a lock that
      // refuses its own holder: one that can be taken again by the same thread would let the probe
      // in and make the test fail.
      heldDuringCall = !Session::_locker.try_lock();
      // If the probe did get the lock it has to give it back, or the later checks would find it
      // held by the test itself.
      if (!heldDuringCall) Session::_locker.unlock();
      return c.site();
    };
    KorOrbURLConnection connection;
    if (c.throws) {
      // The site's exception must reach the caller with its type intact, and the lock must be
      // released while it passes through the manager. Otherwise the next OpenConnection in the
      // process would wait for good.
      EXPECT_THROW(Sm().OpenConnection(Url("lock://site/doc"), connection, nullptr), std::runtime_error);
    } else {
      Sm().OpenConnection(Url("lock://site/doc"), connection, nullptr);
    }
    EXPECT_TRUE(heldDuringCall);
    // Stops the test when the lock is still held, because the unlock that follows is valid only
    // after try_lock has succeeded.
    ASSERT_TRUE(Session::_locker.try_lock());
    Session::_locker.unlock();
  }
  // No site at all: E_FAIL, and the lock is free again.
  KorOrbURLConnection connection;
  EXPECT_EQ(Sm().OpenConnection(Url("nolock://x/doc"), connection, nullptr), E_FAIL);
  ASSERT_TRUE(Session::_locker.try_lock());
  Session::_locker.unlock();
}

TEST_F(UrlStreamSessionTest, TwoThreadsOpeningConnectionsAreServedOneAfterTheOther) {
  KorFakeRegisteredSite site("SmTwoThreads", Site("threads://site/", {IID_KorIOrbVaultAccess}));
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
  bool secondStarted = false;
  bool secondEntered = false;
  // Both threads run this hook, so the events and the two flags are read and written under
  // `mutex`. That is a lock of the test and is separate from the manager's. The URL's identifier,
  // "first" or "second", tells which thread is calling.
  site.Configure().openConnection = [&](const KorOrbUrl& url, KorOrbURLConnection&, KorOrbTransaction*) {
    const std::string which = url.GetIdentifier().ConvertToChar();
    std::unique_lock<std::mutex> lock(mutex);
    events.push_back("enter " + which);
    changed.notify_all();
    if (which == "first") {
      // Hold the site call until the second thread is about to call, then give it every chance to get in
      // (without the lock it would enter at once; with it, this wait runs out).
      changed.wait(lock, [&] { return secondStarted; });
      // Waiting releases `mutex`, so the second call could record itself here if the manager let
      // it through. The events would then begin with "enter first", "enter second". The time limit
      // is needed because, with correct locking, `secondEntered` can't become true while this call
      // is still running.
      changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return secondEntered; });
    } else {
      secondEntered = true;
    }
    events.push_back("leave " + which);
    return S_OK;
  };
  std::thread first([&] {
    KorOrbURLConnection connection;
    Sm().OpenConnection(Url("threads://site/first"), connection, nullptr);
  });
  {
    // The first thread is inside its site call, holding the lock.
    std::unique_lock<std::mutex> lock(mutex);
    // Without this wait the second thread might take the manager's lock before the first one, and
    // the expected order would be a matter of chance.
    changed.wait(lock, [&] { return !events.empty(); });
  }
  std::thread second([&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Set under `mutex` so that the first thread can't check the flag and then miss the
      // notification. It is set before OpenConnection because afterwards would be too late: the
      // second thread blocks there until the first has left, and the first waits for this flag.
      secondStarted = true;
    }
    changed.notify_all();
    KorOrbURLConnection connection;
    Sm().OpenConnection(Url("threads://site/second"), connection, nullptr);
  });
  // The first thread can't finish before the second has set its flag, so it is joined only once
  // the second exists. After both joins the events can be read without the mutex.
  first.join();
  second.join();
  EXPECT_EQ(events, (std::vector<std::string>{"enter first", "leave first", "enter second", "leave second"}));
}

}  // namespace
