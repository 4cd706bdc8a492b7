/*
 * Checks how ToMemory copies a stream into memory, using a fake stream that records its calls and
 * can be told to fail, to report a wrong size or to start opened. The short form takes the whole
 * stream. The long form also takes a flag for a stream that is already open, a limit, and a size
 * that goes in as a request and comes back as the result. With a null buffer the service hands out
 * a new block that the test must free, while a buffer passed in stays the caller's.
 */
#include "OrbUtils/KorILockBytes2Services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/KorFakeILockBytes2.h"

namespace {

// Frees a block the service handed out.
struct Block {
  // Starts null because its address goes to ToMemory, where null asks for a new block; free
  // accepts null, so a refused call needs no special case.
  unsigned char* data = nullptr;
  ~Block() { std::free(data); }
  std::string Text(std::int64_t size) const { return std::string(reinterpret_cast<const char*>(data), size); }
};

TEST(KorILockBytes2ServicesToMemory, ShortFormReadsTheWholeStreamBetweenOpenAndClose) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"empty stream", ""}, {"five bytes", "hello"}, {"300000 bytes", std::string(300000, 'x')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = KorFakeILockBytes2::Create(c.bytes);
    Block block;
    std::int64_t size = 0;
    ASSERT_EQ(KorILockBytes2Services::ToMemory(fake->AsLockBytes(), &block.data, &size), S_OK);
    ASSERT_NE(block.data, nullptr);  // an empty stream still gets a 1-byte block
    EXPECT_EQ(size, static_cast<std::int64_t>(c.bytes.size()));
    EXPECT_EQ(block.Text(size), c.bytes);
    // The exact list also shows that the bytes come in a single ReadAt, even for 300000 of them,
    // and that Close follows the read.
    EXPECT_EQ(fake->OpNames(), (std::vector<std::string>{"Open", "Stat", "ReadAt", "Close"}));
    EXPECT_EQ(fake->CallsOf(KorFakeOp::kOpen)[0].mode, 0u);
    EXPECT_EQ(fake->CallsOf(KorFakeOp::kStat)[0].flag, 1u);
  }
}

// The size tells how far the call got: -1 when Open fails, with nothing to close, and 0 once the
// stream was open, with one Close. A failing Stat is no error: the result is S_OK with size 0.
TEST(KorILockBytes2ServicesToMemory, ShortFormFailuresLeaveNoBlock) {
  struct Case {
    const char* name;
    KorFakeOp failing;
    HRESULT expected;
    std::int64_t size;
    int closes;
  } cases[] = {{"open fails", KorFakeOp::kOpen, STG_E_ACCESSDENIED, -1, 0},
               {"read fails", KorFakeOp::kReadAt, STG_E_READFAULT, 0, 1},
               {"stat fails: the stream reads as empty", KorFakeOp::kStat, S_OK, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = KorFakeILockBytes2::Create("abc");
    // The Stat row expects S_OK, which is no failure code to inject, so that row gets
    // STG_E_INVALIDHANDLE instead.
    fake->FailOn(c.failing, c.expected == S_OK ? STG_E_INVALIDHANDLE : c.expected);
    Block block;
    block.data =
        reinterpret_cast<unsigned char*>(std::malloc(1));  // overwritten: the short form starts empty
    // ToMemory replaces the pointer without freeing the old block, so the test keeps its address
    // and frees it itself; Block frees only what the service put there.
    unsigned char* given = block.data;
    std::int64_t size = 77;
    EXPECT_EQ(KorILockBytes2Services::ToMemory(fake->AsLockBytes(), &block.data, &size), c.expected);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(fake->CountOf(KorFakeOp::kClose), c.closes);
    if (FAILED(c.expected)) {
      EXPECT_EQ(block.data, nullptr);
    }
    std::free(given);
  }
}

// Stat promises 10 bytes and the read delivers 4. For the whole stream that mismatch is E_FAIL,
// and the block already obtained is not handed out.
TEST(KorILockBytes2ServicesToMemory, ShortWholeStreamReadIsAFailure) {
  auto fake = KorFakeILockBytes2::Create("abcd");
  fake->SetStatSize(10);
  Block block;
  std::int64_t size = 0;
  EXPECT_EQ(KorILockBytes2Services::ToMemory(fake->AsLockBytes(), &block.data, &size), E_FAIL);
  EXPECT_EQ(block.data, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(fake->CountOf(KorFakeOp::kClose), 1);
}

TEST(KorILockBytes2ServicesToMemory, GivenCountMayComeBackSmaller) {
  auto fake = KorFakeILockBytes2::Create("abcd");
  Block block;
  // A positive size on input is the count to read. Here 10 are asked for and 4 exist, so unlike a
  // short read of the whole stream this succeeds and size drops to 4.
  std::int64_t size = 10;
  ASSERT_EQ(KorILockBytes2Services::ToMemory(fake->AsLockBytes(), 0, -1, &block.data, &size), S_OK);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(block.Text(size), "abcd");
  EXPECT_EQ(fake->CallsOf(KorFakeOp::kReadAt)[0].count, 10u);
}

// The limit is inclusive: 200 bytes fail against 100 after Stat, before any ReadAt, and pass
// against 200.
TEST(KorILockBytes2ServicesToMemory, StreamAboveTheLimitFailsWithoutAllocatingAndIsClosed) {
  auto fake = KorFakeILockBytes2::Create(std::string(200, 'z'));
  Block block;
  std::int64_t size = -1;
  EXPECT_EQ(KorILockBytes2Services::ToMemory(fake->AsLockBytes(), 0, 100, &block.data, &size), E_FAIL);
  EXPECT_EQ(block.data, nullptr);
  EXPECT_EQ(fake->OpNames(), (std::vector<std::string>{"Open", "Stat", "Close"}));
  // At the limit it is read.
  fake->ClearCalls();
  size = -1;
  EXPECT_EQ(KorILockBytes2Services::ToMemory(fake->AsLockBytes(), 0, 200, &block.data, &size), S_OK);
  EXPECT_EQ(size, 200);
}

// Both limit and size accept -1 or a positive number. A caller's buffer needs an explicit size and
// no limit, since its length is not known otherwise. Refusal leaves buffer and size as they were.
TEST(KorILockBytes2ServicesToMemory, RefusedArgumentsTouchNothing) {
  auto fake = KorFakeILockBytes2::Create("abc");
  unsigned char own[16];
  struct Case {
    const char* name;
    KorILockBytes2* stream;
    std::int64_t limit;
    unsigned char* buffer;
    std::int64_t size;
  } cases[] = {{"null stream", nullptr, -1, nullptr, -1},
               {"limit 0", fake->AsLockBytes(), 0, nullptr, -1},
               {"limit -2", fake->AsLockBytes(), -2, nullptr, -1},
               {"size 0", fake->AsLockBytes(), -1, nullptr, 0},
               {"size -3", fake->AsLockBytes(), -1, nullptr, -3},
               {"caller's buffer with a limit", fake->AsLockBytes(), 100, own, 16},
               {"caller's buffer for the whole stream", fake->AsLockBytes(), -1, own, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unsigned char* buffer = c.buffer;
    std::int64_t size = c.size;
    EXPECT_EQ(KorILockBytes2Services::ToMemory(c.stream, 0, c.limit, &buffer, &size), E_INVALIDARG);
    EXPECT_EQ(buffer, c.buffer);
    EXPECT_EQ(size, c.size);
    EXPECT_TRUE(fake->Calls().empty());
  }
}

TEST(KorILockBytes2ServicesToMemory, CallersBufferIsFilledAndNeverFreed) {
  auto fake = KorFakeILockBytes2::CreateOpened("abcdef");
  unsigned char own[4] = {};
  unsigned char* buffer = own;
  std::int64_t size = 4;
  // The flag 1 leaves opening and closing to the caller. Size 4 matches the buffer, so 4 of the 6
  // bytes are copied.
  ASSERT_EQ(KorILockBytes2Services::ToMemory(fake->AsLockBytes(), 1, -1, &buffer, &size), S_OK);
  EXPECT_EQ(buffer, own);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(own), 4), "abcd");
  EXPECT_EQ(fake->OpNames(), (std::vector<std::string>{"ReadAt"}));  // already open: no Open, no Close
  fake->FailOn(KorFakeOp::kReadAt, STG_E_READFAULT);
  EXPECT_EQ(KorILockBytes2Services::ToMemory(fake->AsLockBytes(), 1, -1, &buffer, &size), STG_E_READFAULT);
  EXPECT_EQ(buffer, own);
}

}  // namespace
