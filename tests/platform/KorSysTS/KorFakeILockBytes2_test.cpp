/*
 * Tests an in-memory byte stream whose behaviour a test can script. It records calls with their
 * arguments and results, and it can be told to fail an operation, to shorten transfers, or to
 * report a size unlike its content. Transfers, SetSize and Flush need an open stream, whereas Stat
 * does not. The mode given to Open is recorded but has no effect on the content.
 */
#include "tests/support/KorFakeILockBytes2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns the bytes that ReadAt reports as delivered. The count starts at 12345, so a ReadAt that
// left it unset would yield a string of that length and fail the comparison, also when the call
// itself fails.
std::string Read(KorILockBytes2* s, std::uint64_t offset, std::uint32_t count, HRESULT* hr = nullptr) {
  std::string buffer(count, '?');
  std::uint32_t read = 12345;
  HRESULT result = s->ReadAt(offset, buffer.data(), count, &read);
  if (hr) *hr = result;
  buffer.resize(read);
  return buffer;
}

TEST(KorFakeILockBytes2, RecordsEveryCallWithItsArguments) {
  auto s = KorFakeILockBytes2::Create("abcdef");
  STATSTG st;
  EXPECT_EQ(s->Open(0x80008002u, 0x2, 0, nullptr), S_OK);
  EXPECT_EQ(s->Stat(&st, 1), S_OK);
  EXPECT_EQ(st.cbSize, 6u);
  EXPECT_EQ(Read(s.get(), 2, 3), "cde");
  EXPECT_EQ(s->WriteAt(6, "gh", 2, nullptr), S_OK);
  // The write at offset 6 made the content "abcdefgh", and this cuts off its last byte.
  EXPECT_EQ(s->SetSize(7), S_OK);
  EXPECT_EQ(s->Close(0), S_OK);
  EXPECT_EQ(s->OpNames(),
            (std::vector<std::string>{"Open", "Stat", "ReadAt", "WriteAt", "SetSize", "Close"}));
  auto calls = s->Calls();
  EXPECT_EQ(calls[0].mode, 0x80008002u);
  EXPECT_EQ(calls[0].option, 0x2u);
  EXPECT_EQ(calls[1].flag, 1u);
  EXPECT_EQ(calls[2].offset, 2u);
  EXPECT_EQ(calls[2].count, 3u);
  EXPECT_EQ(calls[2].transferred, 3u);
  EXPECT_EQ(calls[3].offset, 6u);
  EXPECT_EQ(calls[4].size, 7u);
  EXPECT_EQ(s->Contents(), "abcdefg");
  EXPECT_EQ(s->OpenDepth(), 0);
  // Open interprets no mode: no truncation.
  EXPECT_EQ(s->Open(0x80008001u, 0, 0, nullptr), S_OK);
  EXPECT_EQ(s->Contents(), "abcdefg");
  EXPECT_EQ(s->OpenDepth(), 1);
}

TEST(KorFakeILockBytes2, FailsTheChosenOperationAfterNCallsForSomeTimes) {
  auto s = KorFakeILockBytes2::Create("abcdef");
  ASSERT_EQ(s->Open(KOR_STGM_READ, 0, 0, nullptr), S_OK);
  // One read passes first and the next two fail, after which the rule is used up: calls 0 and 3
  // succeed, calls 1 and 2 are refused. Refused calls are still recorded, with their error as the
  // result.
  s->FailOn(KorFakeOp::kReadAt, E_ACCESSDENIED, /*after=*/1, /*times=*/2);
  std::vector<HRESULT> results;
  std::vector<std::string> texts;
  for (int i = 0; i < 4; ++i) {
    HRESULT hr = S_OK;
    texts.push_back(Read(s.get(), 0, 2, &hr));
    results.push_back(hr);
  }
  EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, E_ACCESSDENIED, E_ACCESSDENIED, S_OK}));
  EXPECT_EQ(texts, (std::vector<std::string>{"ab", "", "", "ab"}));
  EXPECT_EQ(s->CallsOf(KorFakeOp::kReadAt)[1].result, E_ACCESSDENIED);

  // Without the two counts the failure lasts until ClearFailures.
  s->FailOn(KorFakeOp::kOpen, E_FAIL);
  EXPECT_EQ(s->Open(0, 0, 0, nullptr), E_FAIL);
  EXPECT_EQ(s->Open(0, 0, 0, nullptr), E_FAIL);
  // Failed opens do not raise the depth, so it still shows the one open made at the start. The
  // call count below does include them: one success, two failures, one success.
  EXPECT_EQ(s->OpenDepth(), 1);
  s->ClearFailures();
  EXPECT_EQ(s->Open(0, 0, 0, nullptr), S_OK);
  EXPECT_EQ(s->CountOf(KorFakeOp::kOpen), 4);
}

TEST(KorFakeILockBytes2, ShortTransfersFollowTheChosenLimits) {
  auto s = KorFakeILockBytes2::Create("0123456789");
  ASSERT_EQ(s->Open(KOR_STGM_READ, 0, 0, nullptr), S_OK);
  // The limits are used up one per read: the first read gets 4 bytes, the second 0, and the third
  // has no limit left and gets all 10.
  s->LimitReads({4, 0});
  EXPECT_EQ(Read(s.get(), 0, 10), "0123");
  EXPECT_EQ(Read(s.get(), 0, 10), "");
  EXPECT_EQ(Read(s.get(), 0, 10), "0123456789");
  // This limit stays in force for the reads that follow. The read at offset 8 returns just 2 bytes
  // because the content ends there.
  s->LimitReadsTo(3);
  EXPECT_EQ(Read(s.get(), 8, 10), "89");
  EXPECT_EQ(Read(s.get(), 0, 10), "012");

  auto t = KorFakeILockBytes2::Create();
  ASSERT_EQ(t->Open(KOR_STGM_WRITE, 0, 0, nullptr), S_OK);
  t->LimitWrites({2});
  std::uint32_t written = 0;
  EXPECT_EQ(t->WriteAt(0, "abcd", 4, &written), S_OK);
  // A short write still returns S_OK, so a caller has to look at the count and send the rest, as
  // the next call does from offset 2.
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(t->WriteAt(2, "cd", 2, &written), S_OK);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(t->Contents(), "abcd");
}

TEST(KorFakeILockBytes2, RefusesTransfersWhileNotOpen) {
  auto s = KorFakeILockBytes2::Create("abc");
  HRESULT hr = S_OK;
  EXPECT_EQ(Read(s.get(), 0, 3, &hr), "");
  EXPECT_EQ(hr, E_UNEXPECTED);
  std::uint32_t written = 7;
  EXPECT_EQ(s->WriteAt(0, "x", 1, &written), E_UNEXPECTED);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(s->SetSize(0), E_UNEXPECTED);
  EXPECT_EQ(s->Flush(), E_UNEXPECTED);
  STATSTG st;
  EXPECT_EQ(s->Stat(&st, 1), S_OK);  // Stat needs no open
  ASSERT_EQ(s->Open(KOR_STGM_READWRITE, 0, 0, nullptr), S_OK);
  ASSERT_EQ(s->Close(0), S_OK);
  EXPECT_EQ(s->WriteAt(0, "x", 1, &written), E_UNEXPECTED);  // closed again
  EXPECT_EQ(s->Contents(), "abc");
  EXPECT_EQ(s->CallsOf(KorFakeOp::kReadAt)[0].result, E_UNEXPECTED);
}

TEST(KorFakeILockBytes2, StatSizeCanDifferFromTheContent) {
  auto s = KorFakeILockBytes2::Create("abc");
  s->SetStatSize(300001);
  STATSTG st;
  EXPECT_EQ(s->Stat(&st, 1), S_OK);
  EXPECT_EQ(st.cbSize, 300001u);
  s->SetStatSize(std::nullopt);
  EXPECT_EQ(s->Stat(&st, 1), S_OK);
  EXPECT_EQ(st.cbSize, 3u);
}

}  // namespace
