/*
 * Checks a binary stream that writes and reads integers, strings, key strings, UUIDs and raw bytes
 * over memory, files, lock bytes and platform streams. A test binds the stream first, sets the
 * byte order, then transfers values in a fixed sequence, because the data carries no type marks.
 * The first failure is kept and returned by later calls until it is cleared. Several tests use
 * inner blocks because destroying a stream is what writes its pending bytes or closes what it
 * opened.
 */
#include "platform/KorArk/KorWArkBinaryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/KorArk/KorMemoryStream.h"
#include "tests/support/KorFakeILockBytes2.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Copies the bytes out, so the result does not depend on the stream's buffer staying alive.
Bytes Written(const KorWArkBinaryStream& s) {
  const unsigned char* data = nullptr;
  std::uint64_t size = 0;
  EXPECT_EQ(s.GetMemoryBuffer(&data, &size), S_OK);
  return Bytes(data, data + size);
}

KorUuid CountingUuid() {
  unsigned char b[16];
  // Sixteen different bytes in rising order make any swap within the UUID visible.
  for (int i = 0; i < 16; ++i) b[i] = static_cast<unsigned char>(i);
  return KorUuid(b);
}

// An int, a string, a key string and a UUID, in that order.
void WriteRecord(KorWArkBinaryStream& s) {
  // All four bytes differ, so the output shows the byte order directly.
  s.WriteInt(0x01020304);
  s.WriteString(KorUnicodeString("Ab"), 0);
  s.WriteKeyString(KorArkKeyString("k"));
  s.WriteUuid(CountingUuid());
}

TEST(KorWArkBinaryStream, EncodingsAreFixedBytes) {
  // The UUID is expected unchanged in every case: the byte order setting does not apply to it.
  const Bytes uuid = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // The head is 18 bytes: 4 for the integer, a 4-byte count and 4 bytes of UTF-16 for "Ab", then a
  // 4-byte count and 2 bytes for "k". Counts are in code units, not bytes, so "Ab" has count 2.
  // Big-endian order swaps the integer, the counts and each code unit.
  struct Case {
    const char* name;
    KorArkEndianness order;
    KorArkCompatibilityMode mode;
    Bytes head;
  } cases[] = {
      {"little-endian",
       KorArkLittleEndian,
       KorArkCompatibilityCurrent,
       {4, 3, 2, 1, 2, 0, 0, 0, 'A', 0, 'b', 0, 1, 0, 0, 0, 'k', 0}},
      {"little-endian, mode 1",
       KorArkLittleEndian,
       KorArkCompatibilityMode1,
       {4, 3, 2, 1, 2, 0, 0, 0, 'A', 0, 'b', 0, 1, 0, 0, 0, 'k', 0}},
      {"big-endian, mode 3",
       KorArkBigEndian,
       KorArkCompatibilityMode3,
       {1, 2, 3, 4, 0, 0, 0, 2, 0, 'A', 0, 'b', 0, 0, 0, 1, 0, 'k'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KorWArkBinaryStream s;
    ASSERT_EQ(s.BindToMemory(), S_OK);
    // The order has to be set before the first write, since it shapes the bytes as they are
    // produced.
    s.SetEndianness(c.order);
    s.SetCompatibilityMode(c.mode);
    WriteRecord(s);
    ASSERT_EQ(s.GetResult(), S_OK);
    Bytes expected = c.head;
    expected.insert(expected.end(), uuid.begin(), uuid.end());
    EXPECT_EQ(Written(s), expected);
  }
}

TEST(KorWArkBinaryStream, ValuesReadBackInEitherByteOrder) {
  // The texts cover a count of zero, plain ASCII and characters beyond it. The last one is six
  // code units long, as the final character takes two.
  const KorUnicodeString texts[] = {
      KorUnicodeString(""), KorUnicodeString("plain"),
      KorUnicodeString("\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80")};  // é, a surrogate pair
  for (KorArkEndianness order : {KorArkLittleEndian, KorArkBigEndian}) {
    for (const KorUnicodeString& text : texts) {
      SCOPED_TRACE(std::to_string(order) + " " + text.ConvertToChar());
      KorWArkBinaryStream out;
      out.BindToMemory();
      out.SetEndianness(order);
      out.WriteInt(-123456789);
      out.WriteString(text);
      out.WriteKeyString(KorArkKeyString(text));
      KorUuid id = KorUuid::Generate();
      out.WriteUuid(id);
      out.WriteBytes("xyz", 3);
      ASSERT_EQ(out.GetResult(), S_OK);
      Bytes bytes = Written(out);

      KorWArkBinaryStream in;
      // The reader works on the copied bytes, which stay alive for as long as it does.
      in.BindToMemory(bytes.data(), bytes.size());
      // Nothing in the data tells the byte order, so the reader must be given the one used for
      // writing.
      in.SetEndianness(order);
      std::int32_t value = 0;
      KorUnicodeString readText;
      KorArkKeyString key;
      KorUuid readId;
      char tail[3];
      EXPECT_EQ(in.ReadInt(value), S_OK);
      EXPECT_EQ(in.ReadString(readText), S_OK);
      EXPECT_EQ(in.ReadKeyString(key), S_OK);
      EXPECT_EQ(in.ReadUuid(readId), S_OK);
      EXPECT_EQ(in.ReadBytes(tail, 3), S_OK);
      EXPECT_EQ(value, -123456789);
      EXPECT_EQ(readText, text);
      EXPECT_TRUE(key == text);
      EXPECT_EQ(readId, id);
      EXPECT_EQ(std::string(tail, 3), "xyz");
      EXPECT_EQ(in.ReadInt(value), STG_E_READFAULT);  // nothing left
    }
  }
}

TEST(KorWArkBinaryStream, DamagedInputGivesAFailureNotAnAllocation) {
  // Each input promises more than it holds or is cut short. The second count reads as -2, the
  // third asks for 10 code units where 2 follow, and the key string count 0x40000000 would need
  // 2^31 bytes, more than a signed 32-bit size can hold.
  struct Case {
    const char* name;
    Bytes bytes;
    int what;  // 0 string, 1 key string, 2 int, 3 uuid, 4 four raw bytes
  } cases[] = {
      {"string count near 2^31", {0xff, 0xff, 0xff, 0x7f, 'a', 0}, 0},
      {"negative string count", {0xfe, 0xff, 0xff, 0xff}, 0},
      {"string count beyond the end", {10, 0, 0, 0, 'a', 0, 'b', 0}, 0},
      {"odd byte of a code unit missing", {1, 0, 0, 0, 'a'}, 0},
      {"key string count beyond the end", {0, 0, 0, 0x40, 'k', 0}, 1},
      {"truncated int", {1, 2, 3}, 2},
      {"truncated UUID", Bytes(15, 7), 3},
      {"truncated raw bytes", Bytes(3, 7), 4},
      {"empty input", {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KorWArkBinaryStream in;
    in.BindToMemory(c.bytes.data(), c.bytes.size());
    in.SetEndianness(KorArkLittleEndian);
    // The targets start with values other than empty or zero, so the checks below show that a
    // failed read clears its output.
    KorUnicodeString text("before");
    KorArkKeyString key("before");
    std::int32_t value = 5;
    KorUuid id = KorUuid::Generate();
    unsigned char raw[4] = {'z', 'z', 'z', 'z'};
    HRESULT hr = c.what == 0   ? in.ReadString(text)
                 : c.what == 1 ? in.ReadKeyString(key)
                 : c.what == 2 ? in.ReadInt(value)
                 : c.what == 3 ? in.ReadUuid(id)
                               : in.ReadBytes(raw, 4);
    EXPECT_EQ(hr, STG_E_READFAULT);
    EXPECT_EQ(in.GetResult(), STG_E_READFAULT);
    // Each line tests only the target its case read into; for the other kinds the second half is
    // true and the line passes.
    EXPECT_TRUE(text.IsEmpty() || c.what != 0);
    EXPECT_TRUE(key.IsNull() || c.what != 1);
    EXPECT_TRUE(value == 0 || c.what != 2);
    EXPECT_TRUE(id.IsNull() || c.what != 3);
    EXPECT_TRUE(Bytes(raw, raw + 4) == Bytes(4, 0) || c.what != 4);
  }
}

TEST(KorWArkBinaryStream, FirstFailureSticksUntilCleared) {
  // In little-endian order these are the integers 9 and 1; the first is read as a string count,
  // the second is left for the read after clearing.
  const Bytes bytes = {9, 0, 0, 0, 1, 0, 0, 0};
  KorWArkBinaryStream in;
  in.BindToMemory(bytes.data(), bytes.size());
  in.SetEndianness(KorArkLittleEndian);
  KorUnicodeString text;
  EXPECT_EQ(in.ReadString(text), STG_E_READFAULT);  // count 9, four bytes left
  std::int32_t value = 0;
  EXPECT_EQ(in.ReadInt(value), STG_E_READFAULT);  // the stream holds the failure
  EXPECT_EQ(value, 0);
  // Flush reports the stored failure too, so a caller can check once after a run of calls.
  EXPECT_EQ(in.Flush(), STG_E_READFAULT);
  in.ClearResult();
  EXPECT_EQ(in.ReadInt(value), S_OK);  // the count was consumed; the next int is there
  EXPECT_EQ(value, 1);
}

TEST(KorWArkBinaryStream, RefusesWhatItCannotDo) {
  KorWArkBinaryStream unbound;
  std::int32_t value = 0;
  EXPECT_EQ(unbound.WriteInt(1), E_UNEXPECTED);
  // Without clearing, the read below would only repeat the failure stored by the write, not show
  // its own.
  unbound.ClearResult();
  EXPECT_EQ(unbound.ReadInt(value), E_UNEXPECTED);
  EXPECT_EQ(unbound.GetMemoryBuffer(nullptr, nullptr), E_UNEXPECTED);

  KorWArkBinaryStream s;
  s.BindToMemory();
  // The second argument of WriteString and ReadString must be 0 here; 1 and 2 are both refused.
  EXPECT_EQ(s.WriteString(KorUnicodeString("a"), 1), E_INVALIDARG);
  s.BindToMemory();
  KorUnicodeString text;
  EXPECT_EQ(s.ReadString(text, 2), E_INVALIDARG);
  EXPECT_EQ(s.BindToILockBytes2(nullptr, 1), E_INVALIDARG);
}

TEST(KorWArkBinaryStream, PlatformFacts) {
#if defined(__x86_64__) || defined(__aarch64__)
  EXPECT_EQ(KorWArkBinaryStream::GetOSEndianness(), KorArkLittleEndian);
#endif
  EXPECT_EQ(KorWArkBinaryStream::GetOptimalBufferSize(), 65536);
  KorWArkBinaryStream s;
  // A new stream takes the byte order of the machine, which is why tests that compare exact bytes
  // set one explicitly.
  EXPECT_EQ(s.GetEndianness(), KorWArkBinaryStream::GetOSEndianness());
  EXPECT_EQ(s.GetCompatibilityMode(), KorArkCompatibilityCurrent);
}

// --- files ---

TEST(KorWArkBinaryStreamFile, WrittenFileReadsBack) {
  KorTestTempFolder dir;
  KorUnicodeString path(dir.Path("table.bin"));
  {
    std::unique_ptr<KorWArkBinaryStream> out;
    ASSERT_EQ(KorWArkBinaryStream::CreateFileStream(path, "wb", &out), S_OK);
    out->SetEndianness(KorArkLittleEndian);
    for (int i = 0; i < 40000; ++i) out->WriteInt(i);  // more than one file buffer
    WriteRecord(*out);
    // Flush confirms that everything went out; the end of the block then destroys the stream
    // before the file is read back.
    EXPECT_EQ(out->Flush(), S_OK);
  }
  std::string onDisk = dir.ReadFile("table.bin");
  // 40000 integers of 4 bytes give 160000, and the record adds its 18-byte head and a 16-byte
  // UUID.
  ASSERT_EQ(onDisk.size(), 160000u + 18 + 16);
  // Bytes 4 to 7 are the second integer, 1, with its low byte first.
  EXPECT_EQ(onDisk.substr(4, 4), std::string("\x01\x00\x00\x00", 4));

  KorWArkBinaryStream in;
  ASSERT_EQ(in.BindToFile(path, "rb"), S_OK);
  in.SetEndianness(KorArkLittleEndian);
  std::int32_t value = -1;
  bool inOrder = true;
  // Folds 40000 checks into one flag; after the first mismatch the && stops further reads.
  for (int i = 0; i < 40000; ++i) inOrder = inOrder && SUCCEEDED(in.ReadInt(value)) && value == i;
  EXPECT_TRUE(inOrder);
  KorUnicodeString text;
  KorArkKeyString key;
  KorUuid id;
  // From here on the reads must follow the order used by WriteRecord.
  EXPECT_EQ(in.ReadInt(value), S_OK);
  EXPECT_EQ(in.ReadString(text), S_OK);
  EXPECT_EQ(in.ReadKeyString(key), S_OK);
  EXPECT_EQ(in.ReadUuid(id), S_OK);
  EXPECT_EQ(text, KorUnicodeString("Ab"));
  EXPECT_EQ(id, CountingUuid());
  EXPECT_EQ(in.ReadInt(value), STG_E_READFAULT);
}

TEST(KorWArkBinaryStreamFile, ClosingWritesPendingBytesAndAppendAddsToTheEnd) {
  KorTestTempFolder dir;
  KorUnicodeString path(dir.Path("f.bin"));
  {
    KorWArkBinaryStream out;
    ASSERT_EQ(out.BindToFile(path, "wb"), S_OK);
    // Nothing flushes explicitly; the bytes reach the file when the block destroys the stream.
    out.WriteBytes("abc", 3);
  }
  {
    KorWArkBinaryStream out;
    ASSERT_EQ(out.BindToFile(path, "ab"), S_OK);
    out.WriteBytes("de", 2);
  }
  EXPECT_EQ(dir.ReadFile("f.bin"), "abcde");
  {
    KorWArkBinaryStream out;
    // Opening with "wb" and writing nothing is enough to cut the five bytes to none.
    ASSERT_EQ(out.BindToFile(path, "wb"), S_OK);  // empties the file
  }
  EXPECT_EQ(dir.ReadFile("f.bin"), "");
}

TEST(KorWArkBinaryStreamFile, ReadWriteModeMixesReadsAndWritesAtOnePosition) {
  KorTestTempFolder dir;
  dir.WriteFile("rw.bin", "abcdef");
  {
    KorWArkBinaryStream s;
    ASSERT_EQ(s.BindToFile(KorUnicodeString(dir.Path("rw.bin")), "r+b"), S_OK);
    // One position serves both directions: reading "ab" moves it to 2, writing "XY" replaces "cd"
    // and moves it to 4, and the next read gives "ef". The third element stays zero and ends the
    // text for the comparisons.
    char got[3] = {};
    EXPECT_EQ(s.ReadBytes(got, 2), S_OK);
    EXPECT_STREQ(got, "ab");
    EXPECT_EQ(s.WriteBytes("XY", 2), S_OK);
    EXPECT_EQ(s.ReadBytes(got, 2), S_OK);  // the pending write goes first
    EXPECT_STREQ(got, "ef");
    EXPECT_EQ(s.ReadBytes(got, 1), STG_E_READFAULT);
  }
  // The failed read at the end does not lose "XY", because the read before it had already pushed
  // the write out.
  EXPECT_EQ(dir.ReadFile("rw.bin"), "abXYef");
}

TEST(KorWArkBinaryStreamFile, BufferedBytesAreDroppedWhenAFailureWasRecorded) {
  // Combines two ways of leaving the file, destruction and binding elsewhere, with and without a
  // recorded failure. The "wb" mode creates the file in all four, so a dropped buffer shows as an
  // empty file.
  struct Case {
    const char* name;
    bool fail;
    bool byRebinding;
    std::string expected;
  } cases[] = {{"destroyed", false, false, "abc"},
               {"destroyed after a failure", true, false, ""},
               {"bound elsewhere", false, true, "abc"},
               {"bound elsewhere after a failure", true, true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KorTestTempFolder dir;
    {
      KorWArkBinaryStream out;
      ASSERT_EQ(out.BindToFile(KorUnicodeString(dir.Path("f.bin")), "wb"), S_OK);
      out.WriteBytes("abc", 3);
      if (c.fail) {
        // The refused argument records a failure without any file error, while "abc" is still in
        // the buffer.
        EXPECT_EQ(out.WriteString(KorUnicodeString("x"), 1), E_INVALIDARG);
      }
      if (c.byRebinding) {
        ASSERT_EQ(out.BindToMemory(), S_OK);
        // Rebinding must settle the old file at once, so it is checked here, before the stream is
        // destroyed.
        EXPECT_EQ(dir.ReadFile("f.bin"), c.expected);
      }
    }
    EXPECT_EQ(dir.ReadFile("f.bin"), c.expected);
  }
}

TEST(KorWArkBinaryStreamFile, WritingToAFileOpenedForReadingFailsAtOnce) {
  KorTestTempFolder dir;
  dir.WriteFile("ro.bin", "abc");
  {
    KorWArkBinaryStream s;
    ASSERT_EQ(s.BindToFile(KorUnicodeString(dir.Path("ro.bin")), "rb"), S_OK);
    // The refusal comes from the write call itself, not later from a flush or on closing.
    EXPECT_EQ(s.WriteInt(7), STG_E_ACCESSDENIED);
    EXPECT_EQ(s.GetResult(), STG_E_ACCESSDENIED);
  }
  EXPECT_EQ(dir.ReadFile("ro.bin"), "abc");
}

TEST(KorWArkBinaryStreamFile, OpenFailuresAreAnswered) {
  KorTestTempFolder dir;
  // A missing file and a missing folder both give Win32 error 2, file not found. An unknown mode
  // and an empty path are refused as invalid arguments.
  struct Case {
    const char* name;
    std::string path;
    const char* mode;
    HRESULT expected;
  } cases[] = {{"missing file", dir.Path("none.bin"), "rb", KorHResultFromWin32(2)},
               {"missing folder", dir.Path("no/such.bin"), "wb", KorHResultFromWin32(2)},
               {"unknown mode", dir.Path("x.bin"), "xb", E_INVALIDARG},
               {"empty path", "", "wb", E_INVALIDARG}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<KorWArkBinaryStream> out;
    EXPECT_EQ(KorWArkBinaryStream::CreateFileStream(KorUnicodeString(c.path), c.mode, &out), c.expected);
    // On failure the caller receives no stream object.
    EXPECT_EQ(out, nullptr);
  }
}

// --- lock bytes and platform streams ---

TEST(KorWArkBinaryStreamLockBytes, AnOpenStreamIsReadAndWrittenFromOffsetZero) {
  auto fake = KorFakeILockBytes2::CreateOpened("");
  {
    KorWArkBinaryStream out;
    // The 1 says that the lock bytes are already open, so the binding neither opens nor closes
    // them.
    ASSERT_EQ(out.BindToILockBytes2(fake->AsLockBytes(), 1), S_OK);
    out.SetEndianness(KorArkLittleEndian);
    out.WriteInt(7);
    out.WriteBytes("xy", 2);
    EXPECT_EQ(out.GetResult(), S_OK);
  }
  EXPECT_EQ(fake->Contents(), std::string("\x07\x00\x00\x00xy", 6));
  EXPECT_EQ(fake->CountOf(KorFakeOp::kOpen) + fake->CountOf(KorFakeOp::kClose), 0);  // the caller's to do
  // The two writes arrive one by one, the integer at offset 0 and the two bytes at offset 4, not
  // joined into one.
  ASSERT_EQ(fake->CallsOf(KorFakeOp::kWriteAt).size(), 2u);
  EXPECT_EQ(fake->CallsOf(KorFakeOp::kWriteAt)[1].offset, 4u);

  KorWArkBinaryStream in;
  // A second binding to the same object begins at offset 0 again, whatever the first one wrote.
  ASSERT_EQ(in.BindToILockBytes2(fake->AsLockBytes(), 1), S_OK);
  in.SetEndianness(KorArkLittleEndian);
  std::int32_t value = 0;
  char xy[3] = {};
  EXPECT_EQ(in.ReadInt(value), S_OK);
  EXPECT_EQ(in.ReadBytes(xy, 2), S_OK);
  EXPECT_EQ(value, 7);
  EXPECT_STREQ(xy, "xy");
  EXPECT_EQ(in.ReadBytes(xy, 1), STG_E_READFAULT);
}

TEST(KorWArkBinaryStreamLockBytes, AClosedStreamIsOpenedAndClosedByTheBinding) {
  auto fake = KorFakeILockBytes2::Create("abcd");
  {
    KorWArkBinaryStream in;
    // With 0 the binding opens the object itself and so also owes the close, which must come only
    // when the stream is destroyed.
    ASSERT_EQ(in.BindToILockBytes2(fake->AsLockBytes(), 0), S_OK);
    // The mode is read-write although this test never writes.
    EXPECT_EQ(fake->CallsOf(KorFakeOp::kOpen).at(0).mode, KOR_STGM_READWRITE);
    EXPECT_EQ(fake->CountOf(KorFakeOp::kClose), 0);
  }
  EXPECT_EQ(fake->CountOf(KorFakeOp::kClose), 1);
  fake->FailOn(KorFakeOp::kOpen, STG_E_ACCESSDENIED);
  KorWArkBinaryStream in;
  EXPECT_EQ(in.BindToILockBytes2(fake->AsLockBytes(), 0), STG_E_ACCESSDENIED);
  // After a failed open the stream stays unbound instead of keeping an object that cannot be used.
  EXPECT_EQ(in.GetStream(), nullptr);
}

TEST(KorWArkBinaryStreamKorStream, ChannelStartsWhereAskedAndHoldsAtMostItsLength) {
  KorMemoryStream* stream = KorMemoryStream::Create("--abcdef");
  // Moves past the two dashes. The channel below is made with -1 for its start, which means the
  // current position, and -1 for its length, which sets no bound.
  ASSERT_EQ(stream->Seek(2, 0, nullptr), S_OK);
  {
    KorWArkBinaryStream s;
    KorArkStream* channel = KorWArkBinaryStream::CreateArkStreamOnKorStream(stream, -1, -1);
    ASSERT_NE(channel, nullptr);
    s.SetStream(channel);
    // SetStream keeps a reference of its own, so the one from creation is given up here and the
    // channel still serves the reads below.
    channel->Release();
    char got[7] = {};
    EXPECT_EQ(s.ReadBytes(got, 6), S_OK);
    EXPECT_STREQ(got, "abcdef");
  }
  {
    KorWArkBinaryStream s;
    // Starts at offset 1 of "--abcdef" with a length of 3, so the channel covers "-ab" whatever
    // position the stream was left at.
    KorArkStream* channel = KorWArkBinaryStream::CreateArkStreamOnKorStream(stream, 1, 3);
    s.SetStream(channel);
    channel->Release();
    char got[5] = {};
    // Asking for four of the three bytes fails without moving the position, since the read after
    // clearing still gets all three.
    EXPECT_EQ(s.ReadBytes(got, 4), STG_E_READFAULT);  // bounded by the length
    s.ClearResult();
    EXPECT_EQ(s.ReadBytes(got, 3), S_OK);
    EXPECT_STREQ(got, "-ab");
    // The channel stands at its end, and a write may not grow it beyond its length even though the
    // stream underneath goes on.
    EXPECT_EQ(s.WriteBytes("z", 1), STG_E_MEDIUMFULL);
  }
  EXPECT_EQ(KorWArkBinaryStream::CreateArkStreamOnKorStream(nullptr, -1, -1), nullptr);
  stream->Release();
}

}  // namespace
