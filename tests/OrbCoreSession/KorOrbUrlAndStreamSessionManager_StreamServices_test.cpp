// Stream services of the session manager: byte-stream copies, URL copies, sizes and the size behind a
// connection, driven through fake byte streams and fake vault sites.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "OrbCoreSession/KorOrbUrlAndStreamSessionManager.h"
#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbStreamSize.h"
#include "OrbUtils/KorOrbStreamSizes.h"
#include "OrbUtils/KorOrbTransaction.h"
#include "OrbUtils/KorOrbUrl.h"
#include "ProtectedInterfaces/KorIOrbArchiveFileAccess.h"
#include "ProtectedInterfaces/KorIOrbVaultAccess.h"
#include "tests/support/KorFakeILockBytes2.h"
#include "tests/support/KorFakeRegisteredSite.h"
#include "tests/support/KorLogCapture.h"

namespace {

using Session = KorOrbUrlAndStreamSessionManager;

// Tests reach the manager through this getter and never build one of their own, so state a test
// needs to vary lives in the fakes and the registered sites.
Session& Sm() {
  return Session::GetSessionManagerRef();
}
// Lets the tests write URLs as plain narrow literals; the text goes through KorUnicodeString
// before the KorOrbUrl is built.
KorOrbUrl Url(const std::string& text) {
  return KorOrbUrl(KorUnicodeString(text.c_str()));
}

// Code that the log shows for a step that was never reached. Printed as a signed decimal it reads
// -2147483638, the literal that two of the log tests below spell out.
constexpr HRESULT kNotRun = static_cast<HRESULT>(0x8000000A);
// Failure the fakes are told to answer. It differs from E_FAIL, so a test can tell a stream's own
// code being passed on from a failure the copy itself decides on, such as a short read.
constexpr HRESULT kStreamFailure = static_cast<HRESULT>(0x80030005);

// Builds repeatable content in which misplaced chunks show. The step of 7 alone would repeat every
// 26 bytes; adding i / 251 shifts the pattern by one letter per 251 bytes. Index 0 gives 'a',
// index 1 gives 'h', and index 300000 gives (2100000 + 1195) % 26 = 5, 'f', so a second chunk
// wrongly read from offset 0 would not match.
std::string Bytes(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return bytes;
}

// (offset, count) of every ReadAt or WriteAt call of `stream`.
std::vector<std::pair<std::uint64_t, std::uint32_t>> Transfers(const KorFakeILockBytes2& stream,
                                                               KorFakeOp op) {
  // Keeps call order, so comparing with an expected list checks the offsets, the counts and the
  // sequence of the chunks at once.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> transfers;
  for (const KorFakeStreamCall& call : stream.CallsOf(op)) transfers.emplace_back(call.offset, call.count);
  return transfers;
}

// (mode, option) of every Open call of `stream`.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Opens(const KorFakeILockBytes2& stream) {
  // Refused Open calls are included too, which is how a retry with a second mode becomes visible
  // to the tests.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> opens;
  for (const KorFakeStreamCall& call : stream.CallsOf(KorFakeOp::kOpen))
    opens.emplace_back(call.mode, call.option);
  return opens;
}

// Tail of the error text that both copy methods log. The codes appear as signed decimals in the
// fixed order source open, target open, copy, so any change to the wording or the order in the
// manager has to be repeated here.
std::string CodesText(HRESULT sourceOpen, HRESULT targetOpen, HRESULT copy) {
  return " | Source open RC = " + std::to_string(sourceOpen) +
         " | Target open RC = " + std::to_string(targetOpen) +
         " | CopyILBtoILB_internal RC = " + std::to_string(copy);
}

// "source <flag>" / "target <flag>" for every Close call of the two streams, in the order they were made.
std::vector<std::string> Closes(const KorFakeILockBytes2& source, const KorFakeILockBytes2& target) {
  // The sequence number comes first in the pair so that sorting puts the calls of both streams on
  // one time line. This relies on the two fakes drawing their numbers from a common count.
  std::vector<std::pair<std::uint64_t, std::string>> closes;
  for (const KorFakeStreamCall& call : source.CallsOf(KorFakeOp::kClose))
    closes.emplace_back(call.sequence, "source " + std::to_string(call.flag));
  for (const KorFakeStreamCall& call : target.CallsOf(KorFakeOp::kClose))
    closes.emplace_back(call.sequence, "target " + std::to_string(call.flag));
  std::sort(closes.begin(), closes.end());
  std::vector<std::string> order;
  for (const auto& close : closes) order.push_back(close.second);
  return order;
}

// Minimal transaction whose steps all succeed and which reports itself active. The copy test needs
// only a non-null transaction to hand on, not one that does any work.
class StreamTestTransaction : public KorOrbTransaction {
 public:
  HRESULT Begin() override { return S_OK; }
  HRESULT Commit() override { return S_OK; }
  HRESULT Abort() override { return S_OK; }
  int IsActive() const override { return 1; }
};

// ---- CopyILBtoILB_internal -------------------------------------------------------------------------

TEST(CopyILBtoILBInternal, MovesTheStreamInChunksOf300000Bytes) {
  // One source size with the result and the transfers it must cause; the same chunk list is
  // expected of the reads and of the writes.
  struct Case {
    std::size_t size;
    HRESULT expected;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> chunks;
  };
  const std::vector<Case> cases = {
      {0, S_FALSE, {}},
      {1, S_OK, {{0, 1}}},
      {299999, S_OK, {{0, 299999}}},
      {300000, S_OK, {{0, 300000}}},
      {300001, S_OK, {{0, 300000}, {300000, 1}}},
      {900000, S_OK, {{0, 300000}, {300000, 300000}, {600000, 300000}}},
      {650000, S_OK, {{0, 300000}, {300000, 300000}, {600000, 50000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string bytes = Bytes(c.size);
    // Both streams are handed over already open, because this inner copy neither opens nor closes
    // them; that is left to its callers.
    auto source = KorFakeILockBytes2::CreateOpened(bytes);
    auto target = KorFakeILockBytes2::CreateOpened();
    EXPECT_EQ(Sm().CopyILBtoILB_internal(source.get(), target.get()), c.expected);
    EXPECT_EQ(target->Contents(), bytes);
    EXPECT_EQ(Transfers(*source, KorFakeOp::kReadAt), c.chunks);
    EXPECT_EQ(Transfers(*target, KorFakeOp::kWriteAt), c.chunks);
    // Stat once with "no name"; nothing is opened, closed, flushed or resized.
    ASSERT_EQ(source->CountOf(KorFakeOp::kStat), 1);
    EXPECT_EQ(source->CallsOf(KorFakeOp::kStat)[0].flag, 1u);
    // The source sees one Stat plus one ReadAt per chunk, and the target one WriteAt per chunk.
    // For 650000 bytes that makes 4 calls and 3 calls.
    EXPECT_EQ(source->OpNames().size(), 1 + c.chunks.size());
    EXPECT_EQ(target->OpNames().size(), c.chunks.size());
  }
}

// A failed copy stops at once and leaves the target as it stands, without undoing earlier chunks.
// A transfer that succeeds but moves fewer bytes than asked counts as E_FAIL, while a failure code
// from a stream is returned unchanged.
TEST(CopyILBtoILBInternal, FailuresStopTheCopyAndKeepWhatWasWritten) {
  struct Case {
    const char* name;
    // Prepares the failure on fresh fakes just before the copy. In the limit lists each entry
    // applies to one call in turn, and the last argument of FailOn used here is the number of
    // calls let through first.
    std::function<void(KorFakeILockBytes2& source, KorFakeILockBytes2& target)> arrange;
    HRESULT expected;
    std::size_t bytesKept;  // leading source bytes found in the target
    int reads;
  };
  // With 650000 bytes the second chunk is where most cases break. A short read drops its 100
  // bytes, so 300000 are kept; a short write has already stored its 5 bytes, so 300005 are kept.
  // With a claimed size of 700000 the third read asks for 100000 bytes, gets 50000 and fails,
  // leaving 600000.
  const std::vector<Case> cases = {
      {"short read",
       [](auto& s, auto&) {
         s.LimitReads({300000, 100});
       },
       E_FAIL, 300000, 2},
      {"short write",
       [](auto&, auto& t) {
         t.LimitWrites({300000, 5});
       },
       E_FAIL, 300005, 2},
      {"read failure", [](auto& s, auto&) { s.FailOn(KorFakeOp::kReadAt, kStreamFailure, 1); },
       kStreamFailure, 300000, 2},
      {"write failure", [](auto&, auto& t) { t.FailOn(KorFakeOp::kWriteAt, kStreamFailure, 1); },
       kStreamFailure, 300000, 2},
      {"stat failure", [](auto& s, auto&) { s.FailOn(KorFakeOp::kStat, kStreamFailure); }, kStreamFailure, 0,
       0},
      {"stream shorter than its size", [](auto& s, auto&) { s.SetStatSize(700000); }, E_FAIL, 600000, 3},
  };
  const std::string bytes = Bytes(650000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = KorFakeILockBytes2::CreateOpened(bytes);
    auto target = KorFakeILockBytes2::CreateOpened();
    c.arrange(*source, *target);
    EXPECT_EQ(Sm().CopyILBtoILB_internal(source.get(), target.get()), c.expected);
    EXPECT_EQ(target->Contents(), bytes.substr(0, c.bytesKept));
    EXPECT_EQ(source->CountOf(KorFakeOp::kReadAt), c.reads);
  }
}

// Null streams are a broken precondition that ends the process, not an error code. The second
// argument is matched as a pattern against the death message, so the asserted expressions in the
// manager are part of what is tested, including their spacing: one has blanks around the operator
// and the other has none.
TEST(CopyILBtoILBInternalDeathTest, NullStreamsBreakTheContract) {
  auto stream = KorFakeILockBytes2::Create("x");
  EXPECT_DEATH(Sm().CopyILBtoILB_internal(nullptr, stream.get()), "SourceStream && TargetStream");
  EXPECT_DEATH(Sm().CopyILBtoILB_internal(stream.get(), nullptr), "SourceStream && TargetStream");
  EXPECT_DEATH(Sm().CopyILB2ToILB2(stream.get(), nullptr, 0), "iSourceILB2&&iTargetILB2");
  EXPECT_DEATH(Sm().CopyILB2ToILB2(nullptr, stream.get(), 0), "iSourceILB2&&iTargetILB2");
}

// ---- CopyILB2ToILB2 --------------------------------------------------------------------------------

TEST(CopyILB2ToILB2, OpensWithTheModesBuiltFromTheCallersMode) {
  struct Case {
    std::uint32_t mode;
    std::uint32_t targetMode;
    std::uint32_t targetOption;
  };
  const std::vector<Case> cases =
      {
          {0x0, 0x80008002, 0},        {0x2, 0x80008002, 2},      {0x800, 0x80008802, 0},
          {0x800000, 0x80808002, 0},   {0x800802, 0x80808802, 2}, {0x1, 0x80008002, 0},
          {0xFF0F77FD, 0x80008002, 0},  // no 0x800, 0x800000 or 0x2 among the other bits
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auto source = KorFakeILockBytes2::Create("payload");
    auto target = KorFakeILockBytes2::Create();
    KorLogCapture capture;
    EXPECT_EQ(Sm().CopyILB2ToILB2(source.get(), target.get(), c.mode), S_OK);
    EXPECT_EQ(target->Contents(), "payload");
    EXPECT_EQ(Opens(*source), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x80008000, 0}}));
    EXPECT_EQ(Opens(*target),
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{c.targetMode, c.targetOption}}));
    // The exact call lists also rule out extra steps: the target is never asked for its size, and
    // nothing is flushed or resized.
    EXPECT_EQ(source->OpNames(), (std::vector<std::string>{"Open", "Stat", "ReadAt", "Close"}));
    EXPECT_EQ(target->OpNames(), (std::vector<std::string>{"Open", "WriteAt", "Close"}));
    EXPECT_TRUE(capture.Records().empty());
  }
}

// S_FALSE from the inner copy is a success code, so it reaches the caller unchanged and nothing is
// logged. Both streams are still opened and closed, although no byte is read or written.
TEST(CopyILB2ToILB2, EmptySourceIsOpenedClosedAndAnswersSFalse) {
  auto source = KorFakeILockBytes2::Create();
  auto target = KorFakeILockBytes2::Create("old");
  KorLogCapture capture;
  EXPECT_EQ(Sm().CopyILB2ToILB2(source.get(), target.get(), 0), S_FALSE);
  EXPECT_EQ(source->OpNames(), (std::vector<std::string>{"Open", "Stat", "Close"}));
  EXPECT_EQ(target->OpNames(), (std::vector<std::string>{"Open", "Close"}));
  EXPECT_TRUE(capture.Records().empty());
}

// Each failure gives exactly one log record, and the three codes tell how far the copy got, with
// kNotRun for steps not reached. A stream is closed only if its own Open succeeded, so a refused
// target still leads to a Close of the source.
TEST(CopyILB2ToILB2, FailuresAreLoggedWithTheThreeCodes) {
  struct Case {
    const char* name;
    std::function<void(KorFakeILockBytes2& source, KorFakeILockBytes2& target)> arrange;
    HRESULT expected;
    // These can all be S_OK although the call fails: a failing Close has no code of its own in the
    // text and shows only in the returned result.
    HRESULT sourceOpen, targetOpen, copy;  // as logged
    std::vector<std::string> sourceOps, targetOps;
  };
  // Differs from kStreamFailure and E_FAIL, so the returned code can only have come from the
  // Close.
  const HRESULT closeFailure = static_cast<HRESULT>(0x80030006);
  // The last two rows show that either Close can fail this copy, the source's included.
  // CopyUrlToUrl is different: there a failing Close of the source is ignored.
  const std::vector<Case> cases = {
      {"source open",
       [](auto& s, auto&) { s.FailOn(KorFakeOp::kOpen, kStreamFailure); },
       kStreamFailure,
       kStreamFailure,
       kNotRun,
       kNotRun,
       {"Open"},
       {}},
      {"target open",
       [](auto&, auto& t) { t.FailOn(KorFakeOp::kOpen, kStreamFailure); },
       kStreamFailure,
       S_OK,
       kStreamFailure,
       kNotRun,
       {"Open", "Close"},
       {"Open"}},
      {"short read",
       [](auto& s, auto&) { s.LimitReadsTo(3); },
       E_FAIL,
       S_OK,
       S_OK,
       E_FAIL,
       {"Open", "Stat", "ReadAt", "Close"},
       {"Open", "Close"}},
      {"target close",
       [&](auto&, auto& t) { t.FailOn(KorFakeOp::kClose, closeFailure); },
       closeFailure,
       S_OK,
       S_OK,
       S_OK,
       {"Open", "Stat", "ReadAt", "Close"},
       {"Open", "WriteAt", "Close"}},
      {"source close",
       [&](auto& s, auto&) { s.FailOn(KorFakeOp::kClose, closeFailure); },
       closeFailure,
       S_OK,
       S_OK,
       S_OK,
       {"Open", "Stat", "ReadAt", "Close"},
       {"Open", "WriteAt", "Close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = KorFakeILockBytes2::Create("payload");
    auto target = KorFakeILockBytes2::Create();
    c.arrange(*source, *target);
    KorLogCapture capture;
    EXPECT_EQ(Sm().CopyILB2ToILB2(source.get(), target.get(), 0), c.expected);
    EXPECT_EQ(source->OpNames(), c.sourceOps);
    EXPECT_EQ(target->OpNames(), c.targetOps);
    const std::vector<KorLogRecord> records = capture.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].severity, 1);
    EXPECT_EQ(records[0].messageId, "ORB_001");
    EXPECT_EQ(records[0].text, "Error during execution of KorOrbUrlAndStreamSessionManager::CopyILB2ToILB2" +
                                   CodesText(c.sourceOpen, c.targetOpen, c.copy));
  }
}

// The target is closed first, with flag 0 after a good copy and flag 1 after a failed one, while
// the source is closed with 0 in every case. A target whose Open was refused gets no Close at all
// here, unlike in CopyUrlToUrl.
TEST(CopyILB2ToILB2, ClosesTheTargetBeforeTheSourceAfterTheCopy) {
  struct Case {
    const char* name;
    std::function<void(KorFakeILockBytes2& source, KorFakeILockBytes2& target)> arrange;
    std::vector<std::string> closes;
  };
  const std::vector<Case> cases = {
      {"copied", [](auto&, auto&) {}, {"target 0", "source 0"}},
      {"copy fails: the target is given up",
       [](auto& s, auto&) { s.FailOn(KorFakeOp::kReadAt, kStreamFailure); },
       {"target 1", "source 0"}},
      {"target open refused",
       [](auto&, auto& t) { t.FailOn(KorFakeOp::kOpen, kStreamFailure); },
       {"source 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = KorFakeILockBytes2::Create("payload");
    auto target = KorFakeILockBytes2::Create();
    c.arrange(*source, *target);
    KorLogCapture capture;
    Sm().CopyILB2ToILB2(source.get(), target.get(), 0);
    EXPECT_EQ(Closes(*source, *target), c.closes);
  }
}

// ---- CopyUrlToUrl ----------------------------------------------------------------------------------

class CopyUrlToUrlTest : public ::testing::Test {
 protected:
  // Also called by hand inside the tests to begin each case with fresh streams, free of armed
  // failures and earlier calls. It does not touch log_, so a test that checks the site calls has
  // to clear the log itself.
  void SetUp() override {
    source_ = streams_.Add("copy://site/src", "payload");
    target_ = streams_.Add("copy://site/dst", "old");
    site_.Configure().openConnection = streams_.OpenConnectionHook();
  }
  // URLs for which a connection was asked, in order. This is a different step from the Open of a
  // stream: a URL can be listed here while its stream was never opened.
  std::vector<std::string> Opened() const {
    std::vector<std::string> urls;
    for (const KorFakeVaultSiteCall& call : log_->CallsOf("OpenConnection"))
      urls.push_back(call.arguments[0]);
    return urls;
  }

  // Must stay declared before site_, whose initializer copies this pointer; members are
  // initialized in the order of their declaration.
  std::shared_ptr<KorFakeVaultSiteCallLog> log_ = std::make_shared<KorFakeVaultSiteCallLog>();
  KorFakeUrlStreams streams_;
  KorFakeRegisteredSite site_{
      "CopyUrlSite",
      KorFakeVaultSiteConfig().Prefix("copy://site/").Answer({IID_KorIOrbVaultAccess}).Log(log_)};
  KorArkSR<KorFakeILockBytes2> source_;
  KorArkSR<KorFakeILockBytes2> target_;
};

// With flag 0 the source is first opened with 0x80008040 and, if that is refused, once more with
// 0x80008000. Flag 1 goes straight to 0x80008000. The target gets 0x80008001 in all cases, and
// every Open carries option 0x800000.
TEST_F(CopyUrlToUrlTest, CopiesThroughConnectionsWithTheOpenModesOfTheFlag) {
  struct Case {
    const char* name;
    unsigned char flag;
    bool shareOpenFails;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sourceOpens;
  };
  const std::vector<Case> cases = {
      {"flag 0", 0, false, {{0x80008040, 0x800000}}},
      {"flag 0, share-deny-none refused", 0, true, {{0x80008040, 0x800000}, {0x80008000, 0x800000}}},
      {"flag 1", 1, false, {{0x80008000, 0x800000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Fails just one Open with none let through before it, so the second attempt with the plainer
    // mode succeeds.
    if (c.shareOpenFails) source_->FailOn(KorFakeOp::kOpen, kStreamFailure, 0, 1);
    log_->Clear();
    KorLogCapture capture;
    EXPECT_EQ(Sm().CopyUrlToUrl(Url("copy://site/src"), Url("copy://site/dst"), nullptr, c.flag), S_OK);
    EXPECT_EQ(target_->Contents(), "payload");
    EXPECT_EQ(Opened(), (std::vector<std::string>{"copy://site/src", "copy://site/dst"}));
    EXPECT_EQ(Opens(*source_), c.sourceOpens);
    EXPECT_EQ(Opens(*target_),
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x80008001, 0x800000}}));
    EXPECT_EQ(source_->CountOf(KorFakeOp::kClose), 1);
    EXPECT_EQ(target_->CountOf(KorFakeOp::kClose), 1);
    // The refused first attempt is part of the normal course: since the second one works, the copy
    // answers S_OK and leaves no record.
    EXPECT_TRUE(capture.Records().empty());
  }
}

// Once both connections exist, both streams are closed whatever happened to their Open calls. When
// the source is refused, the target was never opened and still gets a Close with flag 1. The order
// stays target first, then source.
TEST_F(CopyUrlToUrlTest, ClosesTheTargetFirstWhetherOrNotItsOpenRan) {
  struct Case {
    const char* name;
    std::function<void(KorFakeILockBytes2& source, KorFakeILockBytes2& target)> arrange;
    const char* targetClose;  // a failed copy gives the target up (KOR_CLOSE_DISCARD)
  };
  const std::vector<Case> cases = {
      {"copied", [](auto&, auto&) {}, "target 0"},
      {"source open refused", [](auto& s, auto&) { s.FailOn(KorFakeOp::kOpen, kStreamFailure); }, "target 1"},
      {"target open refused", [](auto&, auto& t) { t.FailOn(KorFakeOp::kOpen, kStreamFailure); }, "target 1"},
      {"copy fails", [](auto& s, auto&) { s.FailOn(KorFakeOp::kReadAt, kStreamFailure); }, "target 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.arrange(*source_, *target_);
    KorLogCapture capture;
    Sm().CopyUrlToUrl(Url("copy://site/src"), Url("copy://site/dst"), nullptr, 0);
    EXPECT_EQ(Closes(*source_, *target_), (std::vector<std::string>{c.targetClose, "source 0"}));
    // The streams are closed after the copy, never before a read or write of it.
    const std::uint64_t firstClose = target_->CallsOf(KorFakeOp::kClose)[0].sequence;
    // Any ReadAt, Stat or Open of the source with a later number than the target's first Close
    // would mean that the copy was still running when the target was closed.
    for (const KorFakeStreamCall& call : source_->Calls()) {
      if (call.op != KorFakeOp::kClose) {
        EXPECT_LT(call.sequence, firstClose) << call.name;
      }
    }
  }
}

// The second logged argument of OpenConnection tells whether a transaction was passed. Both
// entries must show it, so the source is read under the same transaction as the target is written.
TEST_F(CopyUrlToUrlTest, BothConnectionsAreOpenedWithTheTransaction) {
  StreamTestTransaction transaction;
  log_->Clear();
  EXPECT_EQ(Sm().CopyUrlToUrl(Url("copy://site/src"), Url("copy://site/dst"), &transaction, 1), S_OK);
  std::vector<std::string> transactions;
  for (const KorFakeVaultSiteCall& call : log_->CallsOf("OpenConnection"))
    transactions.push_back(call.arguments[1]);
  EXPECT_EQ(transactions, (std::vector<std::string>{"transaction", "transaction"}));
}

// The target's Close is where a whole-file replacement or an object store publishes the copy: its
// failure is the copy's failure. The source's Close changes nothing.
TEST_F(CopyUrlToUrlTest, OnlyTheTargetsCloseFailureFailsTheCopy) {
  // First half: the source refuses its Close, yet the copy answers S_OK, logs nothing and the
  // target holds the payload.
  source_->FailOn(KorFakeOp::kClose, kStreamFailure);
  {
    KorLogCapture capture;
    EXPECT_EQ(Sm().CopyUrlToUrl(Url("copy://site/src"), Url("copy://site/dst"), nullptr, 1), S_OK);
    EXPECT_TRUE(capture.Records().empty());
  }
  EXPECT_EQ(target_->Contents(), "payload");
  // Replaces both streams, which removes the failure armed on the source and starts the Close
  // counts at zero for the second half.
  SetUp();
  target_->FailOn(KorFakeOp::kClose, kStreamFailure);
  KorLogCapture capture;
  EXPECT_EQ(Sm().CopyUrlToUrl(Url("copy://site/src"), Url("copy://site/dst"), nullptr, 1), kStreamFailure);
  EXPECT_EQ(source_->CountOf(KorFakeOp::kClose), 1);
  EXPECT_EQ(target_->CountOf(KorFakeOp::kClose), 1);
  EXPECT_EQ(capture.Records().size(), 1u);
}

// Copying a URL onto itself is answered before any connection is asked for. Opening the target for
// writing while it is also the source is thereby avoided.
TEST_F(CopyUrlToUrlTest, SameUrlAnswersSOkWithoutOpeningAnything) {
  log_->Clear();
  EXPECT_EQ(Sm().CopyUrlToUrl(Url("copy://site/src"), Url("copy://site/src"), nullptr, 0), S_OK);
  EXPECT_TRUE(Opened().empty());
  EXPECT_TRUE(source_->Calls().empty());
}

// Shows the order of the steps: both connections are obtained first, then the source is opened,
// then the target, then the bytes are copied. Even when the source refuses its Open, both URLs
// have therefore been asked for.
TEST_F(CopyUrlToUrlTest, FailuresAreLoggedWithTheCodesOfTheStepsThatRan) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    std::function<void(KorFakeILockBytes2& source, KorFakeILockBytes2& target)> arrange;
    HRESULT expected;
    HRESULT sourceOpen, targetOpen, copy;
    // A Close follows from having the connection, not from a successful Open. Without a target
    // connection the source is closed once although it was never opened; without a source
    // connection neither stream is touched.
    int sourceCloses, targetCloses;
    std::vector<std::string> opened;
  };
  // In the last three rows no stream is opened, so all three codes stay at kNotRun and the result
  // is E_FAIL. The URL without a site does not appear among the opened ones because no site exists
  // to log the request.
  const std::vector<Case> cases = {
      {"target open refused",
       "copy://site/src",
       "copy://site/dst",
       [](auto&, auto& t) { t.FailOn(KorFakeOp::kOpen, kStreamFailure); },
       kStreamFailure,
       S_OK,
       kStreamFailure,
       kNotRun,
       1,
       1,
       {"copy://site/src", "copy://site/dst"}},
      {"source open refused twice",
       "copy://site/src",
       "copy://site/dst",
       [](auto& s, auto&) { s.FailOn(KorFakeOp::kOpen, kStreamFailure); },
       kStreamFailure,
       kStreamFailure,
       kNotRun,
       kNotRun,
       1,
       1,
       {"copy://site/src", "copy://site/dst"}},
      {"short read",
       "copy://site/src",
       "copy://site/dst",
       [](auto& s, auto&) { s.LimitReadsTo(2); },
       E_FAIL,
       S_OK,
       S_OK,
       E_FAIL,
       1,
       1,
       {"copy://site/src", "copy://site/dst"}},
      {"no source connection",
       "copy://site/missing",
       "copy://site/dst",
       [](auto&, auto&) {},
       E_FAIL,
       kNotRun,
       kNotRun,
       kNotRun,
       0,
       0,
       {"copy://site/missing"}},
      {"no target connection",
       "copy://site/src",
       "copy://site/missing",
       [](auto&, auto&) {},
       E_FAIL,
       kNotRun,
       kNotRun,
       kNotRun,
       1,
       0,
       {"copy://site/src", "copy://site/missing"}},
      {"no site for the target",
       "copy://site/src",
       "nosite://x/y",
       [](auto&, auto&) {},
       E_FAIL,
       kNotRun,
       kNotRun,
       kNotRun,
       1,
       0,
       {"copy://site/src"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.arrange(*source_, *target_);
    log_->Clear();
    KorLogCapture capture;
    EXPECT_EQ(Sm().CopyUrlToUrl(Url(c.from), Url(c.to), nullptr, 1), c.expected);
    EXPECT_EQ(Opened(), c.opened);
    EXPECT_EQ(source_->CountOf(KorFakeOp::kClose), c.sourceCloses);
    EXPECT_EQ(target_->CountOf(KorFakeOp::kClose), c.targetCloses);
    const std::vector<std::string> texts = capture.ErrorTexts("ORB_001");
    // One record per failed copy: a failure deep in the inner copy must not be reported a second
    // time on the way up.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], std::string("Error during copy from ") + c.from + " to " + c.to +
                            CodesText(c.sourceOpen, c.targetOpen, c.copy));
    EXPECT_EQ(capture.Records()[0].severity, 1);
  }
}

// URLs are cut down before they are logged: the user part and the query are gone, also for the
// address nested inside another URL. The tests without such parts expect the URL as given, so only
// these pieces may be removed.
TEST_F(CopyUrlToUrlTest, AccessKeysOfRemoteAddressesStayOutOfTheLog) {
  KorLogCapture capture;
  EXPECT_EQ(Sm().CopyUrlToUrl(Url("pavo:///https://u:pw@h/o/1?key=SECRET"), Url("https://abc1/t?t=SECRET"),
                              nullptr, 1),
            E_FAIL);
  EXPECT_EQ(capture.ErrorTexts("ORB_001"),
            (std::vector<std::string>{"Error during copy from pavo:///https://h/o/1 to https://abc1/t"
                                      " | Source open RC = -2147483638 | Target open RC = -2147483638"
                                      " | CopyILBtoILB_internal RC = -2147483638"}));
}

// Spells out the whole text instead of using CodesText, so an error shared by the helper and the
// manager would still be noticed. The code 0x80030020 appears as -2147287008.
TEST_F(CopyUrlToUrlTest, RefusedTargetShowsTheNotRunMarkerForTheCopy) {
  target_->FailOn(KorFakeOp::kOpen, static_cast<HRESULT>(0x80030020));
  KorLogCapture capture;
  EXPECT_EQ(Sm().CopyUrlToUrl(Url("copy://site/src"), Url("copy://site/dst"), nullptr, 0),
            static_cast<HRESULT>(0x80030020));
  EXPECT_EQ(capture.ErrorTexts("ORB_001"),
            (std::vector<std::string>{
                "Error during copy from copy://site/src to copy://site/dst | Source open RC = 0 "
                "| Target open RC = -2147287008 | CopyILBtoILB_internal RC = -2147483638"}));
}

// The site answers with a connection that knows its URL but holds a null stream. The copy has to
// check for the stream itself and report E_FAIL instead of using the pointer.
TEST_F(CopyUrlToUrlTest, ConnectionWithoutStreamIsAFailure) {
  site_.Configure().openConnection = [](const KorOrbUrl& url, KorOrbURLConnection& connection,
                                        KorOrbTransaction*) { return connection.InitWith(url, nullptr); };
  KorLogCapture capture;
  EXPECT_EQ(Sm().CopyUrlToUrl(Url("copy://site/src"), Url("copy://site/dst"), nullptr, 1), E_FAIL);
  EXPECT_EQ(capture.ErrorTexts("ORB_001").size(), 1u);
}

// ---- sizes -----------------------------------------------------------------------------------------

// A GetSizeOfStreams hook adding one size of `kilobytes` per URL of the list.
std::function<HRESULT(KorListPtrKorOrbUrl&, KorOrbStreamSizes&)> SizeEach(unsigned int kilobytes,
                                                                          HRESULT answer = S_OK) {
  // The URL list counts from 1, hence the loop from 1 up to and including Size(). The sizes are
  // added even when `answer` is a failure, which lets a test check that a failing site's sizes are
  // not taken over.
  return [kilobytes, answer](KorListPtrKorOrbUrl& urls, KorOrbStreamSizes& sizes) {
    for (int i = 1; i <= urls.Size(); ++i) sizes.PutStreamSize(new KorOrbStreamSize(*urls[i], kilobytes));
    return answer;
  };
}

// Shared setup for the size and digest tests. All sites of a test write to one log, so calls to
// different sites can be checked for their order as well as their content.
class StreamSizesTest : public ::testing::Test {
 protected:
  // The prefix decides which URLs belong to the site, while the name is what GetSizeOfStreams
  // groups by. The two are separate so that a test can give two sites the same name.
  KorFakeVaultSiteConfig Site(const char* prefix, const char* name) {
    return KorFakeVaultSiteConfig().Prefix(prefix).Named(name).Answer({IID_KorIOrbVaultAccess}).Log(log_);
  }
  // One entry per call, holding all URLs of that call joined by blanks. Two URLs in one entry thus
  // mean one shared request, and two entries mean two requests.
  std::vector<std::string> SizeCalls(const std::string& className) const {
    std::vector<std::string> lists;
    for (const KorFakeVaultSiteCall& call : log_->CallsOf("GetSizeOfStreams", className)) {
      lists.push_back(call.arguments[0]);
    }
    return lists;
  }
  std::shared_ptr<KorFakeVaultSiteCallLog> log_ = std::make_shared<KorFakeVaultSiteCallLog>();
};

// Grouping goes by name, not by site instance. The four URLs form NameB with one URL and NameA
// with three, so two calls are made. The instance met first for NameA also measures the URL of its
// twin, which is never asked.
TEST_F(StreamSizesTest, OneCallPerComponentNameInOrderOfFirstAppearance) {
  KorFakeRegisteredSite a("SizeSiteA", Site("sizea://site/", "NameA"));
  KorFakeRegisteredSite b("SizeSiteB", Site("sizeb://site/", "NameB"));
  KorFakeRegisteredSite twin("SizeSiteTwin", Site("sizec://site/", "NameA"));  // another instance, same name
  for (auto* site : {&a, &b, &twin}) site->Configure().getSizeOfStreams = SizeEach(1);
  const KorArkArray<KorOrbUrl> urls{Url("sizeb://site/1"), Url("sizea://site/1"), Url("sizec://site/1"),
                                    Url("sizea://site/2")};
  KorOrbStreamSizes sizes;
  EXPECT_EQ(Sm().GetSizeOfStreams(urls, sizes, nullptr), S_OK);
  EXPECT_EQ(sizes.Size(), 4u);
  EXPECT_EQ(SizeCalls("SizeSiteB"), (std::vector<std::string>{"sizeb://site/1"}));
  EXPECT_EQ(SizeCalls("SizeSiteA"),
            (std::vector<std::string>{"sizea://site/1 sizec://site/1 sizea://site/2"}));
  EXPECT_TRUE(SizeCalls("SizeSiteTwin").empty());
  const std::vector<std::string> order = log_->Operations();
  EXPECT_EQ(std::count(order.begin(), order.end(), "GetSizeOfStreams"), 2);
  std::vector<std::string> calledClasses;
  for (const KorFakeVaultSiteCall& call : log_->CallsOf("GetSizeOfStreams"))
    calledClasses.push_back(call.className);
  EXPECT_EQ(calledClasses, (std::vector<std::string>{"SizeSiteB", "SizeSiteA"}));
}

// A URL without a site ends the gathering: in the first row URLs 1 and 2 are measured and 4 and 5
// are not, although their site is known. A site lacking vault access is merely passed over, and
// the next one is still asked. Both answer E_FAIL with the sizes gathered so far.
TEST_F(StreamSizesTest, PartialMeasuresAnswerEFailAndKeepWhatWasGathered) {
  KorFakeRegisteredSite a("SizePartA", Site("sizepa://site/", "PartA"));
  KorFakeRegisteredSite failing("SizePartFail", Site("sizepf://site/", "PartFail"));
  KorFakeRegisteredSite bare("SizePartBare", Site("sizepb://site/", "PartBare"));
  a.Configure().getSizeOfStreams = SizeEach(2);
  // This hook adds its size and then fails. The expected count of 1 in its row is the size from
  // the other site alone, so a failing site's results are dropped.
  failing.Configure().getSizeOfStreams = SizeEach(2, kStreamFailure);
  // Still registered for its prefix but offering no interface, which makes it a different case
  // from a URL that no site claims.
  bare.SetInterfaces({});
  struct Case {
    const char* name;
    KorArkArray<KorOrbUrl> urls;
    unsigned int measured;
    std::vector<std::string> callsOfA;
  };
  const std::vector<Case> cases = {
      {"third of five without site",
       {Url("sizepa://site/1"), Url("sizepa://site/2"), Url("nosite://x/3"), Url("sizepa://site/4"),
        Url("sizepa://site/5")},
       2,
       {"sizepa://site/1 sizepa://site/2"}},
      {"first without site", {Url("nosite://x/1"), Url("sizepa://site/2")}, 0, {}},
      {"failing site", {Url("sizepa://site/1"), Url("sizepf://site/2")}, 1, {"sizepa://site/1"}},
      {"site without vault access", {Url("sizepb://site/1"), Url("sizepa://site/2")}, 1, {"sizepa://site/2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_->Clear();
    KorOrbStreamSizes sizes;
    EXPECT_EQ(Sm().GetSizeOfStreams(c.urls, sizes, nullptr), E_FAIL);
    EXPECT_EQ(sizes.Size(), c.measured);
    EXPECT_EQ(SizeCalls("SizePartA"), c.callsOfA);
  }
}

// An empty URL list and a result list that already holds entries are both refused before any site
// is called. The entry put in beforehand must survive the refusal.
TEST_F(StreamSizesTest, InvalidArguments) {
  KorFakeRegisteredSite a("SizeArgs", Site("sizeargs://site/", "Args"));
  log_->Clear();
  KorOrbStreamSizes sizes;
  EXPECT_EQ(Sm().GetSizeOfStreams(KorArkArray<KorOrbUrl>(), sizes, nullptr), E_INVALIDARG);
  sizes.PutStreamSize(new KorOrbStreamSize(Url("sizeargs://site/0"), 1));
  EXPECT_EQ(Sm().GetSizeOfStreams(KorArkArray<KorOrbUrl>{Url("sizeargs://site/1")}, sizes, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(sizes.Size(), 1u);
  EXPECT_TRUE(log_->Calls().empty());
}

// The archive query accepts exactly one size from a site that succeeds. No size, two sizes or a
// failing site all become E_FAIL; the site's own code is not passed on, unlike the stream codes in
// the copy tests.
TEST_F(StreamSizesTest, ArchiveStreamSize) {
  KorFakeRegisteredSite archive("SizeArchive", Site("AW:///", "ArchiveSite"));
  struct Case {
    const char* name;
    std::vector<IID> interfaces;
    int records;     // sizes the site adds
    HRESULT answer;  // the site's result
    HRESULT expected;
    bool notImplementedLogged;
  };
  const std::vector<Case> cases = {
      {"one size", {IID_KorIOrbArchiveFileAccess}, 1, S_OK, S_OK, false},
      {"two sizes", {IID_KorIOrbArchiveFileAccess}, 2, S_OK, E_FAIL, false},
      {"no size", {IID_KorIOrbArchiveFileAccess}, 0, S_OK, E_FAIL, false},
      {"failing site's size is not taken", {IID_KorIOrbArchiveFileAccess}, 1, kStreamFailure, E_FAIL, false},
      {"no archive access", {}, 1, S_OK, E_FAIL, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    archive.SetInterfaces(c.interfaces);
    archive.Configure().getSizeOfAWStream = [&c](const KorOrbUrl& url, KorOrbStreamSizes& sizes) {
      for (int i = 0; i < c.records; ++i) {
        // The first size belongs to the URL that was asked for, and further ones to other URLs, so
        // the two-size case is not just a duplicate of one entry.
        sizes.PutStreamSize(new KorOrbStreamSize(i == 0 ? url : Url("AW://other/" + std::to_string(i)), 1));
      }
      return c.answer;
    };
    KorLogCapture capture;
    KorOrbStreamSizes sizes;
    EXPECT_EQ(Sm().GetSizeOfAWStream(Url("AW://vault/entry"), sizes), c.expected);
    std::vector<std::string> expectedLog;
    // Only a missing archive interface is logged, with the component name of the site in the text
    // and at severity 0 instead of the 1 used for failed copies.
    if (c.notImplementedLogged) expectedLog.push_back("GetSingleSteam Not impl for ArchiveSite");
    EXPECT_EQ(capture.ErrorTexts("WKN3_GetSingleSteamImpl"), expectedLog);
    if (c.notImplementedLogged) {
      EXPECT_EQ(capture.Records()[0].severity, 0);
    }
  }
  // Arguments refused before any site is asked.
  archive.SetInterfaces({IID_KorIOrbArchiveFileAccess});
  KorOrbStreamSizes sizes;
  log_->Clear();
  // Refused in turn are an empty URL, a scheme in lower case and a longer scheme that merely
  // begins with the same letters. The scheme must therefore match exactly, including its case.
  EXPECT_EQ(Sm().GetSizeOfAWStream(KorOrbUrl(), sizes), E_INVALIDARG);
  EXPECT_EQ(Sm().GetSizeOfAWStream(Url("aw://vault/entry"), sizes), E_INVALIDARG);
  EXPECT_EQ(Sm().GetSizeOfAWStream(Url("AWX://vault/entry"), sizes), E_INVALIDARG);
  // As with GetSizeOfStreams, a result list that is not empty is refused even though the URL
  // itself is valid.
  sizes.PutStreamSize(new KorOrbStreamSize(Url("AW://vault/x"), 1));
  EXPECT_EQ(Sm().GetSizeOfAWStream(Url("AW://vault/entry"), sizes), E_INVALIDARG);
  EXPECT_TRUE(log_->CallsOf("GetSizeOfAWStream").empty());
}

// The site answers S_FALSE rather than S_OK on purpose: getting the same value back shows that the
// manager passes the site's result through unchanged along with the digest.
TEST_F(StreamSizesTest, DigestComesFromTheSite) {
  KorFakeRegisteredSite site("DigestSite", Site("digest://site/", "Digest"));
  const unsigned char bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  site.Configure().getStreamMD5 = [&](const KorOrbUrl&, KorMD5& digest) {
    digest = KorMD5(bytes, 16);
    return S_FALSE;
  };
  KorMD5 digest;
  EXPECT_EQ(Sm().GetStreamMD5(Url("digest://site/doc"), digest), S_FALSE);
  EXPECT_TRUE(digest.IsEqual(KorMD5(bytes, 16)));
}

// ---- Orb::GetSizeOfConnection ----------------------------------------------------------------------

TEST(GetSizeOfConnection, OpensMeasuresAndCloses) {
  struct Case {
    const char* name;
    // kPurge serves as "no failure" because this measurement never purges a stream.
    KorFakeOp failing;  // kPurge: none
    HRESULT expected;
    std::vector<std::string> operations;
  };
  const std::vector<Case> cases = {
      {"measured", KorFakeOp::kPurge, S_OK, {"Open", "Stat", "Close"}},
      {"open refused", KorFakeOp::kOpen, kStreamFailure, {"Open"}},
      {"stat fails", KorFakeOp::kStat, kStreamFailure, {"Open", "Stat", "Close"}},
      {"close fails", KorFakeOp::kClose, S_OK, {"Open", "Stat", "Close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = KorFakeILockBytes2::Create(Bytes(1234));
    if (c.failing != KorFakeOp::kPurge) stream->FailOn(c.failing, kStreamFailure);
    KorOrbURLConnection connection;
    connection.InitWith(Url("conn://site/doc"), stream.get());
    // Starts at a value no stream can have, so a size that was never filled in cannot pass for a
    // measured one.
    std::int64_t size = -1;
    EXPECT_EQ(Orb::GetSizeOfConnection(connection, 0x5, size), c.expected);
    if (SUCCEEDED(c.expected)) {
      EXPECT_EQ(size, 1234);
    }
    EXPECT_EQ(stream->OpNames(), c.operations);
    // The caller's mode 0x5 reaches the stream unchanged with option 0, in contrast to the copy
    // methods, which build modes of their own.
    EXPECT_EQ(Opens(*stream), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x5, 0}}));
  }
  // A connection that was never initialized has no stream to open and must answer E_FAIL.
  KorOrbURLConnection empty;
  std::int64_t size = -1;
  EXPECT_EQ(Orb::GetSizeOfConnection(empty, 0, size), E_FAIL);
}

}  // namespace
