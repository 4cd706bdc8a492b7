/*
 * Drives the buffering wrapper over a fake stream and checks which calls reach that stream, and
 * when. The wrapper keeps one window of consecutive bytes: small writes gather in it until it is
 * full, flushed or closed, and small reads are served from it after one larger read. Requests the
 * window cannot serve go directly to the stream. Further tests cover wrapping and unwrapping
 * through the services, checks that stop the process and trace texts, and a randomized run
 * compares the wrapper with a plain memory stream after each step.
 */
#include "OrbUtils/KorOrbBufferedILockBytes2.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "OrbUtils/KorILockBytes2Services.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorMemoryILockBytes2.h"
#include "platform/sysbase0/KorFatal.h"
#include "tests/support/KorChildProcess.h"
#include "tests/support/KorFakeILockBytes2.h"
#include "tests/support/KorLogCapture.h"

namespace {

using Transfer = std::pair<std::uint64_t, std::uint32_t>;  // offset, count

// The text repeats every 26 characters. Since 4096 leaves a remainder of 14 when divided by 26,
// bytes misplaced by one whole window do not match. Seed 1 starts at 'n' and seed 2 at 'a'.
std::string Pattern(std::size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + seed * 13) % 26);
  return s;
}

class BufferedTest : public ::testing::Test {
 protected:
  // Builds a new stream and wrapper, so a test can call it once per table row and start with an
  // empty call list. Adopt takes over the reference that the new object is born with.
  void Make(std::string_view initial, std::int64_t capacity) {
    fake_ = KorFakeILockBytes2::CreateOpened(initial);
    buffered_ = KorArkSR<KorOrbBufferedILockBytes2>::Adopt(
        new KorOrbBufferedILockBytes2(fake_->AsLockBytes(), capacity));
  }
  // Gives the counts asked of the stream, not the counts it moved: a request for 10 bytes from a
  // 5-byte stream is listed as 10.
  std::vector<Transfer> Reached(KorFakeOp op) const {
    std::vector<Transfer> out;
    for (const KorFakeStreamCall& c : fake_->CallsOf(op)) out.emplace_back(c.offset, c.count);
    return out;
  }
  HRESULT Write(std::uint64_t offset, const std::string& bytes, std::uint32_t* written = nullptr) {
    std::uint32_t w = 0;
    HRESULT hr = buffered_->WriteAt(offset, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &w);
    if (written) *written = w;
    return hr;
  }
  // Returns only the bytes reported as read, so a short read gives a shorter string and a failed
  // one an empty string. Pass hr to tell a failure from the end of the stream.
  std::string Read(std::uint64_t offset, std::uint32_t count, HRESULT* hr = nullptr) {
    std::string out(count, '\0');
    std::uint32_t got = 0;
    HRESULT h = buffered_->ReadAt(offset, out.data(), count, &got);
    if (hr) *hr = h;
    out.resize(SUCCEEDED(h) ? got : 0);
    return out;
  }
  std::uint64_t StatSize() {
    STATSTG st{};
    // Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(buffered_->Stat(&st, STATFLAG_NONAME), S_OK);
    return st.cbSize;
  }

  KorArkSR<KorFakeILockBytes2> fake_;
  KorArkSR<KorOrbBufferedILockBytes2> buffered_;
};

TEST_F(BufferedTest, SmallSequentialWritesReachTheStreamAsWholeWindows) {
  struct Case {
    const char* name;
    bool byClose;
  } cases[] = {{"ended by Close", true}, {"ended by Flush", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make("", 4096);
    std::string all = Pattern(10000);
    for (int i = 0; i < 100; ++i) {
      std::uint32_t written = 0;
      ASSERT_EQ(Write(i * 100, all.substr(i * 100, 100), &written), S_OK);
      EXPECT_EQ(written, 100u);
    }
    // The write at 4000 puts 96 bytes in the window, which is then full and goes out, and its last
    // 4 bytes start the next window at 4096. After 10000 bytes two windows are out and 1808 bytes
    // still wait.
    EXPECT_EQ(Reached(KorFakeOp::kWriteAt), (std::vector<Transfer>{{0, 4096}, {4096, 4096}}));
    EXPECT_EQ(c.byClose ? buffered_->Close(0) : buffered_->Flush(), S_OK);
    EXPECT_EQ(Reached(KorFakeOp::kWriteAt), (std::vector<Transfer>{{0, 4096}, {4096, 4096}, {8192, 1808}}));
    EXPECT_EQ(fake_->Contents(), all);
    EXPECT_EQ(fake_->CountOf(c.byClose ? KorFakeOp::kClose : KorFakeOp::kFlush), 1);
  }
}

// A first write opens a window only at offset 0 and with fewer bytes than the capacity. Each row
// breaks one of these conditions, so the stream gets the request unchanged and no window is
// created.
TEST_F(BufferedTest, FirstWritesThatDoNotFitGoStraightThrough) {
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::uint32_t count;
  } cases[] = {{"at offset 10", 10, 100}, {"exactly the capacity", 0, 4096}, {"above the capacity", 0, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make("", 4096);
    std::uint32_t written = 0;
    EXPECT_EQ(Write(c.offset, Pattern(c.count), &written), S_OK);
    EXPECT_EQ(written, c.count);
    EXPECT_EQ(Reached(KorFakeOp::kWriteAt), (std::vector<Transfer>{{c.offset, c.count}}));
    EXPECT_FALSE(buffered_->HasBuffer());
  }
}

// The size is the larger of the stream's own size and the window's end: 100 against an empty
// stream, but 1000 when the 100 bytes lie inside a longer one.
TEST_F(BufferedTest, StatCountsUnflushedBytes) {
  Make("", 4096);
  ASSERT_EQ(Write(0, Pattern(100)), S_OK);
  EXPECT_EQ(StatSize(), 100u);
  EXPECT_TRUE(Reached(KorFakeOp::kWriteAt).empty());
  // A window inside a longer stream does not change the size.
  Make(Pattern(1000), 4096);
  ASSERT_EQ(Write(0, Pattern(100, 2)), S_OK);
  EXPECT_EQ(StatSize(), 1000u);
}

TEST_F(BufferedTest, FirstSmallReadLoadsTheWholeShortStream) {
  std::string data = Pattern(50);
  Make(data, 4096);
  EXPECT_EQ(Read(0, 10), data.substr(0, 10));
  // The window shrinks to the 50 bytes the stream has instead of the 4096 allowed, and the single
  // 50-byte read then serves both requests.
  EXPECT_EQ(buffered_->BufferCapacity(), 50);
  EXPECT_EQ(buffered_->BufferFill(), 50u);
  EXPECT_EQ(Read(10, 40), data.substr(10, 40));
  EXPECT_EQ(Reached(KorFakeOp::kReadAt), (std::vector<Transfer>{{0, 50}}));
}

// A first read loads a window only from offset 0, for fewer bytes than the capacity, and when the
// stream holds more than was asked. Each row fails one of these and the request passes through as
// it came.
TEST_F(BufferedTest, FirstReadsThatDoNotFitGoStraightThrough) {
  struct Case {
    const char* name;
    std::size_t streamSize;
    std::uint64_t offset;
    std::uint32_t count;
  } cases[] = {{"stream as long as the request", 10, 0, 10},
               {"stream shorter than the request", 5, 0, 10},
               {"non-zero offset", 100, 20, 10},
               {"request of the capacity", 10000, 0, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = Pattern(c.streamSize);
    Make(data, 4096);
    EXPECT_EQ(Read(c.offset, c.count), data.substr(std::min<std::size_t>(c.offset, data.size()), c.count));
    EXPECT_EQ(Reached(KorFakeOp::kReadAt), (std::vector<Transfer>{{c.offset, c.count}}));
    EXPECT_FALSE(buffered_->HasBuffer());
  }
}

TEST_F(BufferedTest, WriteBeyondTheWindowEndGoesStraightAndLeavesTheWindow) {
  Make("", 4096);
  std::string head = Pattern(100), tail = Pattern(50, 3);
  ASSERT_EQ(Write(0, head), S_OK);
  std::uint32_t written = 0;
  // The window ends at 100, so a write at 200 would leave a gap inside it. It goes directly to the
  // stream, ahead of the older bytes still waiting, and Close later fills in 0 to 99 without
  // touching the tail.
  ASSERT_EQ(Write(200, tail, &written), S_OK);
  EXPECT_EQ(written, 50u);
  EXPECT_EQ(Reached(KorFakeOp::kWriteAt), (std::vector<Transfer>{{200, 50}}));
  EXPECT_EQ(buffered_->BufferOffset(), 0u);
  EXPECT_EQ(buffered_->BufferFill(), 100u);
  ASSERT_EQ(buffered_->Close(0), S_OK);
  EXPECT_EQ(fake_->Contents(), head + std::string(100, '\0') + tail);
}

TEST_F(BufferedTest, ReadsAroundAMovedWindowAreServedDirectlyAndFromTheWindow) {
  Make("", 4096);
  std::string all = Pattern(5000);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(Write(i * 100, all.substr(i * 100, 100)), S_OK);
  ASSERT_EQ(buffered_->BufferOffset(), 4096u);  // the first window went to the stream
  fake_->ClearCalls();
  // The stream holds 0 to 4095 and the window 4096 to 4999. This read is split: 96 bytes come from
  // the stream and the other 104 from the window, so only the first part shows up as a call.
  EXPECT_EQ(Read(4000, 200), all.substr(4000, 200));
  EXPECT_EQ(Reached(KorFakeOp::kReadAt), (std::vector<Transfer>{{4000, 96}}));
  // Past the dirty window's end the rest comes directly from the stream (which has nothing there yet).
  EXPECT_EQ(Read(4900, 300), all.substr(4900, 100));
  // The stream itself has 4096 bytes; the 904 in the window make up the rest.
  EXPECT_EQ(StatSize(), 5000u);
}

TEST_F(BufferedTest, CleanWindowFollowsSequentialReads) {
  std::string data = Pattern(1000);
  Make(data, 64);
  EXPECT_EQ(Read(0, 10), data.substr(0, 10));
  EXPECT_EQ(Read(64, 10), data.substr(64, 10));  // at the window's end: the window moves there
  EXPECT_EQ(Reached(KorFakeOp::kReadAt), (std::vector<Transfer>{{0, 64}, {64, 64}}));
  fake_->ClearCalls();
  // Larger than the window: read directly, and the window is read ahead just after it.
  EXPECT_EQ(Read(100, 100), data.substr(100, 100));
  EXPECT_EQ(Reached(KorFakeOp::kReadAt), (std::vector<Transfer>{{128, 72}, {200, 64}}));
  fake_->ClearCalls();
  EXPECT_EQ(Read(210, 20), data.substr(210, 20));  // served from the read-ahead
  EXPECT_EQ(Read(150, 10), data.substr(150, 10));  // before the window: directly
  // Only the read at 150 reaches the stream. Reading before the window does not move it there,
  // otherwise a 64-byte load would be listed too.
  EXPECT_EQ(Reached(KorFakeOp::kReadAt), (std::vector<Transfer>{{150, 10}}));
}

TEST_F(BufferedTest, ReadPastTheEndLeavesNoWindowBeyondTheEnd) {
  std::string data = Pattern(1000);
  Make(data, 64);
  EXPECT_EQ(Read(0, 10), data.substr(0, 10));   // a window at 0
  EXPECT_EQ(Read(990, 100), data.substr(990));  // direct, the window follows at the end
  EXPECT_EQ(Read(1010, 100), "");               // nothing there
  // The check is an upper bound: it leaves open where the window stands, as long as it does not
  // start beyond the 1000 bytes that exist.
  EXPECT_LE(buffered_->BufferOffset(), 1000u);
  EXPECT_EQ(Read(900, 200), data.substr(900));  // across the end: no stop, the bytes that exist
}

// Cutting to 60 shortens the window, so Close writes 60 bytes and not the old 100, which would
// make the stream grow again. Size 0 drops the window altogether, and 300 leaves it whole.
TEST_F(BufferedTest, SetSizeDropsOrCutsTheWindow) {
  struct Case {
    const char* name;
    std::uint64_t size;
    std::vector<Transfer> closeWrites;
    std::size_t kept;
  } cases[] = {{"to 0", 0, {}, 0}, {"to 60", 60, {{0, 60}}, 60}, {"beyond the window", 300, {{0, 100}}, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make("", 4096);
    std::string data = Pattern(100);
    ASSERT_EQ(Write(0, data), S_OK);
    ASSERT_EQ(buffered_->SetSize(c.size), S_OK);
    EXPECT_EQ(buffered_->HasBuffer(), c.size != 0);
    EXPECT_EQ(StatSize(), c.size);
    ASSERT_EQ(buffered_->Close(0), S_OK);
    EXPECT_EQ(Reached(KorFakeOp::kWriteAt), c.closeWrites);
    // Bytes beyond the kept ones read as zero: for size 300 that is 100 bytes of data and 200
    // zeros.
    std::string expected = data.substr(0, c.kept) + std::string(c.size > c.kept ? c.size - c.kept : 0, '\0');
    EXPECT_EQ(fake_->Contents(), expected);
  }
}

TEST_F(BufferedTest, CloseAlwaysDropsTheWindowAndReportsAFailedFlush) {
  Make("", 4096);
  ASSERT_EQ(Write(0, Pattern(100)), S_OK);
  fake_->FailOn(KorFakeOp::kWriteAt, STG_E_MEDIUMFULL);
  EXPECT_EQ(buffered_->Close(0), STG_E_MEDIUMFULL);
  EXPECT_EQ(fake_->CountOf(KorFakeOp::kClose), 1);  // closed whatever the flush gave
  EXPECT_FALSE(buffered_->HasBuffer());
  fake_->ClearFailures();
  EXPECT_EQ(buffered_->Flush(), E_UNEXPECTED);  // the closed stream refuses it
  // The one write counted is the failed attempt made by Close. A second one would mean that the
  // window had survived.
  EXPECT_EQ(fake_->CountOf(KorFakeOp::kWriteAt), 1);  // the lost bytes are not written later
  EXPECT_EQ(fake_->Contents(), "");
}

// With the flush done, the wrapped stream's own Close result decides the answer, and the bytes are
// already in place. When both could fail, the previous test shows that the flush error is the one
// returned.
TEST_F(BufferedTest, CloseAnswersTheWrappedCloseAfterASuccessfulFlush) {
  Make("", 4096);
  ASSERT_EQ(Write(0, Pattern(100)), S_OK);
  fake_->FailOn(KorFakeOp::kClose, E_ACCESSDENIED);
  EXPECT_EQ(buffered_->Close(0), E_ACCESSDENIED);
  EXPECT_EQ(fake_->Contents(), Pattern(100));
}

TEST_F(BufferedTest, FailedFlushKeepsTheWindowForALaterFlush) {
  Make("", 4096);
  std::string data = Pattern(100);
  ASSERT_EQ(Write(0, data), S_OK);
  // This failure hits one write only: the second Flush succeeds although the failures are never
  // cleared.
  fake_->FailOn(KorFakeOp::kWriteAt, STG_E_WRITEFAULT, 0, 1);
  EXPECT_EQ(buffered_->Flush(), STG_E_WRITEFAULT);
  // The wrapped Flush is called only after the window's bytes were written, so it is not reached
  // here. The window stays dirty and complete for the retry.
  EXPECT_EQ(fake_->CountOf(KorFakeOp::kFlush), 0);
  EXPECT_TRUE(buffered_->IsBufferDirty());
  EXPECT_EQ(buffered_->BufferFill(), 100u);
  EXPECT_EQ(buffered_->Flush(), S_OK);
  EXPECT_EQ(fake_->Contents(), data);
  EXPECT_EQ(fake_->CountOf(KorFakeOp::kFlush), 1);
}

TEST_F(BufferedTest, WriteFailuresOfTheWrappedStreamAreAnswered) {
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::uint32_t count;
  } cases[] = {{"flush of a full window during a write", 4000, 200},
               {"direct write beyond the window", 5000, 10},
               {"direct write before the window", 0, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make("", 4096);
    // Stays below the capacity, so these 4000 bytes remain in the window. The first row then adds
    // 96 to fill it and needs a flush, the second starts past its end, and the third needs the
    // window moved to 4096 to lie before it.
    ASSERT_EQ(Write(0, Pattern(4000)), S_OK);
    if (c.offset == 0) {  // move the window past offset 0 first
      ASSERT_EQ(Write(4000, Pattern(200)), S_OK);
      ASSERT_EQ(buffered_->BufferOffset(), 4096u);
    }
    fake_->FailOn(KorFakeOp::kWriteAt, STG_E_MEDIUMFULL);
    EXPECT_EQ(Write(c.offset, Pattern(c.count)), STG_E_MEDIUMFULL);
  }
}

TEST_F(BufferedTest, ReadFailuresOfTheWrappedStreamAreAnswered) {
  Make(Pattern(100), 4096);
  fake_->FailOn(KorFakeOp::kReadAt, STG_E_READFAULT);
  HRESULT hr = S_OK;
  Read(0, 10, &hr);  // the window cannot be loaded: the read goes through and fails
  EXPECT_EQ(hr, STG_E_READFAULT);
  EXPECT_FALSE(buffered_->HasBuffer());
  fake_->ClearFailures();
  // A failed load leaves nothing behind, so the same read works as soon as the stream does.
  EXPECT_EQ(Read(0, 10), Pattern(100).substr(0, 10));
}

TEST_F(BufferedTest, AnswersThePrivateIdentifierWithItself) {
  Make("", 4096);
  void* out = nullptr;
  ASSERT_EQ(buffered_->QueryInterface(IID_KorOrbBufferedILockBytes2, &out), S_OK);
  // Compared as KorILockBytes2 because that is the type the pointer is cast back to below; going
  // through void* is only valid with the same pointer type on both sides.
  EXPECT_EQ(out, static_cast<KorILockBytes2*>(buffered_.get()));
  // QueryInterface added a reference. Releasing it must leave the one that buffered_ holds.
  EXPECT_EQ(static_cast<KorILockBytes2*>(out)->Release(), 1u);
}

// --- wrapping services ---

TEST(BufferedWrapping, WrapAndUnWrapGiveBackTheSameStream) {
  auto fake = KorFakeILockBytes2::CreateOpened("");
  KorArkSR<KorILockBytes2> stream(fake->AsLockBytes());
  unsigned long before = fake->RefCount();
  ASSERT_EQ(KorILockBytes2Services::WrapInBufferedILockBytes2(stream, 4096), S_OK);
  ASSERT_NE(stream.get(), fake->AsLockBytes());
  EXPECT_EQ(fake->RefCount(), before);  // the wrapper's reference replaces the pointer's
  std::uint32_t written = 0;
  ASSERT_EQ(stream->WriteAt(0, "abc", 3, &written), S_OK);
  EXPECT_EQ(fake->Contents(), "");
  // Flushing first brings the three bytes to the stream while the wrapper still exists, so the
  // unwrapped stream is complete.
  ASSERT_EQ(stream->Flush(), S_OK);
  EXPECT_EQ(fake->Contents(), "abc");
  ASSERT_EQ(KorILockBytes2Services::UnWrapBufferedILockBytes2(stream), S_OK);
  EXPECT_EQ(stream.get(), fake->AsLockBytes());
  EXPECT_EQ(fake->RefCount(), before);  // the wrapper is gone with its reference
}

TEST(BufferedWrapping, RefusesEmptyPointersAndStreamsThatAreNoWrapper) {
  KorArkSR<KorILockBytes2> empty;
  EXPECT_EQ(KorILockBytes2Services::WrapInBufferedILockBytes2(empty, 4096), E_INVALIDARG);
  EXPECT_EQ(KorILockBytes2Services::UnWrapBufferedILockBytes2(empty), E_INVALIDARG);
  auto fake = KorFakeILockBytes2::CreateOpened("");
  KorArkSR<KorILockBytes2> plain(fake->AsLockBytes());
  EXPECT_EQ(KorILockBytes2Services::UnWrapBufferedILockBytes2(plain), E_INVALIDARG);
  EXPECT_EQ(plain.get(), fake->AsLockBytes());
}

// A window that still holds bytes is reported but does not prevent unwrapping: the call answers
// S_OK, the original stream comes back, and the process goes on, unlike in the death tests below.
TEST(BufferedWrapping, UnWrappingAWindowWithBytesReportsACheckFailure) {
  auto fake = KorFakeILockBytes2::CreateOpened("");
  KorArkSR<KorILockBytes2> stream(fake->AsLockBytes());
  ASSERT_EQ(KorILockBytes2Services::WrapInBufferedILockBytes2(stream, -1), S_OK);
  std::uint32_t written = 0;
  ASSERT_EQ(stream->WriteAt(0, "abc", 3, &written), S_OK);
  KorLogCapture capture;
  // Compared as a difference, so failures counted earlier in the same process do not matter.
  long checks = KorSysCheckFailureCount();
  ASSERT_EQ(KorILockBytes2Services::UnWrapBufferedILockBytes2(stream), S_OK);
  EXPECT_EQ(KorSysCheckFailureCount(), checks + 1);
  ASSERT_EQ(capture.AbendTexts().size(), 1u);
  EXPECT_NE(capture.AbendTexts()[0].find("bufferedILB2->m_bufferSize == 0"), std::string::npos);
  EXPECT_EQ(stream.get(), fake->AsLockBytes());
}

TEST(BufferedWrapping, PreferredSizeIsTheDefaultCapacity) {
  auto fake = KorFakeILockBytes2::CreateOpened("");
  KorArkSR<KorOrbBufferedILockBytes2> wrapper =
      KorArkSR<KorOrbBufferedILockBytes2>::Adopt(new KorOrbBufferedILockBytes2(fake->AsLockBytes(), -1));
  // The capacity is known right after construction, before a read or write has created a window.
  EXPECT_EQ(wrapper->BufferCapacity(), 65536);
}

// --- contract violations ---

using BufferedDeathTest = BufferedTest;

// Each statement runs in a child process, so its calls to Make leave this fixture alone, and the
// text is matched against what the child prints to stderr. Broken preconditions and short
// transfers by the stream stop the process here instead of giving an HRESULT.
TEST_F(BufferedDeathTest, ContractViolationsStopTheProcess) {
  EXPECT_DEATH(
      {
        auto fake = KorFakeILockBytes2::CreateOpened("");
        new KorOrbBufferedILockBytes2(fake->AsLockBytes(), 1);
      },
      "m_bufferMaxSize>1");
  EXPECT_DEATH(
      {
        Make("", 4096);
        Write(0, Pattern(100));
        fake_->LimitWritesTo(10);
        buffered_->Flush();
      },
      "writtenInILB == toWriteInILB");
  EXPECT_DEATH(
      {
        Make("", 4096);
        Write(0, Pattern(4000));
        Write(4000, Pattern(200));  // the window moves to 4096
        fake_->LimitWritesTo(10);
        Write(0, Pattern(100));
      },
      "writtenDirectly == toWriteDirectly");
  EXPECT_DEATH(
      {
        Make("", 4096);
        Write(0, Pattern(4000));
        Write(4000, Pattern(200));
        fake_->LimitReadsTo(10);
        Read(0, 100);
      },
      "read == toRead");
  EXPECT_DEATH(
      {
        Make("", 4096);
        Write(0, Pattern(100));
        buffered_->Stat(nullptr, STATFLAG_NONAME);
      },
      "oStat");
}

// --- traces ---

TEST(BufferedTraces, TraceTextsGoToTheZanILBTraceWhenItIsOn) {
  // Runs in a child process, which keeps the changed environment away from the other tests.
  // Failures are collected as text and returned to the parent, where an empty text means success.
  KorExpectInChild([] {
    KorApplyEnv({{"KOR_TRACE", "other,ZanILB"}});
    KorChildFailures f;
    KorLogCapture capture;
    auto fake = KorFakeILockBytes2::CreateOpened("");
    auto* wrapper = new KorOrbBufferedILockBytes2(fake->AsLockBytes(), 8);
    std::uint32_t w = 0;
    wrapper->Open(2, 0, 0, nullptr);
    wrapper->WriteAt(0, "0123", 4, &w);    // into the window
    wrapper->WriteAt(4, "456789", 6, &w);  // fills the window, flushes 8, 2 more into it
    wrapper->WriteAt(0, "ab", 2, &w);      // before the window: direct
    wrapper->WriteAt(20, "zz", 2, &w);     // beyond the window: direct
    fake->FailOn(KorFakeOp::kWriteAt, STG_E_MEDIUMFULL);
    wrapper->WriteAt(30, "zz", 2, &w);
    // The window still holds "89" at offset 8. Its flush fails, so Close drops the two bytes and
    // traces both the flush and itself as failed.
    wrapper->Close(0);
    fake->ClearFailures();
    // Close dropped the window, so this write at offset 0 starts a new one.
    wrapper->WriteAt(0, "x", 1, &w);
    wrapper->Close(0);
    wrapper->Release();
    std::vector<std::string> expected = {
        "KorOrbBufferedILockBytes2::Open",
        "KorOrbBufferedILockBytes2::WriteAt, wrote 4 bytes to the inner buffer",
        "KorOrbBufferedILockBytes2::WriteAt, wrote 6 bytes to the inner buffer",
        "KorOrbBufferedILockBytes2::FlushBuffer, wrote 8 bytes to the wrapped lockbytes",
        "KorOrbBufferedILockBytes2::WriteAt, wrote 2 bytes to the inner buffer",
        "KorOrbBufferedILockBytes2::WriteAt, wrote 2 bytes to the wrapped lockbytes",
        "KorOrbBufferedILockBytes2::WriteAt, wrote 2 bytes to the wrapped lockbytes",
        "KorOrbBufferedILockBytes2::WriteAt, FAILED to write 2 bytes to the wrapped lockbytes...",
        "KorOrbBufferedILockBytes2::FlushBuffer, FAILED to write 2 bytes to the wrapped lockbytes...",
        "KorOrbBufferedILockBytes2::Close FAILED",
        "KorOrbBufferedILockBytes2::WriteAt, wrote 1 bytes to the inner buffer",
        "KorOrbBufferedILockBytes2::FlushBuffer, wrote 1 bytes to the wrapped lockbytes",
        "KorOrbBufferedILockBytes2::Close SUCCEEDED"};
    // The direct "ab" replaced the first two flushed bytes and the later "x" replaced the 'a'. The
    // lost "89" and the gap up to 20 make the 12 zeros, and the write at 30 left nothing.
    f.Expect(fake->Contents() == std::string("xb234567") + std::string(12, '\0') + "zz", "stream bytes");
    std::vector<KorLogRecord> records = capture.Records();
    std::vector<std::string> texts;
    for (const KorLogRecord& r : records) {
      texts.push_back(r.text);
      f.Expect(r.messageId == "ZanILB", "message id " + r.messageId);
      bool isError = r.text.find("FAILED") != std::string::npos;
      // Failure lines carry severity 1 and the class name as module; the others carry severity 0,
      // and their module is not checked.
      f.Expect(r.severity == (isError ? 1 : 0), "severity of " + r.text);
      f.Expect(!isError || r.module == "KorOrbBufferedILockBytes2", "module of " + r.text);
    }
    std::string got;
    for (const std::string& t : texts) got += t + "\n";
    f.Expect(texts == expected, "trace texts differ:\n" + got);
    return f.Text();
  });
}

TEST(BufferedTraces, FlushFailureInsideAWriteIsTraced) {
  KorExpectInChild([] {
    KorApplyEnv({{"KOR_TRACE", "ZanILB"}});
    KorChildFailures f;
    auto fake = KorFakeILockBytes2::CreateOpened("");
    auto* wrapper = new KorOrbBufferedILockBytes2(fake->AsLockBytes(), 8);
    std::uint32_t w = 0;
    wrapper->WriteAt(0, "0123", 4, &w);
    fake->FailOn(KorFakeOp::kWriteAt, STG_E_MEDIUMFULL);
    // Starts after the first write, so the three error lines belong to the failing one: 4 bytes
    // fill the window of 8, the flush fails, and WriteAt returns that error.
    KorLogCapture capture;
    f.Expect(wrapper->WriteAt(4, "456789", 6, &w) == STG_E_MEDIUMFULL, "write result");
    std::vector<std::string> texts = capture.ErrorTexts();
    f.Expect(texts.size() == 3, "three lines");
    // Expect does not end the function, so an empty list must be ruled out before back() is
    // called.
    f.Expect(
        !texts.empty() && texts.back() == "KorOrbBufferedILockBytes2::WriteAt, FAILED to flush buffer!...",
        "last line");
    wrapper->Release();
    return f.Text();
  });
}

TEST(BufferedTraces, NothingIsTracedWhenTheTraceIsOff) {
  // Goes through an open, a write above the capacity and a close, and returns a text only if
  // something was recorded.
  KorExpectInChild([] {
    KorApplyEnv({{"KOR_TRACE", std::nullopt}});
    KorLogCapture capture;
    auto fake = KorFakeILockBytes2::CreateOpened("");
    auto* wrapper = new KorOrbBufferedILockBytes2(fake->AsLockBytes(), 8);
    std::uint32_t w = 0;
    wrapper->Open(2, 0, 0, nullptr);
    wrapper->WriteAt(0, "0123456789", 10, &w);
    wrapper->Close(0);
    wrapper->Release();
    return capture.Records().empty() ? std::string() : std::string("records were written");
  });
}

// --- the wrapper behaves as the stream it wraps ---

class RandomizedTwin {
 public:
  // Applies the same operations to a wrapped stream and to a plain one that serves as the model. A
  // fixed seed makes mt19937 give the same sequence on each run, so a failing step can be
  // repeated.
  RandomizedTwin(std::uint32_t seed, std::int64_t capacity) : rng_(seed) {
    inner_ = KorArkSR<KorMemoryILockBytes2>::Adopt(KorMemoryILockBytes2::Create());
    reference_ = KorArkSR<KorMemoryILockBytes2>::Adopt(KorMemoryILockBytes2::Create());
    buffered_ =
        KorArkSR<KorOrbBufferedILockBytes2>::Adopt(new KorOrbBufferedILockBytes2(inner_.get(), capacity));
    EXPECT_EQ(buffered_->Open(KOR_STGM_READWRITE, 0, 0, nullptr), S_OK);
    EXPECT_EQ(reference_->Open(KOR_STGM_READWRITE, 0, 0, nullptr), S_OK);
  }

  // One random operation on both streams, with its description in *what.
  void Step(std::string* what) {
    // Taken from the model, because the wrapped stream may be shorter while bytes wait in the
    // window.
    std::uint64_t size = reference_->Bytes().size();
    std::uint64_t offset = PickOffset(size);
    // One step in four moves 0 to 9 bytes and the rest up to 8999, which mixes requests that fit
    // the window with others larger than it. Offset and count are drawn before the operation is
    // chosen; changing the order of draws changes the whole run.
    std::uint32_t count = static_cast<std::uint32_t>(Pick(4) == 0 ? Pick(10) : Pick(9000));
    switch (Pick(10)) {
      case 0:
      case 1:
      case 2:
        *what = "ReadAt " + std::to_string(offset) + " " + std::to_string(count);
        return CompareRead(offset, count);
      case 3:
      case 4:
      case 5:
      case 6:
        *what = "WriteAt " + std::to_string(offset) + " " + std::to_string(count);
        return Write(offset, count);
      case 7:
        *what = "SetSize";
        // Picks a size from 0 to 199 beyond the current end, so it both cuts and extends.
        return SetSize(Pick(size + 200));
      case 8:
        *what = "Flush";
        EXPECT_EQ(buffered_->Flush(), S_OK);
        return;
      default:
        *what = "Close and Open";
        EXPECT_EQ(buffered_->Close(0), S_OK);
        EXPECT_EQ(reference_->Close(0), S_OK);
        EXPECT_EQ(buffered_->Open(KOR_STGM_READWRITE, 0, 0, nullptr), S_OK);
        EXPECT_EQ(reference_->Open(KOR_STGM_READWRITE, 0, 0, nullptr), S_OK);
        // Close has emptied the window, so here the wrapped bytes must match without any overlay.
        EXPECT_EQ(inner_->Contents(), reference_->Contents());
    }
  }

  // Both streams hold the same bytes and size: the wrapped bytes with the window's dirty bytes over them.
  void ExpectSameContent() {
    std::string visible = inner_->Contents();
    // Only dirty bytes can differ from the stream. A clean window holds what was read from it, so
    // nothing needs to be laid over.
    if (buffered_->IsBufferDirty()) {
      std::size_t at = buffered_->BufferOffset(), fill = buffered_->BufferFill();
      // The window may reach past the stream's end, and replace throws if its position lies beyond
      // the string. With 4096 bytes below and 904 dirty ones at 4096, the string first grows to
      // 5000.
      if (visible.size() < at + fill) visible.resize(at + fill, '\0');
      visible.replace(at, fill, reinterpret_cast<const char*>(buffered_->BufferData()), fill);
    }
    ASSERT_EQ(visible, reference_->Contents());
    STATSTG a{}, b{};
    ASSERT_EQ(buffered_->Stat(&a, STATFLAG_NONAME), S_OK);
    ASSERT_EQ(reference_->Stat(&b, STATFLAG_NONAME), S_OK);
    ASSERT_EQ(a.cbSize, b.cbSize);
  }

  void Finish() {
    EXPECT_EQ(buffered_->Close(0), S_OK);
    EXPECT_EQ(inner_->Contents(), reference_->Contents());
  }

 private:
  // The zero case avoids a division by zero; otherwise the result lies from 0 to bound - 1.
  std::uint64_t Pick(std::uint64_t bound) { return bound == 0 ? 0 : rng_() % bound; }
  // Offsets where the window's edges are: 0, around the stream's end, around the window's end, anywhere.
  std::uint64_t PickOffset(std::uint64_t size) {
    auto around = [&](std::uint64_t at) {
      std::uint64_t d = Pick(7);
      // Shifts by -3 to +3. The values are unsigned, so the test comes before the subtraction: at
      // 1 with d 1 gives 2, which is below 3 and becomes 0 instead of wrapping around.
      return at + d >= 3 ? at + d - 3 : 0;
    };
    switch (Pick(4)) {
      case 0:
        return 0;
      case 1:
        return around(size);
      case 2:
        return around(buffered_->BufferOffset() + buffered_->BufferFill());
      default:
        // Reaches up to 299 past the end, so reads find nothing there and writes leave gaps to be
        // filled.
        return Pick(size + 300);
    }
  }

  void CompareRead(std::uint64_t offset, std::uint32_t count) {
    std::string a(count, '\0'), b(count, '\0');
    std::uint32_t ra = 0, rb = 0;
    ASSERT_EQ(buffered_->ReadAt(offset, a.data(), count, &ra), S_OK);
    ASSERT_EQ(reference_->ReadAt(offset, b.data(), count, &rb), S_OK);
    ASSERT_EQ(ra, rb);
    // Compares only the bytes delivered, as the rest of each string is just its initial filling.
    ASSERT_EQ(a.substr(0, ra), b.substr(0, rb));
  }
  void Write(std::uint64_t offset, std::uint32_t count) {
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(rng_());
    std::uint32_t wa = 0, wb = 0;
    ASSERT_EQ(buffered_->WriteAt(offset, bytes.data(), count, &wa), S_OK);
    ASSERT_EQ(reference_->WriteAt(offset, bytes.data(), count, &wb), S_OK);
    ASSERT_EQ(wa, wb);
  }
  void SetSize(std::uint64_t size) {
    ASSERT_EQ(buffered_->SetSize(size), S_OK);
    ASSERT_EQ(reference_->SetSize(size), S_OK);
  }

  std::mt19937 rng_;
  KorArkSR<KorMemoryILockBytes2> inner_;
  KorArkSR<KorMemoryILockBytes2> reference_;
  KorArkSR<KorOrbBufferedILockBytes2> buffered_;
};

// Capacities run from 2, the smallest the constructor accepts, to 8192. Small ones make the window
// move on nearly any request, large ones let bytes stay in it over several steps.
TEST(BufferedRandomized, HoldsTheSameBytesAsAPlainStreamAfterEveryStep) {
  struct Case {
    std::uint32_t seed;
    std::int64_t capacity;
  } cases[] = {{1, 4096}, {2, 4096}, {3, 64}, {4, 2}, {5, 1000}, {6, 8192}, {7, 300}, {8, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + " capacity " + std::to_string(c.capacity));
    RandomizedTwin twin(c.seed, c.capacity);
    for (int step = 0; step < 1000; ++step) {
      std::string what;
      twin.Step(&what);
      // Made after Step because that call fills in the description; it labels the comparison
      // below.
      SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
      ASSERT_NO_FATAL_FAILURE(twin.ExpectSameContent());
      // Failures inside Step do not leave this loop by themselves. Once the two streams differ,
      // later steps would only repeat the same error, so the run ends at the first one.
      if (::testing::Test::HasFailure()) return;
    }
    twin.Finish();
  }
}

}  // namespace
