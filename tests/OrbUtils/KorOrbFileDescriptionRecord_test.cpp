// The byte form of file descriptions: the exact bytes of both versions, reading back, damaged and
// truncated descriptions, and the stream calls of writing and reading.
#include "OrbUtils/KorOrbFileDescriptionRecord.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/KorArk/KorArkHex.h"
#include "platform/KorSysTS/KorMemoryILockBytes2.h"
#include "tests/support/KorFakeILockBytes2.h"

namespace {

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

KorUuid Owner() {
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(i);
  return KorUuid(bytes);
}

// "FD_MAGIC_HEADER_", '1', the text of file:///C:/data/a.bin, 'i', sixteen 'F'.
const std::string kVersion1 = FromHex(
    "46445f4d414749435f4845414445525f3115000000660069006c0065003a002f"
    "002f002f0043003a002f0064006100740061002f0061002e00620069006e0069"
    "46464646464646464646464646464646");
// "FD_MAGIC_HEADER_", '2', the text of file://tmp/LS/a.fd, 'm', sixteen 'F', the owner 00..0f.
const std::string kVersion2 = FromHex(
    "46445f4d414749435f4845414445525f3212000000660069006c0065003a002f"
    "002f0074006d0070002f004c0053002f0061002e00660064006d464646464646"
    "46464646464646464646000102030405060708090a0b0c0d0e0f");

FileDescriptionRecord ReadBack(const std::string& bytes, HRESULT* hr) {
  auto stream = KorFakeILockBytes2::Create(bytes);
  FileDescriptionRecord record;
  record.version = '?';
  *hr = ReadFileDescriptionRecord(*stream, &record);
  return record;
}

TEST(FileDescriptionRecord, BothVersionsHaveTheirExactBytesAndReadBack) {
  struct Case {
    char version;
    KorUuid owner;
    const char* url;
    int behaviour;
    const std::string& bytes;
  };
  const Case cases[] = {
      {'1', KorUuid(), "file:///C:/data/a.bin", FD::FileDescriptionInPlace, kVersion1},
      {'2', Owner(), "file://tmp/LS/a.fd", FD::FileDescriptionManaged, kVersion2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const KorOrbUrl url{KorUnicodeString(c.url)};
    ASSERT_EQ(url.ToUnicodeString(), KorUnicodeString(c.url));
    auto stream = KorFakeILockBytes2::Create();
    ASSERT_EQ(WriteFileDescriptionRecord(FileDescriptionRecord::Make(c.version, c.owner, url, c.behaviour),
                                         *stream),
              S_OK);
    EXPECT_EQ(stream->Contents(), c.bytes);
    EXPECT_EQ(stream->OpNames(), (std::vector<std::string>{"Open", "WriteAt", "Close"}));
    EXPECT_EQ(stream->Calls()[0].mode, KOR_STGM_WRITE | KOR_STGM_TRUNCATE);

    HRESULT hr;
    FileDescriptionRecord back = ReadBack(c.bytes, &hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(back.version, c.version);
    EXPECT_TRUE(back.url == url);
    EXPECT_EQ(back.behaviour, c.behaviour);
    EXPECT_EQ(back.owner, c.owner);
    EXPECT_EQ(std::string(back.reserved.begin(), back.reserved.end()), std::string(16, 'F'));
  }
}

TEST(FileDescriptionRecord, ARewriteHoldsExactlyTheNewRecord) {
  // A stream that honours the open mode, holding a longer description (and more) than the new one.
  const std::string old = kVersion2 + "trailing bytes of an older, longer description";
  auto stream = KorArkSR<KorMemoryILockBytes2>::Adopt(KorMemoryILockBytes2::Create(old));
  const KorOrbUrl url{KorUnicodeString("file:///C:/data/a.bin")};
  ASSERT_EQ(WriteFileDescriptionRecord(
                FileDescriptionRecord::Make('1', KorUuid(), url, FD::FileDescriptionInPlace), *stream),
            S_OK);
  const std::vector<unsigned char> bytes = stream->Bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kVersion1);
}

TEST(FileDescriptionRecord, BehaviourLetters) {
  EXPECT_EQ(FileDescriptionLetterOf(FD::FileDescriptionManaged), 'm');
  EXPECT_EQ(FileDescriptionLetterOf(FD::FileDescriptionInPlace), 'i');
  EXPECT_EQ(FileDescriptionLetterOf(FD::FileDescriptionUnmanaged), 'u');
  EXPECT_EQ(FileDescriptionLetterOf(0), 'm');
  EXPECT_EQ(FileDescriptionLetterOf(7), 'm');
  EXPECT_EQ(FileDescriptionBehaviorOf('m'), 1);
  EXPECT_EQ(FileDescriptionBehaviorOf('i'), 2);
  EXPECT_EQ(FileDescriptionBehaviorOf('u'), 3);
  EXPECT_EQ(FileDescriptionBehaviorOf('x'), 3);
  EXPECT_EQ(FileDescriptionBehaviorOf('M'), 3);

  std::string other = kVersion1;
  other[17 + 4 + 2 * 21] = 'x';
  HRESULT hr;
  EXPECT_EQ(ReadBack(other, &hr).behaviour, FD::FileDescriptionUnmanaged);
  EXPECT_EQ(hr, S_OK);
}

TEST(FileDescriptionRecord, AWrongMagicOrAVersionBelowOneIsRefused) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string badMagic = kVersion2;
  badMagic[3] = 'm';
  std::string version0 = kVersion2;
  version0[16] = '0';
  std::string versionHigh = kVersion2;
  versionHigh[16] = '\x80';  // a character below '1'
  const Case cases[] = {
      {"empty", ""},
      {"magic only in part", kVersion2.substr(0, 10)},
      {"wrong magic", badMagic},
      {"version 0", version0},
      {"version byte missing", kVersion2.substr(0, 16)},
      {"version 0x80", versionHigh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HRESULT hr;
    FileDescriptionRecord back = ReadBack(c.bytes, &hr);
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_EQ(back.version, '?');  // untouched
  }
}

TEST(FileDescriptionRecord, EveryTruncationPastTheVersionReadsWithDefaults) {
  for (std::size_t size = 17; size <= kVersion2.size(); ++size) {
    SCOPED_TRACE(size);
    HRESULT hr;
    FileDescriptionRecord back = ReadBack(kVersion2.substr(0, size), &hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(back.version, '2');
    const bool hasUrl = size >= 17 + 4 + 2 * 18;
    const bool hasLetter = hasUrl && size >= 17 + 4 + 2 * 18 + 1;
    const bool hasReserved = hasLetter && size >= 17 + 4 + 2 * 18 + 1 + 16;
    EXPECT_EQ(back.url.IsSet(), hasUrl ? 1 : 0);
    EXPECT_EQ(back.behaviour, FD::FileDescriptionManaged);  // 'm' stored, 'm' by default
    EXPECT_EQ(back.reserved[0], hasReserved ? 'F' : 0);
    EXPECT_EQ(back.owner.IsNull(), size < kVersion2.size());
  }
}

TEST(FileDescriptionRecord, RandomBytesNeverReadPastTheStream) {
  std::mt19937 random(20261224);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 120, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    if (round % 2 == 0) bytes.replace(0, std::min<std::size_t>(17, bytes.size()), kVersion2.substr(0, 17));
    HRESULT hr;
    ReadBack(bytes, &hr);
    EXPECT_TRUE(hr == S_OK || hr == E_INVALIDARG) << hr;
  }
}

TEST(FileDescriptionRecord, StreamFailuresAreAnswered) {
  const FileDescriptionRecord record =
      FileDescriptionRecord::Make('1', KorUuid(), KorOrbUrl(KorUnicodeString("file://tmp/a")), 2);
  struct Case {
    KorFakeOp op;
    HRESULT code;
    std::vector<std::string> calls;
    std::uint32_t closeFlag;  // of the last call, when it is Close
  };
  const Case cases[] = {
      {KorFakeOp::kOpen, E_ACCESSDENIED, {"Open"}, 0},
      {KorFakeOp::kWriteAt, STG_E_MEDIUMFULL, {"Open", "WriteAt", "Close"}, KOR_CLOSE_DISCARD},
      {KorFakeOp::kClose, STG_E_WRITEFAULT, {"Open", "WriteAt", "Close"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KorFakeOpName(c.op));
    auto stream = KorFakeILockBytes2::Create();
    stream->FailOn(c.op, c.code);
    EXPECT_EQ(WriteFileDescriptionRecord(record, *stream), c.code);
    EXPECT_EQ(stream->OpNames(), c.calls);
    EXPECT_EQ(stream->Calls().back().flag, c.closeFlag);
  }
  // A short write is a failure too, and what it wrote is not published.
  auto shortStream = KorFakeILockBytes2::Create();
  shortStream->LimitWritesTo(10);
  EXPECT_EQ(WriteFileDescriptionRecord(record, *shortStream), E_FAIL);
  EXPECT_EQ(shortStream->Calls().back().flag, KOR_CLOSE_DISCARD);

  // Reading: the open's failure; a successful open leaves the stream open for the caller.
  auto unreadable = KorFakeILockBytes2::Create(kVersion1);
  unreadable->FailOn(KorFakeOp::kOpen, STG_E_ACCESSDENIED);
  FileDescriptionRecord back;
  EXPECT_EQ(ReadFileDescriptionRecord(*unreadable, &back), STG_E_ACCESSDENIED);
  auto readable = KorFakeILockBytes2::Create(kVersion1);
  EXPECT_EQ(ReadFileDescriptionRecord(*readable, &back), S_OK);
  EXPECT_EQ(readable->Calls()[0].mode, KOR_STGM_READ);
  EXPECT_EQ(readable->OpenDepth(), 1);
}

}  // namespace
