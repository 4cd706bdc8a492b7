// Massive transfers through fake vault sites: grouping per site, operator order, the single-copy
// fallback, dropped items, download batches, the observer slot, the failure switch and the download check.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "OrbCoreSession/KorOrbMassiveCopy_Adaptor.h"
#include "OrbCoreSession/KorOrbObserver.h"
#include "OrbCoreSession/KorOrbObserverServices.h"
#include "OrbCoreSession/KorOrbUrlAndStreamSessionManager.h"
#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbTransaction.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbHardLinkManager.h"
#include "ProtectedInterfaces/KorIOrbMassiveGetExtFactory.h"
#include "ProtectedInterfaces/KorIOrbMassiveSendExtFactory.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentTransactionManager.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "tests/support/KorChildProcess.h"
#include "tests/support/KorFakeMassiveTransfer.h"
#include "tests/support/KorFakeRegisteredSite.h"
#include "tests/support/KorLogCapture.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

using Session = KorOrbUrlAndStreamSessionManager;
using Log = std::shared_ptr<KorFakeVaultSiteCallLog>;

// All helpers and tests reach the manager through this reference. StartTransaction, the transfers
// and EndTransaction are separate calls through it, so they work together only because each call
// gets the same manager.
Session& Sm() {
  return Session::GetSessionManagerRef();
}

KorOrbUrl Url(const std::string& text) {
  return KorOrbUrl(KorUnicodeString(text));
}

// Keeps the given order and any duplicates. The order matters to the tests, because the order of
// first use decides which site's operator runs first.
KorArkArray<KorOrbUrl> Urls(std::initializer_list<const char*> texts) {
  KorArkArray<KorOrbUrl> urls;
  for (const char* text : texts) urls.Append(Url(text));
  return urls;
}

KorArkArray<KorOrbUrl> Numbered(const std::string& prefix, int count) {
  KorArkArray<KorOrbUrl> urls;
  urls.Reserve(count);
  for (int i = 0; i < count; ++i) urls.Append(Url(prefix + std::to_string(i)));
  return urls;
}

// "label:operation" of the logged calls whose operation is one of `operations`, in call order.
std::vector<std::string> Calls(const Log& log, const std::set<std::string>& operations) {
  std::vector<std::string> calls;
  for (const KorFakeVaultSiteCall& call : log->Calls()) {
    // The className of an entry is a site's name for calls on the site and the operator's label,
    // such as "copierA", for calls on a fake copier or sender. Operations outside the set are left
    // out, so a test compares just the calls it is about.
    if (operations.count(call.operation)) calls.push_back(call.className + ":" + call.operation);
  }
  return calls;
}

// The calls that move data or open a stream. "Copy1" and "Send1" are logged by fakes created with
// version 1, "Copy" and "Send" by those with version 2. Creations and transaction calls are not in
// the set; a test that wants them names them itself.
const std::set<std::string> kTransfers = {"Copy", "Copy1", "Send", "Send1", "OpenConnection"};

// The file name of this test program, which holds the fakes' code.
std::string ThisProgram() {
  // glibc sets this to the part of the program's invocation name after the last slash. The failure
  // messages name the library that implements the failing operator, and the fake operators are
  // linked into this executable, so the expected text ends with this name.
  return program_invocation_short_name;
}

// The log comes from the caller, so that several sites and operators can write into one sequence.
// Only then can a test compare the order of calls across sites.
KorFakeVaultSiteConfig SiteConfig(const char* prefix, const Log& log) {
  return KorFakeVaultSiteConfig().Prefix(prefix).Log(log);
}

// A transaction that does no work and reports itself active. The tests need just an object whose
// address they can pass to StartTransaction, to a transfer and to EndTransaction.
class TestTransaction : public KorOrbTransaction {
 public:
  HRESULT Begin() override { return S_OK; }
  HRESULT Commit() override { return S_OK; }
  HRESULT Abort() override { return S_OK; }
  int IsActive() const override { return 1; }
};

// Records its destruction, so tests see who destroys observers.
class TrackedObserver : public KorOrbObserver {
 public:
  // The counter belongs to the test and is only pointed to, so the count can still be read after
  // the observer itself is gone.
  explicit TrackedObserver(int* destroyed) : destroyed_(destroyed) {}
  ~TrackedObserver() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

// Three registered fake sites "ma://s/", "mb://s/" and "mc://s/" sharing one call log, with streams.
class MassiveTest : public ::testing::Test {
 protected:
  MassiveTest() {
    // All three sites open from the same set of streams, so a test adds a stream by its full URL,
    // whichever site that URL belongs to. Whether a site can be opened at all still depends on the
    // interfaces the test gives it.
    for (KorFakeRegisteredSite* site : {&a_, &b_, &c_})
      site->Configure().openConnection = streams_.OpenConnectionHook();
  }
  // Empties the observer slot after each test. The slot is reached through static calls and not
  // through the fixture, so an observer left in it would otherwise meet the next test's sender.
  ~MassiveTest() override { KorOrbObserverServices::DeleteOrbObserver(); }

  // Declaration order matters here. The sites are initialised with log_, so it must come before
  // them. Members are destroyed in reverse, so the sites go first, while the streams and the log
  // they refer to still exist.
  Log log_ = std::make_shared<KorFakeVaultSiteCallLog>();
  KorFakeUrlStreams streams_;
  KorFakeRegisteredSite a_{"MassSiteA", SiteConfig("ma://s/", log_)};
  KorFakeRegisteredSite b_{"MassSiteB", SiteConfig("mb://s/", log_)};
  KorFakeRegisteredSite c_{"MassSiteC", SiteConfig("mc://s/", log_)};
};

TEST_F(MassiveTest, EmptyTransfersCallNothingAndMismatchedArraysAreRefused) {
  // One interface is given so that the site could serve a transfer; the empty log at the end then
  // comes from the argument checks and not from a site that offers nothing.
  a_.SetInterfaces({IID_KorIOrbVaultAccess});
  KorArkArray<KorOrbUrl> none;
  KorArkArray<KorMD5> twoDigests;
  // Two digests are set against a single item below. The digest array must be as long as the URL
  // arrays, even when those two agree with each other.
  twoDigests.Append(KorMD5());
  twoDigests.Append(KorMD5());
  log_->Clear();
  EXPECT_EQ(Sm().CopyUrlsToUrls(none, none, nullptr), S_OK);
  EXPECT_EQ(Sm().UploadUrls(none, none, nullptr, nullptr), S_OK);
  EXPECT_EQ(Sm().DownloadUrls(none, none, nullptr, 1), S_OK);
  EXPECT_TRUE(log_->Calls().empty());
  EXPECT_EQ(Sm().CopyUrlsToUrls(Urls({"ma://s/1"}), none, nullptr), E_INVALIDARG);
  EXPECT_EQ(Sm().UploadUrls(none, Urls({"ma://s/1"}), nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(Sm().UploadUrls(Urls({"ma://s/1"}), Urls({"mb://s/1"}), nullptr, &twoDigests), E_INVALIDARG);
  // The log was not cleared after the empty transfers, so this covers the three refused calls too:
  // sizes are compared before any site is called.
  EXPECT_TRUE(log_->Calls().empty());
}

TEST_F(MassiveTest, DownloadOfArraysOfDifferentSizesIsAContractViolation) {
  // Unlike the copy and the upload, which answer E_INVALIDARG, the download ends the process.
  // EXPECT_DEATH runs the call in a child process. The dots after Size stand for the parentheses,
  // which would form a group in the regular expression.
  EXPECT_DEATH(Sm().DownloadUrls(Urls({"ma://s/1", "ma://s/2"}), Urls({"mb://s/1"}), nullptr, 1),
               "iSourceListUrl.Size.. == iTargetListUrl.Size..");
}

TEST_F(MassiveTest, ACopyRunsSourceSitesThenTargetSitesThenSingleCopiesAndDropsItemsWithoutSite) {
  auto copier = KorFakeMassiveCopier::Create("copierA", 2, log_);
  auto sender = KorFakeMassiveSender::Create("senderB", 2, log_);
  a_.SetInterfaces({IID_KorIOrbVaultAccess});
  a_.Configure().createCopy = KorHandOutCopier(copier);
  b_.SetInterfaces({IID_KorIOrbVaultAccess, IID_KorIOrbMassiveSendExtFactory});  // no copier, a sender
  b_.Configure().createSend = KorHandOutSender(sender);
  c_.SetInterfaces({IID_KorIOrbVaultAccess});  // neither
  // Streams exist just for the pair that is copied singly. The fake copier and sender log their
  // URLs without opening them, so the other items need none.
  streams_.Add("mb://s/2", "bytes of b2");
  streams_.Add("mc://s/2");
  log_->Clear();
  KorLogCapture capture;

  HRESULT hr =
      Sm().CopyUrlsToUrls(Urls({"mc://s/3", "mb://s/2", "ma://s/1", "nowhere://x/5", "ma://s/4"}),
                          Urls({"mb://s/3", "mc://s/2", "mb://s/1", "mb://s/5", "mc://s/4"}), nullptr);
  EXPECT_EQ(hr, S_FALSE);  // one item dropped, everything else moved
  EXPECT_EQ(Calls(log_, kTransfers),
            (std::vector<std::string>{"copierA:Copy", "senderB:Send", "MassSiteB:OpenConnection",
                                      "MassSiteC:OpenConnection"}));
  ASSERT_EQ(log_->CallsOf("Copy").size(), 1u);
  // Both items stay in one call although their targets lie on different sites, because this stage
  // groups by source alone. The closing "1" is the flag that CopyUrlsToUrls gives the copier, as
  // its own signature has none.
  EXPECT_EQ(log_->CallsOf("Copy")[0].arguments,
            (std::vector<std::string>{"ma://s/1 ma://s/4", "mb://s/1 mc://s/4", "1"}));
  ASSERT_EQ(log_->CallsOf("Send").size(), 1u);
  // The arguments of an array-form send are logged as sources, digests and targets, which is why
  // the targets are at index 2.
  EXPECT_EQ(log_->CallsOf("Send")[0].arguments[0], "mc://s/3");
  EXPECT_EQ(log_->CallsOf("Send")[0].arguments[2], "mb://s/3");
  // The call log shows only that both connections were opened; the contents prove that the bytes
  // arrived.
  EXPECT_EQ(streams_.Get("mc://s/2")->Contents(), "bytes of b2");
  EXPECT_EQ(capture.ErrorTexts("ORB_GET_VAULT"),
            (std::vector<std::string>{"Issue to find vault for Copy transaction. source url nowhere://x/5"
                                      " ERROR_NO_VAULT  |  target url mb://s/5 OK"}));
  EXPECT_TRUE(capture.ErrorTexts("ORB_MassiveStream").empty());
}

TEST_F(MassiveTest, ItemsWithoutSiteOnEitherSideAreLoggedAndDropped) {
  a_.SetInterfaces({IID_KorIOrbVaultAccess});
  // The copier serves the valid pair that goes along with each faulty one, to show that a dropped
  // item does not hold up the rest of the transfer.
  a_.Configure().createCopy = KorHandOutCopier(KorFakeMassiveCopier::Create("copierA", 2, log_));
  // An item needs a site on both sides. The cases miss the source, the target and then both; the
  // message reports each side by itself, with OK for the side that was found.
  struct Case {
    const char* source;
    const char* target;
    const char* text;
  } cases[] = {
      {"nowhere://x/1", "ma://s/1",
       "Issue to find vault for Copy transaction. source url nowhere://x/1 ERROR_NO_VAULT  |  target url "
       "ma://s/1 OK"},
      {"ma://s/2", "nowhere://x/2",
       "Issue to find vault for Copy transaction. source url ma://s/2 OK  |  target url nowhere://x/2 "
       "ERROR_NO_VAULT"},
      {"nowhere://x/3", "nowhere://y/3",
       "Issue to find vault for Copy transaction. source url nowhere://x/3 ERROR_NO_VAULT  |  target url "
       "nowhere://y/3 ERROR_NO_VAULT"},
      // Access keys of remote addresses stay out of the log.
      {"pavo:///https://u:pw@h/o/4?key=SECRET", "https://nowhere/t/4?t=SECRET",
       "Issue to find vault for Copy transaction. source url pavo:///https://h/o/4 ERROR_NO_VAULT  |  target "
       "url https://nowhere/t/4 ERROR_NO_VAULT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    KorLogCapture capture;
    log_->Clear();
    // The second pair is valid in each case, so the answer is S_FALSE, which is a success code:
    // part of the transfer was done. A caller that tests with SUCCEEDED does not notice the
    // dropped item.
    EXPECT_EQ(Sm().DownloadUrls(Urls({c.source, "ma://s/ok"}), Urls({c.target, "mb://s/ok"}), nullptr, 1),
              S_FALSE);
    EXPECT_EQ(capture.ErrorTexts("ORB_GET_VAULT"), std::vector<std::string>{c.text});
    // One record for one dropped item: the drop is not logged again by an operator or at the end
    // of the transfer.
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].severity, 1);
    EXPECT_EQ(capture.Records()[0].module, "KorOrbUrlAndStreamSessionManager_MassiveStreamServices");
    // In the first case the dropped target is on site A as well, yet there is still one copier
    // call, made for the valid pair.
    EXPECT_EQ(Calls(log_, kTransfers), std::vector<std::string>{"copierA:Copy"});
  }
}

TEST_F(MassiveTest, EachSiteGetsItsBatchInOneCallInOrderOfFirstUse) {
  auto copierA = KorFakeMassiveCopier::Create("copierA", 2, log_);
  // The version argument selects the interface the fake offers: 1 takes URL lists and logs
  // "Copy1", 2 takes arrays and logs "Copy".
  auto copierB = KorFakeMassiveCopier::Create("copierB", 1, log_);
  a_.SetInterfaces({IID_KorIOrbVaultAccess});
  a_.Configure().createCopy = KorHandOutCopier(copierA);
  b_.SetInterfaces({IID_KorIOrbVaultAccess});
  b_.Configure().createCopy = KorHandOutCopier(copierB);
  log_->Clear();
  // Flag 7 differs from the fixed 1 that a first-version copier gets, so the logged arguments show
  // which of the two values was passed on.
  EXPECT_EQ(Sm().DownloadUrls(Urls({"mb://s/1", "ma://s/2", "mb://s/3", "ma://s/4"}),
                              Urls({"mc://s/1", "mc://s/2", "mc://s/3", "mc://s/4"}), nullptr, 7),
            S_OK);
  EXPECT_EQ(Calls(log_, kTransfers), (std::vector<std::string>{"copierB:Copy1", "copierA:Copy"}));
  // The first-version copier gets lists and error behaviour 1; the second the caller's flag.
  EXPECT_EQ(log_->CallsOf("Copy1")[0].arguments,
            (std::vector<std::string>{"mb://s/1 mb://s/3", "mc://s/1 mc://s/3", "1"}));
  EXPECT_EQ(log_->CallsOf("Copy")[0].arguments,
            (std::vector<std::string>{"ma://s/2 ma://s/4", "mc://s/2 mc://s/4", "7"}));
  // One creation per site and transfer.
  EXPECT_EQ(log_->CallsOf("CreateCopy").size(), 2u);
}

// Vault access is asked first, and its answer is final: a null copier sends the items to single
// copies even if the site also has the get factory. The factory counts only for a site without
// vault access. With neither, the source cannot be opened, so the list of calls stays empty and
// the answer is E_FAIL.
TEST_F(MassiveTest, WhereAGetOperatorFindsItsCopier) {
  struct Case {
    const char* what;
    std::vector<IID> interfaces;
    HRESULT expected;
    std::vector<std::string> calls;
  } cases[] = {
      {"the vault access decides, even when it gives none",
       {IID_KorIOrbVaultAccess, IID_KorIOrbMassiveGetExtFactory},
       S_OK,
       {"MassSiteA:CreateCopy", "MassSiteA:OpenConnection", "MassSiteB:OpenConnection"}},
      {"the get factory without vault access",
       {IID_KorIOrbMassiveGetExtFactory},
       S_OK,
       {"MassSiteA:CreateCopy.Ext", "factoryCopier:Copy"}},
      {"neither: one by one, and the source cannot be opened", {}, E_FAIL, {}},
  };
  auto copier = KorFakeMassiveCopier::Create("factoryCopier", 2, log_);
  // Only the factory hands a copier out (the hook serves both CreateCopy operations).
  a_.Configure().createCopy = [copier, log = log_](KorIOrbMassiveCopy*& out, KorOrbTransaction* t) {
    // Relies on the fake site logging a creation before it runs the hook, so that the last entry
    // names the operation being served.
    if (log->Calls().back().operation == "CreateCopy.Ext") return KorHandOutCopier(copier)(out, t);
    // S_OK with a null pointer means that the site has no copier to give. The pointer must be set
    // here, as the code alone would not tell the manager so.
    out = nullptr;
    return S_OK;
  };
  b_.SetInterfaces({IID_KorIOrbVaultAccess});
  // Both streams are there in all three cases. The last case therefore fails because A has no
  // interface to open with, and not because the data is missing.
  streams_.Add("ma://s/1", "one");
  streams_.Add("mb://s/1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    a_.SetInterfaces(c.interfaces);
    log_->Clear();
    EXPECT_EQ(Sm().DownloadUrls(Urls({"ma://s/1"}), Urls({"mb://s/1"}), nullptr, 1), c.expected);
    // A copy of the shared set is widened with the two creation operations, because here it
    // matters which factory was asked as well as what moved.
    std::set<std::string> operations = kTransfers;
    operations.insert({"CreateCopy", "CreateCopy.Ext"});
    EXPECT_EQ(Calls(log_, operations), c.calls);
  }
}

// The hooks hand out working operators together with failure codes, and the transfers still use
// them and answer S_OK. The reverse, S_OK with a null pointer, counts as no operator in the test
// above.
TEST_F(MassiveTest, OnlyWhetherACreationGaveAPointerCountsNotItsCode) {
  auto copier = KorFakeMassiveCopier::Create("copierA", 2, log_);
  auto sender = KorFakeMassiveSender::Create("senderB", 1, log_);
  a_.SetInterfaces({IID_KorIOrbVaultAccess});
  a_.Configure().createCopy = KorHandOutCopier(copier, E_FAIL);
  b_.SetInterfaces({IID_KorIOrbVaultAccess, IID_KorIOrbMassiveSendExtFactory});
  b_.Configure().createSend = KorHandOutSender(sender, E_UNEXPECTED);
  log_->Clear();
  EXPECT_EQ(Sm().DownloadUrls(Urls({"ma://s/1"}), Urls({"mb://s/1"}), nullptr, 1), S_OK);
  EXPECT_EQ(Sm().UploadUrls(Urls({"ma://s/2"}), Urls({"mb://s/2"}), nullptr, nullptr), S_OK);
  EXPECT_EQ(Calls(log_, kTransfers), (std::vector<std::string>{"copierA:Copy", "senderB:Send1"}));
}

TEST_F(MassiveTest, FailuresAreLoggedWithTheImplementingLibraryAndTheLastOneIsAnswered) {
  auto copier = KorFakeMassiveCopier::Create("copierA", 2, log_);
  auto sender = KorFakeMassiveSender::Create("senderB", 1, log_);
  // The two operators get different failure codes, so the result of the transfer tells which of
  // them was answered.
  copier->result = E_ACCESSDENIED;
  sender->result = E_OUTOFMEMORY;
  a_.SetInterfaces({IID_KorIOrbVaultAccess});
  a_.Configure().createCopy = KorHandOutCopier(copier);
  b_.SetInterfaces({IID_KorIOrbVaultAccess, IID_KorIOrbMassiveSendExtFactory});
  b_.Configure().createSend = KorHandOutSender(sender);
  c_.SetInterfaces({IID_KorIOrbVaultAccess});
  streams_.Add("mc://s/ok", "fine");
  streams_.Add("mc://s/copy");
  log_->Clear();
  KorLogCapture capture;
  // A's copier fails, B's sender fails, then C's single copies: one fails (no stream), one works.
  HRESULT hr = Sm().CopyUrlsToUrls(Urls({"ma://s/1", "mc://s/2", "mc://s/missing", "mc://s/ok"}),
                                   Urls({"mb://s/1", "mb://s/2", "mc://s/x", "mc://s/copy"}), nullptr);
  EXPECT_EQ(hr, E_FAIL);  // the single copies ran last
  // The pair that works comes after the one that fails. It is still copied, and its success does
  // not replace the earlier E_FAIL: one bad item neither stops the single copies nor is forgotten.
  EXPECT_EQ(streams_.Get("mc://s/copy")->Contents(), "fine");
  const std::string prefix = ". Implementation used from lib : ";
  // One message for each failing operator, in running order. The single copies are done by the
  // manager itself, so their message names its method where the others name a library.
  EXPECT_EQ(capture.ErrorTexts("ORB_MassiveStream"),
            (std::vector<std::string>{"Error occured during MassiveCopy" + prefix + ThisProgram(),
                                      "Error occured during MassiveSend" + prefix + ThisProgram(),
                                      "Error occured during CopyUrlToUrl" + prefix +
                                          "KorOrbUrlAndStreamSessionManager::CopyUrltoUrl"}));

  // Without the failing single copy the sender's failure is the last one.
  log_->Clear();
  // The copier answers E_ACCESSDENIED and the sender, which runs later, E_OUTOFMEMORY. The later
  // failure replaces the earlier one, so callers see one code even when several operators failed;
  // the others are found in the log.
  EXPECT_EQ(Sm().CopyUrlsToUrls(Urls({"ma://s/1", "mc://s/2"}), Urls({"mb://s/1", "mb://s/2"}), nullptr),
            E_OUTOFMEMORY);
  // The sender was still called after the copier's failure: within one transfer a failing operator
  // does not stop those behind it.
  EXPECT_EQ(Calls(log_, kTransfers), (std::vector<std::string>{"copierA:Copy", "senderB:Send1"}));
}

// An upload is grouped by target site. A copier at the source site is passed over, although
// CopyUrlsToUrls would have preferred it for the same URLs.
TEST_F(MassiveTest, UploadsGoThroughTheTargetSitesSendersWithTheDigests) {
  auto sender = KorFakeMassiveSender::Create("senderB", 2, log_);
  b_.SetInterfaces({IID_KorIOrbVaultAccess, IID_KorIOrbMassiveSendExtFactory});
  b_.Configure().createSend = KorHandOutSender(sender);
  a_.SetInterfaces({IID_KorIOrbVaultAccess});
  a_.Configure().createCopy = KorHandOutCopier(KorFakeMassiveCopier::Create("copierA", 2, log_));  // unused
  unsigned char bytes[16];
  // The bytes 0 to 15 give the digest text 000102...0e0f, in which a swapped or missing byte would
  // show.
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(i);
  KorArkArray<KorMD5> digests;
  digests.Append(KorMD5(bytes, 16));
  // A default-made digest stands for an unknown one, and the fake logs it as "default". Known and
  // unknown digests can be mixed in one array.
  digests.Append(KorMD5());
  log_->Clear();
  EXPECT_EQ(
      Sm().UploadUrls(Urls({"ma://s/1", "ma://s/2"}), Urls({"mb://s/1", "mb://s/2"}), nullptr, &digests),
      S_OK);
  EXPECT_EQ(Sm().UploadUrls(Urls({"ma://s/3"}), Urls({"mb://s/3"}), nullptr, nullptr), S_OK);
  ASSERT_EQ(log_->CallsOf("Send").size(), 2u);
  EXPECT_EQ(log_->CallsOf("Send")[0].arguments,
            (std::vector<std::string>{"ma://s/1 ma://s/2", "000102030405060708090a0b0c0d0e0f default",
                                      "mb://s/1 mb://s/2", "0", "1"}));
  // A null digest array does not reach the sender as null: it still gets one digest for its one
  // item, an unknown one.
  EXPECT_EQ(log_->CallsOf("Send")[1].arguments[1], "default");
  EXPECT_TRUE(log_->CallsOf("Copy").empty());
}

TEST_F(MassiveTest, TheArrayFormSendConsumesTheObserverSlot) {
  auto sender = KorFakeMassiveSender::Create("senderB", 2, log_);
  KorOrbObserver* received = nullptr;
  // Runs inside UploadUrls, while the observer is still alive. E_NOTIMPL is the base class's
  // answer, as TrackedObserver does not override EndTransfert.
  sender->onObserver = [&](KorOrbObserver& observer) {
    received = &observer;
    EXPECT_EQ(observer.EndTransfert(1), E_NOTIMPL);
  };
  b_.SetInterfaces({IID_KorIOrbVaultAccess, IID_KorIOrbMassiveSendExtFactory});
  b_.Configure().createSend = KorHandOutSender(sender);

  int destroyed = 0;
  auto* mine = new TrackedObserver(&destroyed);
  // Setting the observer passes ownership to the slot. The array-form send below deletes it, so
  // the test must not delete it as well.
  KorOrbObserverServices::SetOrbObserver(mine);
  EXPECT_EQ(Sm().UploadUrls(Urls({"ma://s/1"}), Urls({"mb://s/1"}), nullptr, nullptr), S_OK);
  // Only the addresses are compared. The observer has been deleted by now, so neither pointer may
  // be followed.
  EXPECT_EQ(received, mine);
  EXPECT_EQ(destroyed, 1);  // deleted after the send, the slot emptied

  // With no observer set, the send gets a default one, deleted afterwards as well.
  received = nullptr;
  EXPECT_EQ(Sm().UploadUrls(Urls({"ma://s/2"}), Urls({"mb://s/2"}), nullptr, nullptr), S_OK);
  EXPECT_NE(received, nullptr);
}

TEST_F(MassiveTest, TheListFormSendLeavesTheObserverSlotAlone) {
  // Version 1 makes this the list-form sender, the one difference in set-up from the test above.
  // This form is given no observer, so it has nothing to consume.
  auto sender = KorFakeMassiveSender::Create("senderB", 1, log_);
  b_.SetInterfaces({IID_KorIOrbVaultAccess, IID_KorIOrbMassiveSendExtFactory});
  b_.Configure().createSend = KorHandOutSender(sender);
  int destroyed = 0;
  auto* mine = new TrackedObserver(&destroyed);
  KorOrbObserverServices::SetOrbObserver(mine);
  log_->Clear();
  EXPECT_EQ(Sm().UploadUrls(Urls({"ma://s/1"}), Urls({"mb://s/1"}), nullptr, nullptr), S_OK);
  // Sources, targets and a flag are all that the list form receives; there is no place for digests
  // in it.
  EXPECT_EQ(log_->CallsOf("Send1")[0].arguments, (std::vector<std::string>{"ma://s/1", "mb://s/1", "1"}));
  // Zero here, where the array form gave one: the observer is still waiting for a later array-form
  // send.
  EXPECT_EQ(destroyed, 0);
  KorOrbObserver* still = nullptr;
  KorOrbObserverServices::RetrieveOrbObserver(still);
  EXPECT_EQ(still, mine);
}

// A has no copier, so its get operator has no items to move, but it still starts A's transaction
// before anything is opened. B is told just before its first connection. The second pair opens
// both sites again without another start, so each site is started once for the transaction.
TEST_F(MassiveTest, EveryOperatorStartsItsSitesTransactionOnceEvenWhenEmpty) {
  a_.SetInterfaces({IID_KorIOrbVaultAccess, IID_KorIOrbSoftComponentTransactionManager});  // no copier
  b_.SetInterfaces({IID_KorIOrbVaultAccess, IID_KorIOrbSoftComponentTransactionManager});
  streams_.Add("ma://s/1", "one");
  streams_.Add("ma://s/2", "two");
  streams_.Add("mb://s/1");
  streams_.Add("mb://s/2");
  TestTransaction transaction;
  // The manager must know the transaction before a transfer uses it. The log is cleared
  // afterwards, so a start found below was caused by the transfer itself.
  Sm().StartTransaction(&transaction);
  log_->Clear();
  EXPECT_EQ(
      Sm().DownloadUrls(Urls({"ma://s/1", "ma://s/2"}), Urls({"mb://s/1", "mb://s/2"}), &transaction, 0),
      S_OK);
  EXPECT_EQ(Calls(log_, {"StartTransaction", "OpenConnection"}),
            (std::vector<std::string>{"MassSiteA:StartTransaction", "MassSiteA:OpenConnection",
                                      "MassSiteB:StartTransaction", "MassSiteB:OpenConnection",
                                      "MassSiteA:OpenConnection", "MassSiteB:OpenConnection"}));
  EXPECT_EQ(streams_.Get("mb://s/2")->Contents(), "two");
  log_->Clear();
  // The sites are ended in the order in which they were started, and each of them once, although
  // each was opened twice.
  Sm().EndTransaction(&transaction);
  EXPECT_EQ(Calls(log_, {"EndTransaction"}),
            (std::vector<std::string>{"MassSiteA:EndTransaction", "MassSiteB:EndTransaction"}));
}

TEST_F(MassiveTest, SingleCopiesUseFlagOneWhateverTheDownloadFlag) {
  // Flag 1 opens the source once, without the share-deny-none first attempt that flag 0 would make.
  a_.SetInterfaces({IID_KorIOrbVaultAccess});  // no copier
  b_.SetInterfaces({IID_KorIOrbVaultAccess});
  for (unsigned char flag : {0, 1, 7}) {
    SCOPED_TRACE(static_cast<int>(flag));
    auto source = streams_.Add("ma://s/1", "one");
    streams_.Add("mb://s/1");
    EXPECT_EQ(Sm().DownloadUrls(Urls({"ma://s/1"}), Urls({"mb://s/1"}), nullptr, flag), S_OK);
    EXPECT_EQ(streams_.Get("mb://s/1")->Contents(), "one");
    ASSERT_FALSE(source->Calls().empty());
    // The mode of the first open settles it: with flag 0 passed on, a share-deny-none attempt
    // would come first and carry another mode. The same value for 0, 1 and 7 shows that the
    // caller's flag does not reach the single copies.
    EXPECT_EQ(source->Calls()[0].mode, 0x80008000u);
  }
}

TEST_F(MassiveTest, AFailingOperatorIsLoggedAsAnErrorOfTheMassiveModule) {
  auto copier = KorFakeMassiveCopier::Create("copierA", 1, log_);
  copier->result = E_ACCESSDENIED;
  a_.SetInterfaces({IID_KorIOrbVaultAccess});
  a_.Configure().createCopy = KorHandOutCopier(copier);
  KorLogCapture capture;
  EXPECT_EQ(Sm().DownloadUrls(Urls({"ma://s/1"}), Urls({"mb://s/1"}), nullptr, 1), E_ACCESSDENIED);
  // A failing operator leaves exactly one record. The code goes back to the caller and is not part
  // of the message, which names just the kind of operator and its library.
  ASSERT_EQ(capture.Records().size(), 1u);
  EXPECT_EQ(capture.Records()[0].messageId, "ORB_MassiveStream");
  EXPECT_EQ(capture.Records()[0].severity, 1);
  EXPECT_EQ(capture.Records()[0].module, "KorOrbUrlAndStreamSessionManager_MassiveStreamServices");
  EXPECT_EQ(capture.ErrorTexts("ORB_MassiveStream"),
            std::vector<std::string>{"Error occured during MassiveCopy. Implementation used from lib : " +
                                     ThisProgram()});
}

TEST_F(MassiveTest, ASourceSiteWithoutCopierStillHearsOfTheTransaction) {
  // No vault access: nothing can be opened on A, so only its (empty) operator can start the transaction.
  a_.SetInterfaces({IID_KorIOrbSoftComponentTransactionManager});
  b_.SetInterfaces({IID_KorIOrbVaultAccess});
  TestTransaction transaction;
  Sm().StartTransaction(&transaction);
  log_->Clear();
  EXPECT_EQ(
      Sm().DownloadUrls(Urls({"ma://s/1", "ma://s/2"}), Urls({"mb://s/1", "mb://s/2"}), &transaction, 1),
      E_FAIL);
  // No start for B either. The source is opened before the target, and that already fails on A, so
  // B is never reached.
  EXPECT_EQ(Calls(log_, {"StartTransaction", "OpenConnection"}),
            std::vector<std::string>{"MassSiteA:StartTransaction"});
  // The transaction is a local object, so it is ended before the test returns and the manager has
  // no reason to use it afterwards.
  Sm().EndTransaction(&transaction);
}

TEST_F(MassiveTest, DownloadsAreCutIntoBatches) {
  struct Case {
    int items;
    // While more than 12,000 items remain, a batch of 10,000 is cut off; otherwise the rest goes
    // in one batch, so a small remainder is not sent alone. 12001 gives 10000 and 2001. 32000
    // leaves 22000, then 12000, which is no longer above the limit and goes whole.
    std::vector<int> batches;
  } cases[] = {
      {3, {3}},
      {10000, {10000}},
      {10001, {10001}},
      {12000, {12000}},
      {12001, {10000, 2001}},
      {25000, {10000, 10000, 5000}},
      {32000, {10000, 10000, 12000}},
  };
  a_.SetInterfaces({IID_KorIOrbVaultAccess});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    // A new copier for each case, so that its batch sizes start empty. It needs no call log, since
    // it records the sizes itself.
    auto copier = KorFakeMassiveCopier::Create("copierA", 2, nullptr);
    a_.Configure().createCopy = KorHandOutCopier(copier);
    EXPECT_EQ(Sm().DownloadUrls(Numbered("ma://s/", c.items), Numbered("mb://s/", c.items), nullptr, 1),
              S_OK);
    EXPECT_EQ(copier->BatchSizes(), c.batches);
  }
}

// The copies of one site's batch are made in storage that the transfer's earlier batches used: each site
// must still receive exactly its own items, whatever the sizes and URL lengths of the batches before it.
TEST_F(MassiveTest, EachSiteReceivesExactlyItsItemsWhateverTheBatchesBeforeIt) {
  struct Case {
    const char* what;
    std::vector<const char*> sources;
    // Each expectation is a pair of joined URL texts, one per site. All targets are on C, which
    // offers no sender, and each source site has a copier, so all items go through Copy.
    std::vector<std::string> copyA, copyB, copyC;  // sources then targets; empty: no call
  } cases[] = {
      {"a larger batch after a smaller one",
       {"mb://s/b-first-of-two-long-name", "ma://s/1", "mb://s/b2", "ma://s/2", "ma://s/3"},
       {"ma://s/1 ma://s/2 ma://s/3", "mc://s/t1 mc://s/t3 mc://s/t4"},
       {"mb://s/b-first-of-two-long-name mb://s/b2", "mc://s/t0 mc://s/t2"},
       {}},
      {"a smaller batch with shorter names after a larger one",
       {"ma://s/a-very-long-name-of-the-first-item", "ma://s/a-second-long-name", "ma://s/a-third-long-name",
        "mb://s/x", "mc://s/y-between", "mb://s/z"},
       {"ma://s/a-very-long-name-of-the-first-item ma://s/a-second-long-name ma://s/a-third-long-name",
        "mc://s/t0 mc://s/t1 mc://s/t2"},
       {"mb://s/x mb://s/z", "mc://s/t3 mc://s/t5"},
       {"mc://s/y-between", "mc://s/t4"}},
      {"alternating sites",
       {"ma://s/1", "mb://s/2", "ma://s/3", "mb://s/4", "ma://s/5"},
       {"ma://s/1 ma://s/3 ma://s/5", "mc://s/t0 mc://s/t2 mc://s/t4"},
       {"mb://s/2 mb://s/4", "mc://s/t1 mc://s/t3"},
       {}},
  };
  a_.SetInterfaces({IID_KorIOrbVaultAccess});
  b_.SetInterfaces({IID_KorIOrbVaultAccess});
  c_.SetInterfaces({IID_KorIOrbVaultAccess});
  a_.Configure().createCopy = KorHandOutCopier(KorFakeMassiveCopier::Create("copierA", 2, log_));
  b_.Configure().createCopy = KorHandOutCopier(KorFakeMassiveCopier::Create("copierB", 2, log_));
  c_.Configure().createCopy = KorHandOutCopier(KorFakeMassiveCopier::Create("copierC", 2, log_));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KorArkArray<KorOrbUrl> sources, targets;
    for (std::size_t i = 0; i < c.sources.size(); ++i) {
      sources.Append(Url(c.sources[i]));
      // The target carries the position of its source in the list. A URL left over from an earlier
      // batch, or a source paired with the wrong target, therefore shows in the text.
      targets.Append(Url("mc://s/t" + std::to_string(i)));
    }
    log_->Clear();
    EXPECT_EQ(Sm().CopyUrlsToUrls(sources, targets, nullptr), S_OK);
    std::vector<std::vector<std::string>> expected;
    for (const std::vector<std::string>* copy : {&c.copyA, &c.copyB, &c.copyC}) {
      // An empty entry means that the site has no item in this case. It adds nothing to the
      // expected calls, so an unwanted call with an empty batch would be found.
      if (!copy->empty()) expected.push_back({(*copy)[0], (*copy)[1]});
    }
    std::vector<std::vector<std::string>> received;
    for (const KorFakeVaultSiteCall& call : log_->CallsOf("Copy"))
      received.push_back({call.arguments[0], call.arguments[1]});
    // (The order of the calls is checked above.)
    std::sort(expected.begin(), expected.end());
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, expected);
  }
}

TEST_F(MassiveTest, EachSenderReceivesTheDigestsOfItsOwnItems) {
  auto senderB = KorFakeMassiveSender::Create("senderB", 2, log_);
  auto senderC = KorFakeMassiveSender::Create("senderC", 2, log_);
  b_.SetInterfaces({IID_KorIOrbVaultAccess, IID_KorIOrbMassiveSendExtFactory});
  b_.Configure().createSend = KorHandOutSender(senderB);
  c_.SetInterfaces({IID_KorIOrbVaultAccess, IID_KorIOrbMassiveSendExtFactory});
  c_.Configure().createSend = KorHandOutSender(senderC);
  a_.SetInterfaces({IID_KorIOrbVaultAccess});
  KorArkArray<KorMD5> digests;
  for (int i = 0; i < 4; ++i) {
    unsigned char bytes[16] = {};
    bytes[15] = static_cast<unsigned char>(i + 1);
    digests.Append(KorMD5(bytes, 16));
  }
  log_->Clear();
  // The first target is on C, so C's sender runs first, with items 1, 3 and 4 and their digests;
  // B's gets item 2. The digests must be divided exactly as the URLs are, or a sender would check
  // data against another item's digest.
  EXPECT_EQ(Sm().UploadUrls(Urls({"ma://s/1", "ma://s/2", "ma://s/3", "ma://s/4"}),
                            Urls({"mc://s/1", "mb://s/2", "mc://s/3", "mc://s/4"}), nullptr, &digests),
            S_OK);
  ASSERT_EQ(log_->CallsOf("Send").size(), 2u);
  EXPECT_EQ(log_->CallsOf("Send")[0].arguments,
            (std::vector<std::string>{"ma://s/1 ma://s/3 ma://s/4",
                                      "00000000000000000000000000000001 00000000000000000000000000000003 "
                                      "00000000000000000000000000000004",
                                      "mc://s/1 mc://s/3 mc://s/4", "0", "1"}));
  EXPECT_EQ(log_->CallsOf("Send")[1].arguments,
            (std::vector<std::string>{"ma://s/2", "00000000000000000000000000000002", "mb://s/2", "0", "1"}));
  // Without digests, each sender receives unknown ones, as many as its items.
  log_->Clear();
  // B is now first, with items 1 and 3, and C has item 2. Hence two unknown digests in the first
  // call and one in the second.
  EXPECT_EQ(Sm().UploadUrls(Urls({"ma://s/1", "ma://s/2", "ma://s/3"}), Urls({"mb://s/1", "mc://s/2", "mb://s/3"}),
                            nullptr, nullptr),
            S_OK);
  ASSERT_EQ(log_->CallsOf("Send").size(), 2u);
  EXPECT_EQ(log_->CallsOf("Send")[0].arguments[1], "default default");
  EXPECT_EQ(log_->CallsOf("Send")[1].arguments[1], "default");
}

// A copier that records which arrays it was handed.
class ArrayRecordingCopier : public KorOrbMassiveCopy_Adaptor {
 public:
  HRESULT Copy(const KorArkArray<KorOrbUrl>& sources, const KorArkArray<KorOrbUrl>& targets,
               const KorOrbMassiveCopyStatus*, unsigned char) override {
    // The addresses are kept for comparison only and must not be followed later, since a batch's
    // arrays may be gone once the call is over. For the same reason the texts are made here,
    // during the call.
    received.push_back({&sources, &targets});
    texts.push_back(KorUrlTexts(sources) + " > " + KorUrlTexts(targets));
    return S_OK;
  }
  std::vector<std::pair<const void*, const void*>> received;
  std::vector<std::string> texts;
};

// When one operator takes the whole transfer in order, the manager passes on the caller's own
// arrays and spares the copies. Any dropped item or second site breaks this condition. A copier
// must therefore treat the arrays as the caller's and not keep them.
TEST_F(MassiveTest, ASiteTakingEveryItemInOrderIsHandedTheCallersArraysUncopied) {
  KorArkSR<ArrayRecordingCopier> copier = KorArkSR<ArrayRecordingCopier>::Adopt(new ArrayRecordingCopier);
  a_.SetInterfaces({IID_KorIOrbVaultAccess});
  a_.Configure().createCopy = [copier](KorIOrbMassiveCopy*& out, KorOrbTransaction*) {
    // The hook hands out a raw pointer that the receiver releases, so each creation needs a
    // reference of its own. The captured smart pointer keeps the copier alive for the checks at
    // the end.
    copier->AddRef();
    out = copier.get();
    return S_OK;
  };
  const KorArkArray<KorOrbUrl> sources = Urls({"ma://s/1", "ma://s/2", "ma://s/3"});
  const KorArkArray<KorOrbUrl> targets = Urls({"mb://s/1", "mb://s/2", "mb://s/3"});
  EXPECT_EQ(Sm().CopyUrlsToUrls(sources, targets, nullptr), S_OK);
  EXPECT_EQ(Sm().DownloadUrls(sources, targets, nullptr, 1), S_OK);
  // An item without a site leaves a batch that is not the whole transfer: its URLs are copies.
  const KorArkArray<KorOrbUrl> withStray = Urls({"ma://s/1", "nowhere://x/2", "ma://s/3"});
  EXPECT_EQ(Sm().CopyUrlsToUrls(withStray, targets, nullptr), S_FALSE);
  ASSERT_EQ(copier->received.size(), 3u);
  // Index 0 is the copy and 1 the download. Three items fit in one batch, so the download hands
  // over the caller's arrays as well.
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(copier->received[i].first, &sources);
    EXPECT_EQ(copier->received[i].second, &targets);
    EXPECT_EQ(copier->texts[i], "ma://s/1 ma://s/2 ma://s/3 > mb://s/1 mb://s/2 mb://s/3");
  }
  EXPECT_NE(copier->received[2].first, &withStray);
  EXPECT_EQ(copier->texts[2], "ma://s/1 ma://s/3 > mb://s/1 mb://s/3");
}

TEST_F(MassiveTest, EachDownloadBatchHoldsExactlyItsRunOfItems) {
  a_.SetInterfaces({IID_KorIOrbVaultAccess});
  b_.SetInterfaces({IID_KorIOrbVaultAccess});
  auto copierA = KorFakeMassiveCopier::Create("copierA", 2, log_);
  auto copierB = KorFakeMassiveCopier::Create("copierB", 2, log_);
  a_.Configure().createCopy = KorHandOutCopier(copierA);
  b_.Configure().createCopy = KorHandOutCopier(copierB);
  // 25,000 items in batches of 10,000, 10,000 and 5,000; in the last batch every third item is of site b.
  const int count = 25000;
  KorArkArray<KorOrbUrl> sources, targets;
  for (int i = 0; i < count; ++i) {
    // The first item of site b is 20001, as 20000 leaves a remainder of 2. The last batch
    // therefore starts with site a, and it holds 3,333 items of a and 1,667 of b.
    const bool b = i >= 20000 && i % 3 == 0;
    sources.Append(Url((b ? "mb://s/" : "ma://s/") + std::to_string(i)));
    targets.Append(Url("mc://s/t" + std::to_string(i)));
  }
  log_->Clear();
  EXPECT_EQ(Sm().DownloadUrls(sources, targets, nullptr, 1), S_OK);
  std::vector<std::string> expected;
  // Builds the text of the items from first up to, but not including, end. Site 0 keeps those of
  // a, 1 those of b, and -1 keeps both; it repeats the rule by which the URLs were made above.
  auto texts = [&](int first, int end, int site) {
    std::string s, t;
    for (int i = first; i < end; ++i) {
      const bool b = i >= 20000 && i % 3 == 0;
      if (site >= 0 && b != (site == 1)) continue;
      s += (s.empty() ? "" : " ") + std::string(b ? "mb://s/" : "ma://s/") + std::to_string(i);
      t += (t.empty() ? "" : " ") + std::string("mc://s/t") + std::to_string(i);
    }
    return s + " > " + t;
  };
  // Four calls for three batches: the first two hold items of a alone, and the last is split by
  // site, with a first because item 20000 opens it.
  expected = {texts(0, 10000, -1), texts(10000, 20000, -1), texts(20000, 25000, 0), texts(20000, 25000, 1)};
  std::vector<std::string> received;
  for (const KorFakeVaultSiteCall& call : log_->CallsOf("Copy"))
    received.push_back(call.arguments[0] + " > " + call.arguments[1]);
  ASSERT_EQ(received.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    // Comparing inside EXPECT_TRUE keeps a failure readable: it prints the first 200 characters,
    // where EXPECT_EQ would print both texts with thousands of URLs.
    EXPECT_TRUE(received[i] == expected[i]) << received[i].substr(0, 200);
  }
}

TEST_F(MassiveTest, AFailingBatchStopsTheDownload) {
  auto copier = KorFakeMassiveCopier::Create("copierA", 2, nullptr);
  // One result for each call. The third is a success that must never be used: 25,000 items would
  // make three batches, but the second one's failure ends the download and is its answer.
  copier->results = {S_OK, E_ACCESSDENIED, S_OK};
  a_.SetInterfaces({IID_KorIOrbVaultAccess});
  a_.Configure().createCopy = KorHandOutCopier(copier);
  EXPECT_EQ(Sm().DownloadUrls(Numbered("ma://s/", 25000), Numbered("mb://s/", 25000), nullptr, 1),
            E_ACCESSDENIED);
  // The failed batch is in the list because it was tried. Nothing takes back the first batch, so
  // after such a failure a part of the targets may already be in place.
  EXPECT_EQ(copier->BatchSizes(), (std::vector<int>{10000, 10000}));
}

TEST_F(MassiveTest, WithoutTheCheckSwitchDownloadedTargetsAreNotOpened) {
  a_.SetInterfaces({IID_KorIOrbVaultAccess});
  a_.Configure().createCopy = KorHandOutCopier(KorFakeMassiveCopier::Create("copierA", 2, log_));
  b_.SetInterfaces({IID_KorIOrbVaultAccess});
  log_->Clear();
  EXPECT_EQ(Sm().DownloadUrls(Urls({"ma://s/1"}), Urls({"mb://s/1"}), nullptr, 1), S_OK);
  // Holds as long as RUX_CHECK_CACHE is not set for the test program itself. The tests that set it
  // do so in child processes, so this one is not affected by them.
  EXPECT_EQ(Calls(log_, kTransfers), std::vector<std::string>{"copierA:Copy"});
}

// ---- environment switches, in child processes --------------------------------------------------------

// The sites of the child checks: "ma://s/" with a copier that moves nothing, "mb://s/" holding targets.
struct ChildSites {
  // The log and the streams are declared before the copier and the sites that use them, so they
  // are built first and destroyed last.
  Log log = std::make_shared<KorFakeVaultSiteCallLog>();
  KorFakeUrlStreams streams;
  KorArkSR<KorFakeMassiveCopier> copier = KorFakeMassiveCopier::Create("copierA", 2, log);
  KorFakeRegisteredSite a{"MassChildA", SiteConfig("ma://s/", log).Answer({IID_KorIOrbVaultAccess})};
  KorFakeRegisteredSite b{"MassChildB", SiteConfig("mb://s/", log).Answer({IID_KorIOrbVaultAccess})};
  ChildSites() {
    // Only A gets a copier, because a download looks for one at the source. B needs nothing but
    // its streams, which the check opens.
    a.Configure().createCopy = KorHandOutCopier(copier);
    b.Configure().openConnection = streams.OpenConnectionHook();
  }
};

TEST(MassiveDownloadCheckTest, WithTheCheckSwitchEachDownloadedTargetIsOpenedAndClosed) {
  // The child works on its own copy of the process, so the switch and the sites set here do not
  // reach the other tests. Its findings come back as text, since a gtest check that fails in
  // another process would not count in this one.
  KorExpectInChild([] {
    // The switch is set before the first transfer of the child, so that it is already in place
    // when the manager reads it.
    KorApplyEnv({{"RUX_CHECK_CACHE", "1"}});
    KorChildFailures failures;
    ChildSites sites;
    auto present = sites.streams.Add("mb://s/1", "x");
    sites.b.SetInterfaces({IID_KorIOrbVaultAccess, IID_KorIOrbHardLinkManager});
    // S_FALSE says that the site does not handle the file as a large one, so the check opens the
    // target. Further down the answer is changed to S_OK, and the same target is skipped.
    sites.b.Configure().results["SupportLargeFile"] = S_FALSE;
    KorLogCapture capture;
    // mb://s/2 has no stream: its connection fails, which is noted but does not change the result.
    HRESULT hr =
        Sm().DownloadUrls(Urls({"ma://s/1", "ma://s/2"}), Urls({"mb://s/1", "mb://s/2"}), nullptr, 1);
    failures.Expect(hr == S_OK, "result " + std::to_string(hr));
    // The check comes after the copier has finished and opens each target once, including the one
    // whose connection fails.
    failures.Expect(
        Calls(sites.log, kTransfers) == std::vector<std::string>{"copierA:Copy", "MassChildB:OpenConnection",
                                                                 "MassChildB:OpenConnection"},
        "targets opened");
    failures.Expect(present->OpNames() == std::vector<std::string>{"Open", "Close"},
                    "target stream opened and closed");
    failures.Expect(
        present->Calls().size() == 2 && present->Calls()[0].mode == 0 && present->Calls()[0].option == 0,
        "open mode 0, option 0");
    failures.Expect(capture.AbendTexts() == std::vector<std::string>{"Cannot Access urlConnectin"},
                    "abend text");

    // Large-file targets are skipped.
    sites.b.Configure().results["SupportLargeFile"] = S_OK;
    sites.log->Clear();
    Sm().DownloadUrls(Urls({"ma://s/1"}), Urls({"mb://s/1"}), nullptr, 1);
    failures.Expect(Calls(sites.log, kTransfers) == std::vector<std::string>{"copierA:Copy"},
                    "large file skipped");

    // A failing batch of three: the third is not tried and nothing is checked.
    sites.b.Configure().results["SupportLargeFile"] = S_FALSE;
    // Results are counted over the copier's whole life. It has been called twice already, with 2
    // items and with 1, so the third entry answers the first batch of 10,000 and E_FAIL the
    // second.
    sites.copier->results = {S_OK, S_OK, S_OK, E_FAIL};
    sites.log->Clear();
    hr = Sm().DownloadUrls(Numbered("ma://s/", 25000), Numbered("mb://s/", 25000), nullptr, 1);
    failures.Expect(hr == E_FAIL, "batch failure answered");
    failures.Expect(sites.copier->BatchSizes() == std::vector<int>{2, 1, 10000, 10000},
                    "third batch not tried");
    // The first batch had succeeded, yet its targets were not opened either: the check waits until
    // all batches are done and is left out if one failed.
    failures.Expect(sites.log->CallsOf("OpenConnection").empty(), "no check after a failure");
    return failures.Text();
  });
}

TEST(MassiveDownloadCheckDeathTest, AMissingTargetStreamStopsTheProcess) {
  // A fresh process, so that the switch is read after it is set.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // In this style gtest runs the program anew for each death check, where the fast style merely
  // forks and would inherit a switch value already read in this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        KorApplyEnv({{"RUX_CHECK_CACHE", "1"}});
        ChildSites sites;
        sites.streams.Add("mb://s/1")->FailOn(KorFakeOp::kOpen, STG_E_FILENOTFOUND);
        Sm().DownloadUrls(Urls({"ma://s/1"}), Urls({"mb://s/1"}), nullptr, 1);
      },
      "Missing Stream : Massive Copy error for URL mb://s/1.*MissingStreamMassiveCopyError");
  // The abend line names a URL that may carry a secret without its query.
  EXPECT_DEATH(
      {
        KorApplyEnv({{"RUX_CHECK_CACHE", "1"}});
        ChildSites sites;
        KorFakeRegisteredSite web("MassChildWeb",
                                  SiteConfig("https://s/", sites.log).Answer({IID_KorIOrbVaultAccess}));
        web.Configure().openConnection = sites.streams.OpenConnectionHook();
        sites.streams.Add("https://s/1?t=SECRET")->FailOn(KorFakeOp::kOpen, STG_E_FILENOTFOUND);
        Sm().DownloadUrls(Urls({"ma://s/1"}), Urls({"https://s/1?t=SECRET"}), nullptr, 1);
      },
      "Missing Stream : Massive Copy error for URL https://s/1[[:space:]].*MissingStreamMassiveCopyError");
  // A site that answers success without a byte stream breaks the connection contract.
  EXPECT_DEATH(
      {
        KorApplyEnv({{"RUX_CHECK_CACHE", "1"}});
        ChildSites sites;
        sites.b.Configure().openConnection = [](const KorOrbUrl&, KorOrbURLConnection&, KorOrbTransaction*) {
          // The connection object is left untouched, so the success code comes without a stream.
          // The process must stop on this and not go on with an empty pointer.
          return S_OK;
        };
        Sm().DownloadUrls(Urls({"ma://s/1"}), Urls({"mb://s/1"}), nullptr, 1);
      },
      "!!spILB");
  // The flag holds for the whole program, so the saved style is put back for the death tests that
  // follow.
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(MassiveFailureSwitchTest, AnExistingFailurePathMakesEveryOperatorFailBeforeAnySiteIsCalled) {
  KorExpectInChild([] {
    KorTestTempFolder dir;  // made and removed in the child
    const std::string path = dir.Path("fail-now");
    // The variable is set while the file is still absent. The first download works and a later
    // transfer fails, so the path is looked up during the transfers and not once at the start.
    KorApplyEnv({{"RUX_ORB_FAILURE_ON_EXIST", path}});
    KorChildFailures failures;
    ChildSites sites;
    sites.streams.Add("mb://s/1");
    HRESULT hr = Sm().DownloadUrls(Urls({"ma://s/1"}), Urls({"mb://s/1"}), nullptr, 1);
    failures.Expect(hr == S_OK, "works while the path is absent");
    // The temporary stream is closed at the end of this statement, so the file exists before the
    // next transfer.
    std::ofstream(path) << "x";
    sites.log->Clear();
    KorLogCapture capture;
    // The second item has no site and would by itself give S_FALSE. The forced failure of the
    // operator outweighs it, and the answer is E_FAIL.
    hr = Sm().CopyUrlsToUrls(Urls({"ma://s/1", "nowhere://x/1"}), Urls({"mb://s/1", "mb://s/2"}), nullptr);
    failures.Expect(hr == E_FAIL, "fails once the path exists: " + std::to_string(hr));
    failures.Expect(Calls(sites.log, kTransfers).empty(), "no site called");
    // An ordinary operator failure is logged under this id, but the forced one is silent. The
    // check is limited to this id because the dropped item still has its own message under
    // ORB_GET_VAULT.
    failures.Expect(capture.ErrorTexts("ORB_MassiveStream").empty(), "nothing logged for the operators");
    return failures.Text();
  });
}

}  // namespace
