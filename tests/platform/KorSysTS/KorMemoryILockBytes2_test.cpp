/*
 * Tests an in-memory byte store that behaves like a file stream: reads, writes, resizing, open
 * modes, reference counting and refusals. MakeClosed builds a store and Make also opens it, which
 * has to happen before ReadAt, WriteAt, SetSize or Flush, as these answer E_UNEXPECTED on a closed
 * one. Contents and Stat answer in both states, so the tests use them to check the outcome. Stream
 * manages the reference, while the tests that create through KorCreateMemoryILockBytes2 call
 * Release themselves.
 */
#include "platform/KorSysTS/KorMemoryILockBytes2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/KorArk/KorArkSR.h"

namespace {

using Stream = KorArkSR<KorMemoryILockBytes2>;

Stream MakeClosed(const std::string& bytes) {
  return Stream::Adopt(KorMemoryILockBytes2::Create(bytes));
}

// A stream holding `bytes`, open for reading and writing.
Stream Make(const std::string& bytes) {
  Stream s = MakeClosed(bytes);
  EXPECT_EQ(s->Open(KOR_STGM_READWRITE, 0, 0, nullptr), S_OK);
  return s;
}

std::string Read(KorILockBytes2* s, std::uint64_t offset, std::uint32_t count, HRESULT* hr = nullptr) {
  std::string buffer(count, '?');
  // The odd start value exposes a ReadAt that leaves the count unset, even on failure: the result
  // would then be 12345 characters long.
  std::uint32_t read = 12345;
  HRESULT result = s->ReadAt(offset, buffer.data(), count, &read);
  if (hr) *hr = result;
  buffer.resize(read);
  return buffer;
}

TEST(KorMemoryILockBytes2, ReadsDeliverFewerBytesAtTheEnd) {
  Stream s = Make("0123456789");
  struct Case {
    std::uint64_t offset;
    std::uint32_t count;
    const char* expected;
  };
  // Asking for 10 bytes at offset 6 of 10 delivers 4. At or past the end the answer is 0 bytes
  // with S_OK, not an error.
  const Case cases[] = {{0, 4, "0123"}, {6, 10, "6789"}, {10, 5, ""}, {1000, 5, ""}, {3, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.count);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(Read(s.get(), c.offset, c.count, &hr), c.expected);
    EXPECT_EQ(hr, S_OK);
  }
}

TEST(KorMemoryILockBytes2, WritesGrowWithZeroGapAndSetSizeCutsOrExtends) {
  Stream s = Make("ab");
  std::uint32_t written = 0;
  EXPECT_EQ(s->WriteAt(4, "xy", 2, &written), S_OK);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(s->Contents(), std::string("ab\0\0xy", 6));
  EXPECT_EQ(s->WriteAt(1, "Q", 1, nullptr), S_OK);
  EXPECT_EQ(s->Contents(), std::string("aQ\0\0xy", 6));
  EXPECT_EQ(s->SetSize(3), S_OK);
  EXPECT_EQ(s->Contents(), std::string("aQ\0", 3));
  // Offset 4 held 'x' before the cut to 3, so growing again has to supply zeros and not bring the
  // old byte back.
  EXPECT_EQ(s->SetSize(5), S_OK);
  EXPECT_EQ(s->Contents(), std::string("aQ\0\0\0", 5));
  STATSTG st;
  EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize, 5u);
  EXPECT_EQ(st.pwcsName, nullptr);
}

TEST(KorMemoryILockBytes2, WritesKeepTheBytesBeforeAndZeroTheGapWhateverWasHeldBefore) {
  struct Case {
    const char* name;
    std::uint64_t shrinkTo;  // SetSize before the write (bytes once held beyond stay in no read)
    std::uint64_t offset;
    const char* bytes;
    std::string expected;
  };
  // With "abcdef" cut to 2, a write at 4 leaves offsets 2 and 3 as a gap, which must read as zero
  // and not as the former "cd".
  const Case cases[] = {
      {"inside", 6, 1, "XY", "aXYdef"},
      {"across the end", 6, 4, "XYZ", "abcdXYZ"},
      {"at the end", 6, 6, "XY", "abcdefXY"},
      {"after a gap", 6, 8, "XY", std::string("abcdef\0\0XY", 10)},
      {"after a cut, across the old bytes", 2, 4, "XY", std::string("ab\0\0XY", 6)},
      {"after a cut, at the end", 2, 2, "XY", "abXY"},
      {"into an emptied stream", 0, 3, "XY", std::string("\0\0\0XY", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s = Make("abcdef");
    ASSERT_EQ(s->SetSize(c.shrinkTo), S_OK);
    const auto count = static_cast<std::uint32_t>(std::strlen(c.bytes));
    std::uint32_t written = 0;
    EXPECT_EQ(s->WriteAt(c.offset, c.bytes, count, &written), S_OK);
    EXPECT_EQ(written, count);
    EXPECT_EQ(s->Contents(), c.expected);
  }
  // Chunk after chunk, as a copy writes: every byte lands where it was written.
  Stream grown = Make("");
  std::string expected;
  for (int chunk = 0; chunk < 40; ++chunk) {
    const std::string bytes(1000 + chunk, static_cast<char>('A' + chunk % 26));
    // The write offset is the size of `expected` before this chunk is added to it, so each write
    // starts exactly at the end. The chunks of 1000 to 1039 bytes add up to 40780.
    ASSERT_EQ(
        grown->WriteAt(expected.size(), bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr),
        S_OK);
    expected += bytes;
  }
  EXPECT_EQ(grown->Contents(), expected);
}

TEST(KorMemoryILockBytes2, OpenModesFollowTheFileStream) {
  struct Case {
    const char* label;
    std::uint32_t mode;
    const char* afterOpen;
    bool writable;
  };
  // The low bits choose the access: 0 reads, 1 writes, 2 does both. The truncate flag takes effect
  // only with write access, so the first case keeps "old".
  const Case cases[] = {
      {"read with truncate flag keeps bytes", 0x80008000u, "old", false},
      {"write with truncate flag empties", 0x80008001u, "", true},
      {"read-write with truncate flag empties", 0x80008002u, "", true},
      {"write without the flag keeps bytes", 0x1u, "old", true},
      {"share-deny-none read", 0x80008040u, "old", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Stream s = MakeClosed("old");
    EXPECT_EQ(s->Open(c.mode, 0, 0, nullptr), S_OK);
    EXPECT_TRUE(s->IsOpen());
    EXPECT_EQ(s->Contents(), c.afterOpen);
    EXPECT_EQ(s->WriteAt(0, "N", 1, nullptr), c.writable ? S_OK : STG_E_ACCESSDENIED);
    // On a writable stream this also removes the "N" just written, which is why the contents are
    // empty after Close.
    EXPECT_EQ(s->SetSize(0), c.writable ? S_OK : STG_E_ACCESSDENIED);
    EXPECT_EQ(s->Close(0), S_OK);
    // Closed, the stream moves no byte.
    EXPECT_EQ(s->WriteAt(0, "Z", 1, nullptr), E_UNEXPECTED);
    EXPECT_EQ(s->SetSize(7), E_UNEXPECTED);
    EXPECT_EQ(s->Contents(), c.writable ? "" : "old");
  }
}

TEST(KorMemoryILockBytes2, CountsOpensAndClosesAndAllowsOneOpenAtATime) {
  Stream s = MakeClosed("abc");
  EXPECT_EQ(s->Close(0), S_FALSE);
  EXPECT_EQ(s->Open(3, 0, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(s->Open(0x80008000u, 0, 0, nullptr), S_OK);
  // The refused second Open must leave the first in force: its mode stays and reads go on. Neither
  // this call nor the one with mode 3 adds to OpenCount, just as a Close answered with S_FALSE
  // does not add to CloseCount.
  EXPECT_EQ(s->Open(0x1, 0, 0, nullptr), E_UNEXPECTED);
  EXPECT_EQ(s->OpenMode(), 0x80008000u);
  EXPECT_EQ(Read(s.get(), 0, 3), "abc");
  EXPECT_EQ(s->Close(0), S_OK);
  EXPECT_EQ(s->Close(0), S_FALSE);
  EXPECT_EQ(s->OpenCount(), 1);
  EXPECT_EQ(s->CloseCount(), 1);
  EXPECT_FALSE(s->IsOpen());
  // A stream that is not open moves no byte, as the file stream; Stat still answers.
  HRESULT hr = S_OK;
  EXPECT_EQ(Read(s.get(), 1, 5, &hr), "");
  EXPECT_EQ(hr, E_UNEXPECTED);
  EXPECT_EQ(s->Flush(), E_UNEXPECTED);
  STATSTG st;
  EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize, 3u);
}

TEST(KorMemoryILockBytes2, AnswersItsThreeInterfacesWithAReference) {
  KorILockBytes2* raw = nullptr;
  ASSERT_EQ(KorCreateMemoryILockBytes2("xyz", 3, &raw), S_OK);
  auto* impl = static_cast<KorMemoryILockBytes2*>(raw);
  EXPECT_EQ(impl->RefCount(), 1u);
  for (const IID* iid : {&IID_KorILockBytes2, &IID_KorILockBytes}) {
    void* out = nullptr;
    EXPECT_EQ(raw->QueryInterface(*iid, &out), S_OK);
    EXPECT_EQ(out, static_cast<void*>(raw));
  }
  void* unknown = nullptr;
  EXPECT_EQ(raw->QueryInterface(IID_KorBaseUnknown, &unknown), S_OK);
  // The cast to the base may change the address, so the comparison goes through the same
  // conversion instead of using `raw`.
  EXPECT_EQ(unknown, static_cast<void*>(static_cast<KorBaseUnknown*>(impl)));
  // One reference from creation, two from the loop and one from the last query make 4. Three are
  // released below, so the object must still open and read before the final Release.
  EXPECT_EQ(impl->RefCount(), 4u);
  // Any non-null address will do here; it shows that a failed query does not write to the out
  // pointer.
  void* untouched = &unknown;
  EXPECT_EQ(raw->QueryInterface(KorGuid("01234567-89ab-cdef-0123-456789abcdef"), &untouched), E_NOINTERFACE);
  EXPECT_EQ(untouched, static_cast<void*>(&unknown));
  static_cast<KorBaseUnknown*>(unknown)->Release();
  raw->Release();
  raw->Release();
  ASSERT_EQ(raw->Open(KOR_STGM_READ, 0, 0, nullptr), S_OK);
  EXPECT_EQ(Read(raw, 0, 3), "xyz");
  raw->Release();
}

TEST(KorMemoryILockBytes2, CreationRefusesMissingArguments) {
  KorILockBytes2* out = nullptr;
  EXPECT_EQ(KorCreateMemoryILockBytes2(nullptr), E_INVALIDARG);
  EXPECT_EQ(KorCreateMemoryILockBytes2(nullptr, 4, &out), E_INVALIDARG);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(KorCreateMemoryILockBytes2(&out), S_OK);
  STATSTG st;
  EXPECT_EQ(out->Stat(&st, 1), S_OK);
  EXPECT_EQ(st.cbSize, 0u);
  out->Release();
}

TEST(KorMemoryILockBytes2, RefusesASizeThatCannotBeHeld) {
  Stream s = Make("");
  // The offset is 2^64 - 2, so adding the 2 bytes wraps to 0. An end computed without an overflow
  // check would look like a tiny size and pass.
  EXPECT_EQ(s->WriteAt(~std::uint64_t{0} - 1, "ab", 2, nullptr), E_OUTOFMEMORY);
  EXPECT_EQ(s->SetSize(~std::uint64_t{0}), E_OUTOFMEMORY);
  EXPECT_EQ(s->Contents(), "");
}

}  // namespace
