// The URL and stream facade: forwarding to the session manager, SupportFileAccess and AppendBufferInUrl,
// through fake vault sites and fake byte streams.
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorListValKorOrbReport.h"
#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbStreamSize.h"
#include "OrbUtils/KorOrbStreamSizes.h"
#include "OrbUtils/KorOrbTransaction.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbArchiveFileAccess.h"
#include "ProtectedInterfaces/KorIOrbHardLinkManager.h"
#include "ProtectedInterfaces/KorIOrbSoftComponentTransactionManager.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultCheck.h"
#include "ProtectedInterfaces/KorIOrbVaultQuery.h"
#include "ProtectedInterfaces/KorIOrbVaultUrlLifeCycleManager.h"
#include "ProtectedInterfaces/KorOrbAsyncObject.h"
#include "ProtectedInterfaces/KorOrbStreamDownloadError.h"
#include "tests/support/KorFakeILockBytes2.h"
#include "tests/support/KorFakeRegisteredSite.h"

namespace {

KorOrbUrl Url(const std::string& text) {
  return KorOrbUrl(KorUnicodeString(text.c_str()));
}

// Two failure codes unlike the E_FAIL and E_INVALIDARG that the facade gives by itself. When one
// of them comes back, it must have been passed through from the site or from the stream.
constexpr HRESULT kSiteFailure = static_cast<HRESULT>(0x80041234);
constexpr HRESULT kStreamFailure = static_cast<HRESULT>(0x80030005);

// A transaction that does nothing. The tests need an object to identify the transaction, not any
// effect of its methods, so each succeeds and it always reports itself active.
class FacadeTransaction : public KorOrbTransaction {
 public:
  HRESULT Begin() override { return S_OK; }
  HRESULT Commit() override { return S_OK; }
  HRESULT Abort() override { return S_OK; }
  int IsActive() const override { return 1; }
};

TEST(UrlAndStreamFacade, SupportFileAccessIsATestOnTheProtocol) {
  struct Case {
    const char* url;
    HRESULT expected;
  };
  // The protocol must match exactly, including case and length: "file" is accepted, "FILE" and
  // "files" are not. No site is registered for these URLs, so the answer comes from the text
  // alone. A text that is no URL gives S_FALSE as well, not an error.
  const std::vector<Case> cases = {
      {"file://host/a", S_OK},    {"FileNoCache://host/a", S_OK}, {"QuiltVS://host/a", S_OK},
      {"PW://host/a", S_OK},      {"pel://host/a", S_FALSE},      {"AW://host/a", S_FALSE},
      {"FILE://host/a", S_FALSE}, {"files://host/a", S_FALSE},    {"not a url", S_FALSE},
  };
  const KorOrbUrlAndStreamManager facade;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(facade.SupportFileAccess(Url(c.url)), c.expected);
  }
}

// Each forwarding operation answers the site's result (a failure and a success code are tried).
TEST(UrlAndStreamFacade, ForwardsEveryOperationToTheSessionManager) {
  auto log = std::make_shared<KorFakeVaultSiteCallLog>();
  KorFakeRegisteredSite site("FacadeForward",
                             KorFakeVaultSiteConfig().Prefix("facade://site/").AnswerAll().Log(log));
  // GetSizeOfStreams has to fill its output, so it gets a hook instead of a preset result: one
  // size of 1 for each URL received. The number of sizes then tells how many URLs reached the
  // site. The list counts from 1.
  site.Configure().getSizeOfStreams = [](KorListPtrKorOrbUrl& urls, KorOrbStreamSizes& sizes) {
    for (int i = 1; i <= urls.Size(); ++i) sizes.PutStreamSize(new KorOrbStreamSize(*urls[i], 1));
    return S_OK;
  };
  KorOrbUrlAndStreamManager facade(KorUnicodeString("any name"));
  const KorOrbUrl url = Url("facade://site/doc");
  const int index = site.Index();
  // The operation is the name under which the fake site logs the call and looks up its preset
  // result, which is not always the facade's method name: CreateUrlForUrlInCache arrives as
  // CreateUrlFromUrlPattern, and GetVaultSiteUrlPrefixes as UrlPrefixToRegister.
  struct Case {
    const char* operation;
    std::function<HRESULT()> call;
  };
  const std::vector<Case> cases = {
      {"OpenConnection",
       [&] {
         KorOrbURLConnection connection;
         return facade.OpenConnection(url, connection, nullptr);
       }},
      {"QueryUrl", [&] { return facade.QueryUrl(url, nullptr); }},
      {"QueryUrl", [&] { return facade.QueryUrl(index, url, nullptr); }},
      {"ReleaseURL", [&] { return facade.ReleaseURL(url, nullptr); }},
      {"CloneURL",
       [&] {
         KorOrbUrl created;
         return facade.CloneURL(index, url, url, created, nullptr);
       }},
      {"CreateUrlFromUrlPattern",
       [&] {
         KorOrbUrl created;
         return facade.CreateUrlFromUrlPattern(url, created, nullptr);
       }},
      {"CreateUrlFromUrlPattern",
       [&] {
         KorOrbUrl created;
         return facade.CreateUrlFromUrlPattern(index, url, created, nullptr);
       }},
      {"CreateUrlFromUrlPattern",
       [&] {
         KorOrbUrl created;
         return facade.CreateUrlForUrlInCache(url, index, created, nullptr);
       }},
      {"ComputeURLForLargeFileAccess",
       [&] {
         KorOrbUrl created;
         return facade.ComputeURLForLargeFileAccess(url, created);
       }},
      {"ConvertHardLinkUrlToPath",
       [&] {
         KorUnicodeString path;
         return facade.ConvertHardLinkUrlToPath(url, path);
       }},
      {"SupportLargeFile", [&] { return facade.SupportLargeFile(url); }},
      {"UrlPrefixToRegister",
       [&] {
         KorListPtrKorOrbUrl prefixes;
         // The result is kept first, because the prefixes are allocated for the caller and have to
         // be freed before the lambda returns.
         const HRESULT hr = facade.GetVaultSiteUrlPrefixes(index, prefixes, nullptr);
         prefixes.RemoveAll(KorCollec::FreeMemory);
         return hr;
       }},
      {"CheckURLs",
       [&] {
         // url is const and the list takes non-const pointers, so a local copy is listed. It lives
         // on the stack and must not be freed through the list.
         KorOrbUrl copy(url);
         KorListPtrKorOrbUrl urls;
         urls.Append(&copy);
         KorListValKorOrbReport reports;
         return facade.CheckURLs(urls, reports);
       }},
      {"CheckStreamIntegrity", [&] { return facade.CheckStreamIntegrity(url); }},
      {"GetStreamMD5",
       [&] {
         KorMD5 digest;
         return facade.GetStreamMD5(url, digest);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // The success code 3 shows that the facade does not flatten successes to S_OK, just as the
    // failure shows that errors are not replaced.
    for (HRESULT answer : {kSiteFailure, static_cast<HRESULT>(3)}) {
      site.Configure().results[c.operation] = answer;
      log->Clear();
      EXPECT_EQ(c.call(), answer);
      // Exactly one call: the facade must neither repeat a failed operation nor answer without
      // asking the site.
      EXPECT_EQ(log->CallsOf(c.operation).size(), 1u);
    }
    // Several rows share an operation name, and the calls after the loop expect the site's normal
    // answers, so no preset result may stay behind.
    site.Configure().results.clear();
  }

  // Sizes, array form and list form (null entries left out).
  KorOrbUrl second = Url("facade://site/two");
  KorOrbUrl first = url;
  KorListPtrKorOrbUrl list;
  list.Append(&first);
  list.Append(nullptr);
  list.Append(&second);
  KorOrbStreamSizes fromList;
  EXPECT_EQ(facade.GetSizeOfStreams(list, fromList, nullptr), S_OK);
  // Three entries went in and two sizes come out, so the null in the middle was dropped rather
  // than measured or treated as an error.
  EXPECT_EQ(fromList.Size(), 2u);
  KorOrbStreamSizes fromArray;
  EXPECT_EQ(facade.GetSizeOfStreams(KorArkArray<KorOrbUrl>{url}, fromArray, nullptr), S_OK);
  EXPECT_EQ(fromArray.Size(), 1u);

  // Transactions reach the site through the facade.
  FacadeTransaction transaction;
  log->Clear();
  // The connection is opened between start and end with the same transaction, so the site takes
  // part in it. It must then see one start and one end, without repeats.
  EXPECT_EQ(facade.StartTransaction(&transaction), S_OK);
  KorOrbURLConnection connection;
  facade.OpenConnection(url, connection, &transaction);
  EXPECT_EQ(facade.EndTransaction(&transaction), S_OK);
  EXPECT_EQ(log->CallsOf("StartTransaction").size(), 1u);
  EXPECT_EQ(log->CallsOf("EndTransaction").size(), 1u);
}

TEST(UrlAndStreamFacade, CopiesBetweenStreamsAndUrls) {
  KorOrbUrlAndStreamManager facade;
  auto source = KorFakeILockBytes2::Create("bytes");
  auto target = KorFakeILockBytes2::Create();
  // A missing stream on either side is refused before the other is touched, as the empty call list
  // of the source confirms.
  EXPECT_EQ(facade.CopyILB2ToILB2(source.get(), nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(facade.CopyILB2ToILB2(nullptr, target.get(), 0), E_INVALIDARG);
  EXPECT_TRUE(source->Calls().empty());
  // The last argument is handed on as the option of the target's Open, where it shows up as 2.
  EXPECT_EQ(facade.CopyILB2ToILB2(source.get(), target.get(), 0x2), S_OK);
  EXPECT_EQ(target->Contents(), "bytes");
  ASSERT_EQ(target->CountOf(KorFakeOp::kOpen), 1);
  EXPECT_EQ(target->CallsOf(KorFakeOp::kOpen)[0].option, 2u);

  // Maps URL texts to fake streams. Its hook replaces the site's OpenConnection, so the facade
  // gets the very objects whose calls are inspected below.
  KorFakeUrlStreams streams;
  auto urlSource = streams.Add("facadecopy://site/src", "url bytes");
  auto urlTarget = streams.Add("facadecopy://site/dst");
  KorFakeRegisteredSite site(
      "FacadeCopy", KorFakeVaultSiteConfig().Prefix("facadecopy://site/").Answer({IID_KorIOrbVaultAccess}));
  site.Configure().openConnection = streams.OpenConnectionHook();
  // The caller's flag reaches the copy: 0 tries the share-deny-none open first, 1 does not.
  for (unsigned char flag : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(flag));
    // Both passes use the same two streams. The call record is cleared so that each pass counts
    // its own opens, and the target is emptied so that bytes left by the first pass cannot make
    // the second one look successful.
    urlSource->ClearCalls();
    urlTarget->SetContents("");
    EXPECT_EQ(facade.CopyUrlToUrl(Url("facadecopy://site/src"), Url("facadecopy://site/dst"), nullptr, flag),
              S_OK);
    EXPECT_EQ(urlTarget->Contents(), "url bytes");
    ASSERT_EQ(urlSource->CountOf(KorFakeOp::kOpen), 1);
    // The two modes differ only in the bit 0x40, which is present for flag 0. As the first open
    // succeeds, there is one open per pass and no second attempt with another mode.
    EXPECT_EQ(urlSource->CallsOf(KorFakeOp::kOpen)[0].mode, flag == 0 ? 0x80008040u : 0x80008000u);
  }
}

TEST(UrlAndStreamFacade, ListCopyTakesTheNonNullUrlsInOrder) {
  KorFakeUrlStreams streams;
  streams.Add("facadelist://site/a", "A");
  streams.Add("facadelist://site/b", "B");
  auto copyOfA = streams.Add("facadelist://site/a2");
  auto copyOfB = streams.Add("facadelist://site/b2");
  KorFakeRegisteredSite site(
      "FacadeList", KorFakeVaultSiteConfig().Prefix("facadelist://site/").Answer({IID_KorIOrbVaultAccess}));
  site.Configure().openConnection = streams.OpenConnectionHook();
  KorOrbUrl a = Url("facadelist://site/a"), b = Url("facadelist://site/b");
  KorOrbUrl a2 = Url("facadelist://site/a2"), b2 = Url("facadelist://site/b2");
  // The nulls sit at different positions in the two lists. Dropped separately, they leave a, b and
  // a2, b2, so a goes to a2 and b to b2; pairing by raw position would match a with null.
  KorListPtrKorOrbUrl sources;
  sources.Append(&a);
  sources.Append(nullptr);
  sources.Append(&b);
  KorListPtrKorOrbUrl targets;
  targets.Append(nullptr);
  targets.Append(&a2);
  targets.Append(&b2);
  KorOrbUrlAndStreamManager facade;
  EXPECT_EQ(facade.CopyUrlToUrl(sources, targets, nullptr), S_OK);
  EXPECT_EQ(copyOfA->Contents(), "A");
  EXPECT_EQ(copyOfB->Contents(), "B");
  // Lists of different lengths once the null entries are left out.
  targets.Append(&a2);
  EXPECT_EQ(facade.CopyUrlToUrl(sources, targets, nullptr), E_INVALIDARG);
}

TEST(UrlAndStreamFacade, TransfersOfListsReachTheSessionManager) {
  KorFakeUrlStreams streams;
  streams.Add("facadebulk://site/a", "A");
  // Each transfer gets a target of its own, so the bytes left by the download cannot pass for the
  // result of the upload.
  auto downloaded = streams.Add("facadebulk://site/a.down");
  auto uploaded = streams.Add("facadebulk://site/a.up");
  KorFakeRegisteredSite site(
      "FacadeBulk", KorFakeVaultSiteConfig().Prefix("facadebulk://site/").Answer({IID_KorIOrbVaultAccess}));
  site.Configure().openConnection = streams.OpenConnectionHook();
  KorOrbUrlAndStreamManager facade;
  const KorArkArray<KorOrbUrl> sources{Url("facadebulk://site/a")};
  EXPECT_EQ(facade.DownloadUrls(sources, KorArkArray<KorOrbUrl>{Url("facadebulk://site/a.down")}, nullptr, 1),
            S_OK);
  EXPECT_EQ(downloaded->Contents(), "A");
  EXPECT_EQ(
      facade.UploadUrls(sources, KorArkArray<KorOrbUrl>{Url("facadebulk://site/a.up")}, nullptr, nullptr),
      S_OK);
  EXPECT_EQ(uploaded->Contents(), "A");
  // One source against no targets: the array form insists on equal lengths, as the list form does.
  EXPECT_EQ(facade.CopyUrlsToUrls(sources, KorArkArray<KorOrbUrl>(), nullptr), E_INVALIDARG);

  // Asynchronous downloads: nothing to download answers at once.
  KorOrbAsyncObject context;
  EXPECT_EQ(facade.DownloadUrlsAsync(KorArkArray<KorOrbUrl>(), KorArkArray<KorOrbUrl>(), context), S_OK);
  // Checked for completion at once, without waiting: with empty input and the inline executor, the
  // future must already be done when the call returns.
  auto future = facade.DownloadUrlsAsyncV2(KorArkArray<KorOrbUrl>(), KorArkArray<KorOrbUrl>(), KorUuid(),
                                           false, KorAsyncInlineExecutor::Get());
  ASSERT_TRUE(future.IsDone());
  ASSERT_TRUE(future.GetResult().IsSuccess());
  EXPECT_EQ(future.GetResult().GetValue().Size(), 0);
}

// ---- AppendBufferInUrl ---------------------------------------------------------------------------

class AppendBufferTest : public ::testing::Test {
 protected:
  // Also called directly by the table test below, to put a new stream with 100 bytes and no
  // arranged failures in place of the one used by the previous row.
  void SetUp() override {
    stream_ = streams_.Add("FileNoCache://append/doc", std::string(100, 'x'));
    site_.Configure().openConnection = streams_.OpenConnectionHook();
  }
  // Counts the ReleaseURL calls that reached the site, which is how the tests see whether a failed
  // append gave its URL up.
  int Releases() const { return static_cast<int>(log_->CallsOf("ReleaseURL").size()); }

  // The order of these members matters. They are built from top to bottom, and the initialiser of
  // site_ already uses log_; they are destroyed in reverse, so the site is gone before the streams
  // that its hook hands out.
  std::shared_ptr<KorFakeVaultSiteCallLog> log_ = std::make_shared<KorFakeVaultSiteCallLog>();
  KorFakeUrlStreams streams_;
  KorFakeRegisteredSite site_{"FacadeAppend",
                              KorFakeVaultSiteConfig()
                                  .Prefix("FileNoCache://append/")
                                  .Answer({IID_KorIOrbVaultAccess, IID_KorIOrbVaultUrlLifeCycleManager})
                                  .Log(log_)};
  KorArkSR<KorFakeILockBytes2> stream_;
  KorOrbUrlAndStreamManager facade_;
};

TEST_F(AppendBufferTest, AppendsAtTheEndOfTheStream) {
  char tail[] = "0123456789";
  EXPECT_EQ(facade_.AppendBufferInUrl(Url("FileNoCache://append/doc"), tail, 10), S_OK);
  EXPECT_EQ(stream_->Contents(), std::string(100, 'x') + "0123456789");
  // The Stat before Open tells whether the stream is already there, which decides about a release
  // after a failure. The Stat after Open gives the size, 100 here, and that becomes the offset of
  // the write. Measuring after the open matters, since the size could still change before it.
  EXPECT_EQ(stream_->OpNames(), (std::vector<std::string>{"Stat", "Open", "Stat", "WriteAt", "Close"}));
  const KorFakeStreamCall open = stream_->CallsOf(KorFakeOp::kOpen)[0];
  EXPECT_EQ(open.mode, 0x800801u);
  EXPECT_EQ(open.option, 2u);
  EXPECT_EQ(stream_->CallsOf(KorFakeOp::kWriteAt)[0].offset, 100u);
  EXPECT_EQ(stream_->CallsOf(KorFakeOp::kWriteAt)[0].count, 10u);
  EXPECT_EQ(stream_->CallsOf(KorFakeOp::kStat)[1].flag, 1u);
  EXPECT_EQ(stream_->CallsOf(KorFakeOp::kClose)[0].flag, 0u);
  // A successful append must leave the URL alone; releasing it would give up the stream just
  // written.
  EXPECT_EQ(Releases(), 0);
}

TEST_F(AppendBufferTest, ZeroBytesOpenMeasureWriteNothingAndClose) {
  // A null buffer is allowed as long as the count is 0. The stream still goes through the whole
  // sequence, so a stream that cannot be opened would be noticed even with nothing to write.
  EXPECT_EQ(facade_.AppendBufferInUrl(Url("FileNoCache://append/doc"), nullptr, 0), S_OK);
  EXPECT_EQ(stream_->Contents(), std::string(100, 'x'));
  EXPECT_EQ(stream_->OpNames(), (std::vector<std::string>{"Stat", "Open", "Stat", "WriteAt", "Close"}));
  EXPECT_EQ(stream_->CallsOf(KorFakeOp::kWriteAt)[0].count, 0u);
}

TEST_F(AppendBufferTest, ArchiveUrlsAreAcceptedOtherProtocolsRefused) {
  KorFakeUrlStreams streams;
  auto archiveStream = streams.Add("AW://append/entry", "abc");
  KorFakeRegisteredSite archive("FacadeAppendAW",
                                KorFakeVaultSiteConfig().Prefix("AW:///").Answer(
                                    {IID_KorIOrbVaultAccess, IID_KorIOrbVaultUrlLifeCycleManager}));
  archive.Configure().openConnection = streams.OpenConnectionHook();
  char bytes[] = "de";
  // AW is accepted here although SupportFileAccess answers S_FALSE for it, so that test cannot
  // stand in for the check made by the append.
  EXPECT_EQ(facade_.AppendBufferInUrl(Url("AW://append/entry"), bytes, 2), S_OK);
  EXPECT_EQ(archiveStream->Contents(), "abcde");

  // Cleared so that the two empty checks at the end prove that refused calls stop before reaching
  // either the site or the stream.
  log_->Clear();
  // An unsupported protocol, the archive protocol in lower case, and a web protocol. The second
  // shows that the comparison respects case.
  for (const char* refused : {"pel://append/doc", "aw://append/doc", "http://append/doc"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(facade_.AppendBufferInUrl(Url(refused), bytes, 2), E_INVALIDARG);
  }
  // The protocol is fine here; the call is refused because a null buffer comes with a count of 2.
  EXPECT_EQ(facade_.AppendBufferInUrl(Url("FileNoCache://append/doc"), nullptr, 2), E_INVALIDARG);
  EXPECT_TRUE(log_->Calls().empty());
  EXPECT_TRUE(stream_->Calls().empty());
}

// A failed append leaves what the stream held before the call: a short or failed write is cut back, and
// a stream that was there is never released. Only a stream that the call itself made is released.
TEST_F(AppendBufferTest, FailuresKeepWhatWasThereAndReleaseOnlyWhatTheCallMade) {
  struct Case {
    const char* name;
    // Prepares failures on the row's fresh stream. After the operation and its error code, FailOn
    // takes how many calls to let pass and then how many to fail: Stat with 1 passes the first
    // call and fails from the second on, while 0, 1 fails just the first, which makes the stream
    // look absent before the open.
    std::function<void(KorFakeILockBytes2&)> arrange;
    HRESULT expected;
    int releases;
    std::vector<std::string> operations;
  };
  const std::vector<Case> cases = {
      {"short write",
       [](auto& s) { s.LimitWritesTo(4); },
       E_FAIL,
       0,
       {"Stat", "Open", "Stat", "WriteAt", "SetSize", "Close"}},
      {"write failure",
       [](auto& s) { s.FailOn(KorFakeOp::kWriteAt, kStreamFailure); },
       kStreamFailure,
       0,
       {"Stat", "Open", "Stat", "WriteAt", "SetSize", "Close"}},
      {"open refused",
       [](auto& s) { s.FailOn(KorFakeOp::kOpen, kStreamFailure); },
       kStreamFailure,
       0,
       {"Stat", "Open"}},
      {"stat failure after the open",
       [](auto& s) { s.FailOn(KorFakeOp::kStat, kStreamFailure, 1); },
       kStreamFailure,
       0,
       {"Stat", "Open", "Stat", "Close"}},
      {"close failure",
       [](auto& s) { s.FailOn(KorFakeOp::kClose, kStreamFailure); },
       kStreamFailure,
       0,
       {"Stat", "Open", "Stat", "WriteAt", "Close"}},
      {"new stream, write failure",
       [](auto& s) {
         // The first Stat reports no stream, so the append believes that it is creating one. The
         // write then fails, and this time cutting back is not enough: the URL is released as
         // well.
         s.FailOn(KorFakeOp::kStat, STG_E_FILENOTFOUND, 0, 1);
         s.FailOn(KorFakeOp::kWriteAt, kStreamFailure);
       },
       kStreamFailure,
       1,
       {"Stat", "Open", "Stat", "WriteAt", "SetSize", "Close"}},
      {"new stream, open refused",
       [](auto& s) {
         // Even though the open failed, a stream that was absent before may have been made by the
         // attempt, so the URL is released. There is no Close, since nothing was opened.
         s.FailOn(KorFakeOp::kStat, STG_E_FILENOTFOUND, 0, 1);
         s.FailOn(KorFakeOp::kOpen, kStreamFailure);
       },
       kStreamFailure,
       1,
       {"Stat", "Open"}},
      {"open refused as invalid",
       [](auto& s) {
         // The same start as the row above, but an open refused with E_INVALIDARG leads to no
         // release.
         s.FailOn(KorFakeOp::kStat, STG_E_FILENOTFOUND, 0, 1);
         s.FailOn(KorFakeOp::kOpen, E_INVALIDARG);
       },
       E_INVALIDARG,
       0,
       {"Stat", "Open"}},
  };
  char bytes[] = "0123456789";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces stream_ before the row's failures are arranged on it. The log is shared by all rows
    // and is cleared separately, so that Releases counts for this row alone.
    SetUp();
    c.arrange(*stream_);
    log_->Clear();
    EXPECT_EQ(facade_.AppendBufferInUrl(Url("FileNoCache://append/doc"), bytes, 10), c.expected);
    EXPECT_EQ(Releases(), c.releases);
    EXPECT_EQ(stream_->OpNames(), c.operations);
    // A Close that fails after a whole write cannot take the bytes back.
    if (std::string(c.name) != "close failure") {
      // With the short write, 4 of the 10 bytes land at offset 100 and the stream grows to 104;
      // SetSize then brings it back to 100. The rows with a "new" stream only fake the first Stat,
      // so their 100 bytes are there to be compared too.
      EXPECT_EQ(stream_->Contents(), std::string(100, 'x'));
    }
  }
}

// An append that finds the stream held waits for it, within bounds.
TEST_F(AppendBufferTest, ASharingFailureIsTriedAgainForAWhile) {
  char bytes[] = "0123456789";
  // The first three opens fail and the fourth goes through, which gives the count of 4 below. The
  // bytes must appear once, not once per attempt.
  stream_->FailOn(KorFakeOp::kOpen, static_cast<HRESULT>(0x80070020u), 0, 3);
  EXPECT_EQ(facade_.AppendBufferInUrl(Url("FileNoCache://append/doc"), bytes, 10), S_OK);
  EXPECT_EQ(stream_->CountOf(KorFakeOp::kOpen), 4);
  EXPECT_EQ(stream_->Contents(), std::string(100, 'x') + "0123456789");
}

TEST_F(AppendBufferTest, NoConnectionAnswersTheSiteFailureAndReleasesNothing) {
  char bytes[] = "0123456789";
  // The site covers this URL, but no stream was added for it, so opening the connection fails and
  // the append stops there.
  EXPECT_EQ(facade_.AppendBufferInUrl(Url("FileNoCache://append/missing"), bytes, 10), E_FAIL);
  // With the hook removed, the fake answers from its preset results: S_OK, but the connection
  // stays empty. The append has to notice the missing stream itself and turn the apparent success
  // into E_FAIL.
  site_.Configure().openConnection = nullptr;
  site_.Configure().results["OpenConnection"] = S_OK;  // a connection without stream
  EXPECT_EQ(facade_.AppendBufferInUrl(Url("FileNoCache://append/doc"), bytes, 10), E_FAIL);
  // Nothing was opened or made in either call, so there is nothing to give up, and the existing
  // document must not have been touched.
  EXPECT_EQ(Releases(), 0);
  EXPECT_TRUE(stream_->Calls().empty());
}

}  // namespace
