// Asynchronous downloads through fake vault sites whose asynchronous copiers resolve their futures from
// other threads, and the asynchronous trace source.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "OrbCoreSession/KorOrbMTAsyncTraces.h"
#include "OrbCoreSession/KorOrbUrlAndStreamSessionManager.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultAccessAsync.h"
#include "ProtectedInterfaces/KorOrbAsyncObject.h"
#include "ProtectedInterfaces/KorOrbStreamDownloadError.h"
#include "platform/KorAsyncLibrary/KorAsyncThreadPoolExecutor.h"
#include "tests/support/KorChildProcess.h"
#include "tests/support/KorFakeMassiveTransfer.h"
#include "tests/support/KorFakeRegisteredSite.h"
#include "tests/support/KorLogCapture.h"

namespace {

using Log = std::shared_ptr<KorFakeVaultSiteCallLog>;
using Errors = KorArkArray<KorOrbStreamDownloadError>;

// The session manager is one object for all tests here, so what differs between tests comes from
// the sites that are registered at the time.
KorOrbUrlAndStreamSessionManager& Sm() {
  return KorOrbUrlAndStreamSessionManager::GetSessionManagerRef();
}

// Keeps the order of the texts, which matters because a source and its target are paired by their
// index in two separate arrays.
KorArkArray<KorOrbUrl> Urls(std::initializer_list<const char*> texts) {
  KorArkArray<KorOrbUrl> urls;
  for (const char* text : texts) urls.Append(KorOrbUrl(KorUnicodeString(text)));
  return urls;
}

Errors OneError(const std::string& url, const std::string& message) {
  Errors errors;
  errors.Append(KorFakeDownloadError(url, message));
  return errors;
}

// "url: message" of each record.
std::vector<std::string> Texts(const Errors& errors) {
  std::vector<std::string> texts;
  for (const KorOrbStreamDownloadError& error : errors) {
    texts.push_back(error.url.ToUnicodeString().ConvertToChar() + ": " + error.errorMessage.ConvertToChar());
  }
  return texts;
}

// The tests check that a copier receives the address of this very object, not a copy of it.
struct MyContext : KorOrbAsyncObject {
  int value = 42;
};

// The site answers both the plain and the asynchronous access interface; a test that needs less
// narrows the set later with SetInterfaces.
KorFakeVaultSiteConfig AsyncSite(const char* prefix, const Log& log) {
  return KorFakeVaultSiteConfig().Prefix(prefix).Log(log).Answer(
      {IID_KorIOrbVaultAccess, IID_KorIOrbVaultAccessAsync});
}

// Three registered sites "aa://s/", "ab://s/", "ac://s/", each handing out its own asynchronous copier.
class AsyncDownloadTest : public ::testing::Test {
 protected:
  // The members are already built here, so the sites are registered and have logged calls. Each
  // site gets a copier of its own, which lets a test resolve them separately and in an order it
  // chooses.
  AsyncDownloadTest() {
    a_.Configure().createCopyAsync = KorHandOutAsyncCopier(copierA_);
    b_.Configure().createCopyAsync = KorHandOutAsyncCopier(copierB_);
    c_.Configure().createCopyAsync = KorHandOutAsyncCopier(copierC_);
    log_->Clear();  // registration calls
  }

  std::vector<KorFakeVaultSiteCall> V2Calls() const { return log_->CallsOf("DownloadUrlsAsyncV2"); }

  // Declared first because the copiers and sites below take it in their initializers; moving it
  // after them would pass on a pointer that is not yet built.
  Log log_ = std::make_shared<KorFakeVaultSiteCallLog>();
  KorArkSR<KorFakeAsyncCopier> copierA_ = KorFakeAsyncCopier::Create("asyncA", log_);
  KorArkSR<KorFakeAsyncCopier> copierB_ = KorFakeAsyncCopier::Create("asyncB", log_);
  KorArkSR<KorFakeAsyncCopier> copierC_ = KorFakeAsyncCopier::Create("asyncC", log_);
  KorFakeRegisteredSite a_{"AsyncSiteA", AsyncSite("aa://s/", log_)};
  KorFakeRegisteredSite b_{"AsyncSiteB", AsyncSite("ab://s/", log_)};
  KorFakeRegisteredSite c_{"AsyncSiteC", AsyncSite("ac://s/", log_)};
  KorUuid id_ = KorUuid::Generate();
};

TEST_F(AsyncDownloadTest, NothingToDownloadCallsNoSite) {
  KorArkArray<KorOrbUrl> none;
  MyContext context;
  // With no items there is nothing to wait for, so the future must be complete as soon as the call
  // returns.
  auto future = Sm().DownloadUrlsAsyncV2(none, none, id_, true, KorAsyncInlineExecutor::Get());
  ASSERT_TRUE(future.IsDone());
  ASSERT_TRUE(future.GetResult().IsSuccess());
  EXPECT_TRUE(future.GetResult().GetValue().IsEmpty());
  EXPECT_EQ(Sm().DownloadUrlsAsync(none, none, context), S_OK);
  EXPECT_TRUE(log_->Calls().empty());
}

TEST_F(AsyncDownloadTest, TheMergedFutureResolvesWhenTheLastSiteDoes) {
  auto pool = KorAsyncThreadPoolExecutor::Create(2);
  KorArkSR<KorIAsyncExecutor> executor(pool.get());
  // Items are grouped by the site of their source, not of their target: items 1 and 3 go to site A
  // in one call and item 2 to site B. Site C owns all the targets and still gets no call.
  auto future = Sm().DownloadUrlsAsyncV2(Urls({"aa://s/1", "ab://s/2", "aa://s/3"}),
                                         Urls({"ac://t/1", "ac://t/2", "ac://t/3"}), id_, true, executor,
                                         KorUnicodeString("checkout"));
  EXPECT_EQ(future.GetName(), "Aggregate all vaults streams Checkout results");
  const std::vector<KorFakeVaultSiteCall> calls = V2Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].className, "asyncA");
  // The logged arguments are the sources, the targets, the id, the flag as "1" and the task name.
  // The targets are split along with the sources, so t/1 and t/3 stay with s/1 and s/3.
  EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"aa://s/1 aa://s/3", "ac://t/1 ac://t/3",
                                                          id_.ToString(), "1", "checkout"}));
  EXPECT_EQ(calls[1].className, "asyncB");
  EXPECT_EQ(calls[1].arguments[0], "ab://s/2");
  // The caller's executor is passed on to the copier as the same object.
  EXPECT_EQ(copierA_->Executors(), std::vector<KorIAsyncExecutor*>{pool.get()});
  EXPECT_TRUE(log_->CallsOf("DownloadUrlsAsync").empty());

  // Resolved from other threads, the later site first: the records keep the order of the calls.
  ASSERT_TRUE(copierB_->ResolveFromThread(OneError("ab://s/2", "refused")));
  // One of the two sites is still open, so the merged future must not complete yet.
  EXPECT_FALSE(future.IsDone());
  ASSERT_TRUE(copierA_->ResolveFromThread(OneError("aa://s/3", "lost")));
  ASSERT_TRUE(future.GetResult().IsSuccess());
  EXPECT_EQ(Texts(future.GetResult().GetValue()),
            (std::vector<std::string>{"aa://s/3: lost", "ab://s/2: refused"}));
}

TEST_F(AsyncDownloadTest, RunsOfOneSiteBetweenOthersJoinThatSitesGroup) {
  // The sources form four runs, A A, B, A, B, yet there must be two calls: items 1, 2 and 4 for A,
  // items 3 and 5 for B. Order within a group follows the caller's arrays.
  auto future = Sm().DownloadUrlsAsyncV2(Urls({"aa://s/1", "aa://s/2", "ab://s/3", "aa://s/4", "ab://s/5"}),
                                         Urls({"ac://t/1", "ac://t/2", "ac://t/3", "ac://t/4", "ac://t/5"}),
                                         id_, false, KorAsyncInlineExecutor::Get());
  const std::vector<KorFakeVaultSiteCall> calls = V2Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].className + " " + calls[0].arguments[0] + " > " + calls[0].arguments[1],
            "asyncA aa://s/1 aa://s/2 aa://s/4 > ac://t/1 ac://t/2 ac://t/4");
  EXPECT_EQ(calls[1].className + " " + calls[1].arguments[0] + " > " + calls[1].arguments[1],
            "asyncB ab://s/3 ab://s/5 > ac://t/3 ac://t/5");
  // Both copiers have to be resolved, even with no errors to report, or the merged future would
  // stay open.
  for (auto* copier : {copierA_.get(), copierB_.get()}) copier->ResolveFromThread(Errors());
  EXPECT_TRUE(future.GetResult().IsSuccess());
}

// The copier keeps what it needs: a site that takes every item, in order, is handed the caller's arrays
// (no copy of the whole transfer is made for it).
TEST_F(AsyncDownloadTest, ASiteTakingEveryItemInOrderIsHandedTheCallersArrays) {
  // Named arrays, not temporaries, because their addresses are compared after the calls.
  const KorArkArray<KorOrbUrl> sources = Urls({"aa://s/1", "aa://s/2"});
  const KorArkArray<KorOrbUrl> targets = Urls({"ac://t/1", "ac://t/2"});
  MyContext context;
  EXPECT_EQ(Sm().DownloadUrlsAsync(sources, targets, context), S_OK);
  auto future = Sm().DownloadUrlsAsyncV2(sources, targets, id_, false, KorAsyncInlineExecutor::Get());
  // One entry for each of the two downloads. The copier records the address of the array it was
  // given, so equal addresses show that the group was not copied when it covers the whole
  // transfer.
  EXPECT_EQ(copierA_->SourceArrays(), (std::vector<const void*>{&sources, &sources}));
  EXPECT_EQ(V2Calls()[0].arguments[0], "aa://s/1 aa://s/2");
  copierA_->ResolveFromThread(Errors());
  EXPECT_TRUE(future.GetResult().IsSuccess());
}

TEST_F(AsyncDownloadTest, OneFailingSiteFailsTheMergedFuture) {
  auto future = Sm().DownloadUrlsAsyncV2(Urls({"aa://s/1", "ab://s/2", "ac://s/3"}),
                                         Urls({"ac://t/1", "ac://t/2", "ac://t/3"}), id_, false,
                                         KorAsyncInlineExecutor::Get());
  // Three sites resolving at the same time from three threads.
  std::thread first([&] { copierA_->ResolveFromThread(OneError("aa://s/1", "lost")); });
  std::thread second([&] { copierB_->FailFromThread(E_ACCESSDENIED); });
  std::thread third([&] { copierC_->ResolveFromThread(Errors()); });
  // Joining all three threads first means that every site has answered, so the state of the merged
  // future no longer depends on timing.
  first.join();
  second.join();
  third.join();
  ASSERT_TRUE(future.IsDone());
  ASSERT_TRUE(future.GetResult().IsFailure());
  // The merged future answers the general E_FAIL and not the E_ACCESSDENIED of site B; the records
  // of the sites that succeeded are not available from a failed result.
  EXPECT_EQ(future.GetResult().GetError(), static_cast<long>(E_FAIL));
}

TEST_F(AsyncDownloadTest, ItemsWithoutAsynchronousCopierAreSkipped) {
  b_.SetInterfaces({IID_KorIOrbVaultAccess});  // no asynchronous access
  c_.Configure().createCopyAsync = nullptr;    // access without copier
  auto onlyA = Sm().DownloadUrlsAsyncV2(Urls({"ab://s/1", "aa://s/2", "nowhere://x/3", "ac://s/4"}),
                                        Urls({"ac://t/1", "ac://t/2", "ac://t/3", "ac://t/4"}), id_, true,
                                        KorAsyncInlineExecutor::Get());
  // Of the four items only the second is left, so site A alone is called.
  ASSERT_EQ(V2Calls().size(), 1u);
  EXPECT_EQ(V2Calls()[0].arguments[0], "aa://s/2");
  // No task name was passed in this call, and the copier is told "none".
  EXPECT_EQ(V2Calls()[0].arguments[4], "none");
  copierA_->ResolveFromThread(OneError("aa://s/2", "late"));
  ASSERT_TRUE(onlyA.GetResult().IsSuccess());
  // The skipped items leave no error record; a caller cannot tell from the result that three of
  // four were not downloaded.
  EXPECT_EQ(Texts(onlyA.GetResult().GetValue()), std::vector<std::string>{"aa://s/2: late"});

  // Drops the call to site A, so that the empty check below concerns the second request alone.
  log_->Clear();
  auto noSite = Sm().DownloadUrlsAsyncV2(Urls({"ab://s/1", "nowhere://x/3"}), Urls({"ac://t/1", "ac://t/3"}),
                                         id_, true, KorAsyncInlineExecutor::Get());
  EXPECT_TRUE(V2Calls().empty());
  // No site was started, so nothing would ever resolve this future later; it has to be complete
  // and successful at once, with an empty list.
  ASSERT_TRUE(noSite.IsDone());
  ASSERT_TRUE(noSite.GetResult().IsSuccess());
  EXPECT_TRUE(noSite.GetResult().GetValue().IsEmpty());
}

TEST_F(AsyncDownloadTest, EverySiteReceivesTheCallersTaskName) {
  // The sources name the sites in the order C, B, A. The calls follow the first appearance in the
  // array and not the order of registration.
  auto future = Sm().DownloadUrlsAsyncV2(Urls({"ac://s/1", "ab://s/2", "aa://s/3"}),
                                         Urls({"ac://t/1", "ac://t/2", "ac://t/3"}), id_, true,
                                         KorAsyncInlineExecutor::Get(), KorUnicodeString("nightly sync"));
  std::vector<std::string> names;
  for (const KorFakeVaultSiteCall& call : V2Calls())
    names.push_back(call.className + " " + call.arguments[4]);
  EXPECT_EQ(names,
            (std::vector<std::string>{"asyncC nightly sync", "asyncB nightly sync", "asyncA nightly sync"}));
  for (auto* copier : {copierA_.get(), copierB_.get(), copierC_.get()}) copier->ResolveFromThread(Errors());
  EXPECT_TRUE(future.GetResult().IsSuccess());
}

TEST_F(AsyncDownloadTest, TheContextGoesToEverySiteAndTheFirstFailureIsAnswered) {
  MyContext context;
  // Sites A and B both fail, with different codes. The answer is that of the first failing group
  // in call order, E_ACCESSDENIED, and a failure does not stop the later groups: site C is still
  // called.
  copierA_->result = E_ACCESSDENIED;
  copierB_->result = E_OUTOFMEMORY;
  EXPECT_EQ(Sm().DownloadUrlsAsync(Urls({"aa://s/1", "ab://s/2", "ac://s/3"}),
                                   Urls({"ac://t/1", "ac://t/2", "ac://t/3"}), context),
            E_ACCESSDENIED);
  for (auto* copier : {copierA_.get(), copierB_.get(), copierC_.get()}) {
    EXPECT_EQ(copier->Contexts(), std::vector<KorOrbAsyncObject*>{&context});
  }
  // This variant logs just sources and targets, and each site sees its own pair alone, here the
  // first of three.
  EXPECT_EQ(log_->CallsOf("DownloadUrlsAsync")[0].arguments,
            (std::vector<std::string>{"aa://s/1", "ac://t/1"}));
}

TEST_F(AsyncDownloadTest, SitesWithoutAsynchronousCopierAnswerNotImplemented) {
  MyContext context;
  b_.SetInterfaces({IID_KorIOrbVaultAccess});
  // One group without a copier makes the whole answer E_NOTIMPL even though site A has started, so
  // this result does not mean that nothing is running.
  EXPECT_EQ(Sm().DownloadUrlsAsync(Urls({"aa://s/1", "ab://s/2"}), Urls({"ac://t/1", "ac://t/2"}), context),
            E_NOTIMPL);
  EXPECT_EQ(copierA_->Contexts().size(), 1u);  // the other groups are still started
  // A URL that belongs to no site is an error here, while DownloadUrlsAsyncV2 skips it and still
  // succeeds.
  EXPECT_EQ(Sm().DownloadUrlsAsync(Urls({"nowhere://x/1"}), Urls({"ac://t/1"}), context), E_NOTIMPL);
}

TEST_F(AsyncDownloadTest, ArraysOfDifferentSizesAreRefusedBeforeAnySiteIsCalled) {
  MyContext context;
  EXPECT_EQ(Sm().DownloadUrlsAsync(Urls({"aa://s/1", "ab://s/2"}), Urls({"ac://t/1"}), context),
            E_INVALIDARG);
  // The same size check, with one source and no target, is reported through a future that has
  // already failed, since this variant has no result code to return.
  auto future =
      Sm().DownloadUrlsAsyncV2(Urls({"aa://s/1"}), Urls({}), id_, true, KorAsyncInlineExecutor::Get());
  ASSERT_TRUE(future.IsDone());
  ASSERT_TRUE(future.GetResult().IsFailure());
  EXPECT_EQ(future.GetResult().GetError(), static_cast<long>(E_INVALIDARG));
  // The refusal comes before grouping has any effect: not even the items that do have a partner
  // reach a site.
  EXPECT_TRUE(log_->Calls().empty());
}

TEST(AsyncDownloadErrorRuleTest, NotSupportedIsLoggedWithItsMessageWhenVerbose) {
  // The body runs in a child process, so the variable it sets does not reach the other tests.
  // Checks are gathered in failures and handed back as text.
  KorExpectInChild([] {
    KorApplyEnv({{"RUX_VERBOSE_ORBURL_ERROR", "1"}});
    KorChildFailures failures;
    // Must exist before the download starts, or the message would be logged without being
    // captured.
    KorLogCapture capture;
    MyContext context;
    HRESULT hr = Sm().DownloadUrlsAsync(Urls({"nowhere://x/1"}), Urls({"nowhere://t/1"}), context);
    failures.Expect(hr == E_NOTIMPL, "result");
    // Comparing the whole list also demands that the message is logged exactly once.
    failures.Expect(capture.ErrorTexts("ORB_URL") ==
                        std::vector<std::string>{"Asynchronous download is not supported for these URLs."},
                    "logged text");
    return failures.Text();
  });
}

TEST(KorOrbMTAsyncTracesTest, OneSourceWithAnEnabledTraceEvent) {
  KorOrbMTAsyncTraces& traces = KorOrbMTAsyncTraces::get();
  EXPECT_EQ(&KorOrbMTAsyncTraces::get(), &traces);
  // The source is found by its name in the controller, and it must be the same object that the
  // traces hold.
  EXPECT_EQ(KorArkEventController::get().FindSource("ORB Async"), &traces.Source());
  KorArkEvent* event = traces.Source().FindEvent("AsyncTrace");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->GetValue(), 1);
  EXPECT_TRUE(event->IsEnabled());
  std::vector<std::string> heard;
  // The listener holds heard by reference, so it has to be removed before that vector goes out of
  // scope; the controller lives on after the test.
  std::uint64_t listener = KorArkEventController::get().AddListener(
      [&](const KorArkEventSource& source, const KorArkEvent& e, const std::string& text) {
        heard.push_back(source.GetName() + "/" + e.GetName() + ": " + text);
      });
  // The number 1 is the value of the "AsyncTrace" event checked above, which is how the text
  // reaches the listener under that event's name.
  EXPECT_TRUE(traces.Source().Send(1, "download started"));
  KorArkEventController::get().RemoveListener(listener);
  EXPECT_EQ(heard, std::vector<std::string>{"ORB Async/AsyncTrace: download started"});
}

}  // namespace
