// The S3 site, its stream and its client through the in-process fake store (tests/support).
#include "sites/s3/KorOrbS3VaultSite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbStreamSizes.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/os/KorErrno.h"
#include "sites/s3/KorS3Config.h"
#include "sites/s3/KorS3Errors.h"
#include "sites/s3/KorS3MassiveTransfer.h"
#include "sites/s3/KorS3Stream.h"
#include "sites/s3/KorS3Upload.h"
#include "tests/support/KorFakeS3Transport.h"
#include "tests/support/KorLogCapture.h"
#include "tests/support/KorTestTempFolder.h"

namespace {

using namespace kor_s3;

// Byte i is (i * 131 + seed * 7 + i / 4099) mod 256, so with seed 1 the data starts 7, 138. The i
// / 4099 term tells distant blocks apart: 8 MiB further on, i * 131 is the same mod 256, but i /
// 4099 has grown by 2046 or 2047, so a part stored in the wrong place fails the comparison.
std::string Pattern(std::size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 4099) & 0xFF);
  return s;
}

// Fixture that runs a real site over the in-process store, with bucket "b" ready. GoogleTest
// builds a new fixture for each test, so objects, recorded requests and queued answers do not
// carry over from one test to the next.
class S3Site : public ::testing::Test {
 protected:
  // KorTemp points at the fixture's own folder before the site starts, which is what lets
  // StagingFolderEmpty speak for this test alone.
  void SetUp() override {
    ::setenv("KorTemp", temp_.Path().c_str(), 1);
    fake_->CreateBucket("b");
    Config config;
    config.accessKey = "AKIDTEST";
    config.secretKey = "very-secret-key";
    config.sessionToken = "session-token-value";
    config.endpoint = "http://127.0.0.1:9";
    config.pathStyle = true;
    config.backoffBaseMs = 0;
    // The retry tests count on this value: a failure that is retried uses up three answers before
    // it is reported.
    config.maxAttempts = 3;
    // First read-ahead window of 1 MiB; the GET counts and the offsets in the read tests are
    // worked out from it.
    config.readAhead = 1 << 20;
    Configure(config);
  }
  // The site is reference counted and held by a raw pointer, so it is given back here by Release
  // and not deleted. The temporary folder is a member and outlives this call.
  void TearDown() override {
    site_->Release();
    ::unsetenv("KorTemp");
  }
  // ASSERT_EQ returns from the enclosing function, which must therefore return void. A failure
  // here during SetUp is fatal, so GoogleTest skips the test body but still runs TearDown.
  void Configure(const Config& config) { ASSERT_EQ(site_->Start(config, fake_), S_OK); }

  // Hands out a stream that is connected but not opened: the caller picks the mode with Open, and
  // may set an expected digest before that. The pointer holds the stream's reference, so letting
  // it go out of scope releases the stream.
  KorArkSR<KorILockBytes2> Stream(const std::string& key) {
    KorOrbURLConnection connection;
    EXPECT_EQ(site_->OpenConnection(Url(key), connection, nullptr), S_OK);
    KorArkSR<KorILockBytes2> stream;
    connection.GetILockBytes2(*stream.Put());
    return stream;
  }
  // The bucket takes the place of the host and the key is the identifier, passed unescaped.
  static KorOrbUrl Url(const std::string& key, const std::string& bucket = "b") {
    return KorOrbUrl(KorArkKeyString("s3"), KorArkKeyString(bucket.c_str()), KorUnicodeString(key));
  }
  // Writes `bytes` through a stream opened as copy targets are, in chunks of `chunk` bytes.
  HRESULT WriteAll(const std::string& key, const std::string& bytes, std::size_t chunk = 300000) {
    KorArkSR<KorILockBytes2> s = Stream(key);
    HRESULT hr = s->Open(0x80008001u, 0x800000u, 0, nullptr);
    for (std::size_t at = 0; SUCCEEDED(hr) && at < bytes.size(); at += chunk) {
      const auto n = static_cast<std::uint32_t>(std::min(chunk, bytes.size() - at));
      std::uint32_t written = 0;
      hr = s->WriteAt(at, bytes.data() + at, n, &written);
    }
    // Close runs even when Open or a write failed, so the stream can drop its upload. The earlier
    // error wins over the result of Close, and a failure that first shows at Close is still
    // returned.
    const HRESULT closed = s->Close(0);
    return FAILED(hr) ? hr : closed;
  }
  std::string ReadAll(const std::string& key, std::uint32_t chunk = 300000, HRESULT* result = nullptr) {
    KorArkSR<KorILockBytes2> s = Stream(key);
    std::string out;
    HRESULT hr = s->Open(0x80008000u, 0, 0, nullptr);
    std::string buffer(chunk, '\0');
    // The offset moves by the bytes received, not by the bytes asked for, so short reads are
    // handled. The end of the object is a successful read of 0 bytes, which leaves hr at S_OK.
    for (std::uint64_t at = 0; SUCCEEDED(hr);) {
      std::uint32_t got = 0;
      hr = s->ReadAt(at, buffer.data(), chunk, &got);
      if (FAILED(hr) || got == 0) break;
      out.append(buffer.data(), got);
      at += got;
    }
    s->Close(0);
    if (result) *result = hr;
    return out;
  }
  // Sees files that have a name in the folder; a staging file that is open but unlinked does not
  // show up here.
  bool StagingFolderEmpty() const { return std::filesystem::is_empty(temp_.Path()); }

  KorTestTempFolder temp_;
  std::shared_ptr<KorFakeS3Transport> fake_ = std::make_shared<KorFakeS3Transport>();
  KorOrbS3VaultSite* site_ = new KorOrbS3VaultSite();
};

// Checks ReadAt at the edges: a read that crosses the end is cut short, and one at or past the end
// succeeds with 0 bytes.
TEST_F(S3Site, RangeReadsServeTheBytesAskedAndNothingPastTheEnd) {
  const std::string bytes = Pattern(3 * 1024 * 1024 + 17);
  fake_->PutObject("b", "r.bin", bytes);
  KorArkSR<KorILockBytes2> s = Stream("r.bin");
  ASSERT_EQ(s->Open(0, 0, 0, nullptr), S_OK);
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::uint32_t count;
    std::size_t expected;
  };
  // With 1 MiB windows the read at 1048573 takes 3 bytes before the boundary and 4 after it, yet
  // must return 7 in one call. The object has 3145745 bytes, so 100 bytes asked at 3145735 give
  // 10.
  const Case cases[] = {{"first byte", 0, 1, 1},           {"middle", 1000, 1000, 1000},
                        {"across windows", (1 << 20) - 3, 7, 7}, {"last bytes", bytes.size() - 10, 100, 10},
                        {"at the end", bytes.size(), 5, 0},  {"past the end", bytes.size() + 99, 5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string buffer(c.count, '?');
    // Starts at a value no case expects, so a ReadAt that leaves the count untouched is noticed in
    // the two cases that expect 0.
    std::uint32_t got = 99;
    EXPECT_EQ(s->ReadAt(c.offset, buffer.data(), c.count, &got), S_OK);
    EXPECT_EQ(got, c.expected);
    // The offset is clamped because substr throws when the position is beyond the size; a position
    // equal to the size gives an empty string.
    EXPECT_TRUE(buffer.substr(0, got) == bytes.substr(std::min<std::size_t>(c.offset, bytes.size()), c.expected));
  }
  STATSTG st;
  EXPECT_EQ(s->Stat(&st, 1), S_OK);
  EXPECT_EQ(st.cbSize, bytes.size());
  // Each GET must name the version it expects, with the ETag in quotes as HTTP writes it. This is
  // what lets the store refuse a range of a replaced object.
  for (const auto& r : fake_->Requests()) {
    if (r.method == "GET") {
      EXPECT_EQ(r.Header("if-match"), "\"" + fake_->GetObject("b", "r.bin").etag + "\"");
    }
  }
}

// ReadAll makes one more call after the last byte, to see the 0 that ends its loop. The exact GET
// count also proves that this call sends no request.
TEST_F(S3Site, ReadAheadMakesTheCopyLoopCheapAndGrowsWhileSequential) {
  const std::string bytes = Pattern(7 << 20);
  fake_->PutObject("b", "big", bytes);
  fake_->ClearRequests();
  EXPECT_TRUE(ReadAll("big") == bytes);
  // 1 MiB, then 2 and 4 MiB windows: three GETs for 7 MiB read 300000 bytes at a time (25 reads).
  EXPECT_EQ(fake_->CountOf("GET"), 3);
  EXPECT_EQ(fake_->CountOf("HEAD"), 1);
}

TEST_F(S3Site, EmptyAndMissingObjects) {
  fake_->PutObject("b", "empty", "");
  HRESULT hr = E_FAIL;
  EXPECT_EQ(ReadAll("empty", 300000, &hr), "");
  EXPECT_EQ(hr, S_OK);
  KorArkSR<KorILockBytes2> s = Stream("missing");
  // A failed Open leaves the stream unopened, so the ReadAt that follows must answer E_UNEXPECTED
  // and not try the store again.
  EXPECT_EQ(s->Open(0, 0, 0, nullptr), kNotFound);
  std::uint32_t got = 7;
  char c;
  EXPECT_EQ(s->ReadAt(0, &c, 1, &got), E_UNEXPECTED);  // never opened
  KorOrbURLConnection connection;
  // A key that ends in a slash, and the empty key of the bucket itself, count as folders and get
  // no stream.
  EXPECT_EQ(site_->OpenConnection(Url("dir/"), connection, nullptr), KorHResultFromErrno(EISDIR));
  EXPECT_EQ(site_->OpenConnection(Url(""), connection, nullptr), KorHResultFromErrno(EISDIR));
  const KorOrbUrl local(KorArkKeyString("file"), KorArkKeyString("b"), KorUnicodeString("x"));
  EXPECT_EQ(site_->OpenConnection(local, connection, nullptr), E_INVALIDARG);
  // S_FALSE is a success code, so a caller that tests with SUCCEEDED would take a missing object
  // for an existing one; compare with S_OK. A missing bucket answers the same way as a missing
  // key.
  EXPECT_EQ(site_->QueryUrl(Url("missing"), nullptr), S_FALSE);
  EXPECT_EQ(site_->QueryUrl(Url("empty"), nullptr), S_OK);
  EXPECT_EQ(site_->QueryUrl(Url("x", "nobucket"), nullptr), S_FALSE);
  // No WriteAt happens for empty content, so Close alone must create the object of 0 bytes.
  EXPECT_EQ(WriteAll("zero", ""), S_OK);
  EXPECT_TRUE(fake_->HasObject("b", "zero"));
}

TEST_F(S3Site, AnObjectChangedDuringAReadFailsTheRead) {
  fake_->PutObject("b", "v", Pattern(3 << 20, 1));
  KorArkSR<KorILockBytes2> s = Stream("v");
  ASSERT_EQ(s->Open(0, 0, 0, nullptr), S_OK);
  std::string buffer(300000, '\0');
  std::uint32_t got = 0;
  ASSERT_EQ(s->ReadAt(0, buffer.data(), 300000, &got), S_OK);
  // Same size, other bytes, so the ETag is what gives the change away.
  fake_->PutObject("b", "v", Pattern(3 << 20, 2));
  // The first read fetched a window of 1 MiB. Offset 2 MiB lies outside it, so a new GET must go
  // out with the former ETag and be refused. The count must drop from 300000 to 0, so that no
  // stale length is used with the buffer.
  EXPECT_EQ(s->ReadAt(2 << 20, buffer.data(), 300000, &got), kChanged);
  EXPECT_EQ(got, 0u);
}

TEST_F(S3Site, SequentialWritesGoUpInPartsAndTheObjectAppearsAtClose) {
  struct Case {
    const char* name;
    std::size_t size;
    int parts;  // 0: one PUT
  };
  // Parts are 8 MiB: 16 MiB + 5 bytes makes 8 MiB, 8 MiB and 5 bytes, hence 3. Exactly 16 MiB
  // still expects 0 parts, so a multipart upload begins only when the data goes beyond 16 MiB.
  const Case cases[] = {{"small: one PUT", 5 << 20, 0}, {"three parts", (16 << 20) + 5, 3}, {"exactly two parts", 16 << 20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->ClearRequests();
    const std::string bytes = Pattern(c.size, static_cast<unsigned>(c.size));
    KorArkSR<KorILockBytes2> s = Stream("w");
    ASSERT_EQ(s->Open(0x80008001u, 0, 0, nullptr), S_OK);
    for (std::size_t at = 0; at < bytes.size(); at += 300000) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(300000, bytes.size() - at));
      ASSERT_EQ(s->WriteAt(at, bytes.data() + at, n, nullptr), S_OK);
    }
    // Taken before Close: the size must count all bytes accepted so far, whether they were sent or
    // are still held by the stream.
    STATSTG st;
    ASSERT_EQ(s->Stat(&st, 1), S_OK);
    EXPECT_EQ(st.cbSize, bytes.size());
    ASSERT_EQ(s->Close(0), S_OK);
    EXPECT_TRUE(fake_->GetObject("b", "w").bytes == bytes);
    int parts = 0;
    // The comparison is added as 0 or 1. Requests with a partNumber in the query are parts, so a
    // plain PUT of the whole object is not counted.
    for (const auto& r : fake_->Requests()) parts += r.method == "PUT" && r.query.find("partNumber") != std::string::npos;
    EXPECT_EQ(parts, c.parts);
    EXPECT_EQ(fake_->UploadsInProgress(), 0u);
    EXPECT_TRUE(StagingFolderEmpty());
  }
}

TEST_F(S3Site, EveryBodyCarriesItsContentMd5AndNoSecretReachesALogLine) {
  KorLogCapture capture;
  // One byte over 16 MiB forces a multipart upload, so the checks below cover the requests that
  // start and complete it as well as the parts.
  ASSERT_EQ(WriteAll("m", Pattern((16 << 20) + 1)), S_OK);
  for (const auto& r : fake_->Requests()) {
    SCOPED_TRACE(r.method + " " + r.query);
    // Requests without a body, which have nothing to digest, are left out; the session token is
    // required on them too.
    if (r.bodySize > 0) {
      EXPECT_FALSE(r.Header("content-md5").empty());
    }
    EXPECT_EQ(r.Header("x-amz-security-token"), "session-token-value");
  }
  // Queued without a method, so the next request gets it, whichever it is. One answer is enough
  // because a 403 AccessDenied is not retried.
  fake_->Queue({403, "AccessDenied"});
  HRESULT hr = S_OK;
  ReadAll("m", 300000, &hr);
  EXPECT_EQ(hr, E_ACCESSDENIED);
  const auto lines = capture.ErrorTexts("ORB_S3");
  // Without this check the loop below would pass on an empty list and prove nothing about the log.
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_NE(line.find("s3://b/m"), std::string::npos) << line;
    EXPECT_NE(line.find("403 AccessDenied"), std::string::npos) << line;
    for (const char* secret : {"very-secret-key", "session-token-value", "Signature=", "AKIDTEST"})
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
}

// Each case leaves the sequential path by a backward write, a SetSize or a mode that keeps the old
// bytes. The results of the calls inside the lambdas are not looked at; the bytes stored at Close
// decide.
TEST_F(S3Site, RandomWritesAndSetSizeGoThroughAStagingFileThatIsRemoved) {
  fake_->PutObject("b", "old", "0123456789");
  struct Case {
    const char* name;
    std::uint32_t mode;
    std::function<void(KorILockBytes2&)> write;
    std::string expected;
  };
  const Case cases[] = {
      {"backward write in a new object", 0x80008001u,
       [](KorILockBytes2& s) {
         // "XY" lands on offsets 2 and 3 of "abcdef". None of the ten old bytes may survive, since
         // this mode starts the object anew.
         s.WriteAt(0, "abcdef", 6, nullptr);
         s.WriteAt(2, "XY", 2, nullptr);
       },
       "abXYef"},
      {"SetSize cuts", 0x80008001u,
       [](KorILockBytes2& s) {
         s.WriteAt(0, "abcdef", 6, nullptr);
         s.SetSize(3);
       },
       "abc"},
      {"read-write keeps the old bytes", KOR_STGM_READWRITE,
       [](KorILockBytes2& s) {
         // "0123456789" becomes "0123ZZ6789"; the two bytes read back, "01", are then appended at
         // offset 10. The count from ReadAt is used as the length, so a failed read appends
         // nothing and the comparison fails.
         s.WriteAt(4, "ZZ", 2, nullptr);
         char c[3] = {};
         std::uint32_t got = 0;
         s.ReadAt(0, c, 2, &got);
         s.WriteAt(10, c, got, nullptr);
       },
       "0123ZZ678901"},
      {"write without truncation keeps the old bytes", KOR_STGM_WRITE,
       [](KorILockBytes2& s) { s.WriteAt(8, "!", 1, nullptr); }, "01234567!9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one key, and the previous case has just rewritten it.
    fake_->PutObject("b", "old", "0123456789");
    KorArkSR<KorILockBytes2> s = Stream("old");
    ASSERT_EQ(s->Open(c.mode, 0, 0, nullptr), S_OK);
    c.write(*s);
    EXPECT_TRUE(StagingFolderEmpty());  // the staging file has no name from the start
    ASSERT_EQ(s->Close(0), S_OK);
    EXPECT_EQ(fake_->GetObject("b", "old").bytes, c.expected);
  }
}

TEST_F(S3Site, AFailedCloseAbortsTheUploadAndLeavesTheObjectAsItWas) {
  fake_->PutObject("b", "keep", "before");
  struct Case {
    const char* name;
    std::size_t size;
    KorFakeS3Transport::Canned failure;
    // 16 MiB + 100 bytes makes three parts, and with three attempts each that is nine answers.
    // With fewer, a retry could succeed and the upload might go through.
    int times;  // answers queued: every attempt of a retried failure
    HRESULT expected;
  };
  const Case cases[] = {
      {"single PUT refused", 100, {403, "AccessDenied"}, 1, E_ACCESSDENIED},
      {"a part keeps failing", (16 << 20) + 100, {500, "InternalError"}, 9, E_FAIL},
      {"server gone", (16 << 20) + 100, {0, "", TransportError::kConnect}, 9, kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case may stop before it has used all nine answers; the rest would otherwise hit the next
    // case.
    fake_->ClearQueue();
    // Limited to PUT, so the requests that start and abort the multipart upload still reach the
    // store. That is how the upload can be gone afterwards even in the "server gone" case.
    for (int i = 0; i < c.times; ++i) fake_->Queue(c.failure, "PUT");
    EXPECT_EQ(WriteAll("keep", Pattern(c.size)), c.expected);
    EXPECT_TRUE(fake_->GetObject("b", "keep").bytes == "before");
    EXPECT_EQ(fake_->UploadsInProgress(), 0u);
    EXPECT_TRUE(StagingFolderEmpty());
  }
}

// Dropping the last reference without Close must count as giving up: the upload is aborted, not
// completed with what was written so far.
TEST_F(S3Site, AStreamReleasedWithoutCloseLeavesNothing) {
  {
    KorArkSR<KorILockBytes2> s = Stream("dropped");
    ASSERT_EQ(s->Open(0x80008001u, 0, 0, nullptr), S_OK);
    const std::string bytes = Pattern((16 << 20) + 1);
    ASSERT_EQ(s->WriteAt(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr), S_OK);
    // Shows that the write really started a multipart upload, so the 0 after the block is the work
    // of the release.
    EXPECT_EQ(fake_->UploadsInProgress(), 1u);
  }
  EXPECT_FALSE(fake_->HasObject("b", "dropped"));
  EXPECT_EQ(fake_->UploadsInProgress(), 0u);
}

// Offset 10 lies in a part that has already been sent, and a staging file could no longer bring it
// back. The small backward writes of the staging test work because nothing has been sent at that
// point.
TEST_F(S3Site, AWriteBehindABytesAlreadySentSpoilsTheStream) {
  KorArkSR<KorILockBytes2> s = Stream("spoiled");
  ASSERT_EQ(s->Open(0x80008001u, 0, 0, nullptr), S_OK);
  const std::string bytes = Pattern((16 << 20) + 1);
  ASSERT_EQ(s->WriteAt(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr), S_OK);
  EXPECT_EQ(s->WriteAt(10, "x", 1, nullptr), STG_E_INVALIDFUNCTION);
  // The error sticks: Close repeats it and aborts, so a caller that ignored the failed WriteAt
  // still learns that no object was stored.
  EXPECT_EQ(s->Close(0), STG_E_INVALIDFUNCTION);
  EXPECT_FALSE(fake_->HasObject("b", "spoiled"));
  EXPECT_EQ(fake_->UploadsInProgress(), 0u);
}

TEST_F(S3Site, AnExpectedMd5IsStoredAndChecked) {
  const std::string bytes = Pattern((16 << 20) + 3);
  struct Case {
    const char* name;
    std::string md5;
    HRESULT expected;
  };
  // The real MD5: the ETag of a single-part object of the same bytes.
  fake_->PutObject("b", "ref", bytes);
  const std::string real = fake_->GetObject("b", "ref").etag;
  // The wrong digest is well formed, so it can be refused only by comparing it with the bytes
  // written.
  const Case cases[] = {{"right digest", real, S_OK}, {"wrong digest", "5d41402abc4b2a76b9719d911017c592", kBadDigest}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = std::string("md5-") + c.name;
    KorArkSR<KorILockBytes2> s = Stream(key);
    // Size and digest are announced before Open. The cast relies on the site handing out
    // KorS3Stream objects for its connections.
    static_cast<KorS3Stream*>(s.get())->ExpectUpload(bytes.size(), c.md5);
    ASSERT_EQ(s->Open(0x80008001u, 0, 0, nullptr), S_OK);
    ASSERT_EQ(s->WriteAt(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr), S_OK);
    EXPECT_EQ(s->Close(0), c.expected);
    EXPECT_EQ(fake_->HasObject("b", key), SUCCEEDED(c.expected));
    if (SUCCEEDED(c.expected)) {
      EXPECT_EQ(fake_->GetObject("b", key).metadata.at("md5"), real);
    }
  }
  EXPECT_EQ(fake_->UploadsInProgress(), 0u);
}

// A multipart upload stores the digest taken of its source first: a source that changes before its bytes
// are all read (a local file rewritten meanwhile) aborts the upload, and no object has a wrong digest.
TEST_F(S3Site, AnUploadWhoseSourceChangedAfterItsDigestIsAbortedNotStored) {
  const std::string before = Pattern((16 << 20) + 3);  // above the multipart threshold
  std::string after = before;
  // Flips one bit at offset 8388609, just past the first 8 MiB. The length stays the same, so the
  // change can be found only through the digest of the bytes read.
  after[after.size() / 2] ^= 1;
  fake_->PutObject("b", "ref", before);
  const std::string digest = fake_->GetObject("b", "ref").etag;
  struct Case {
    const char* name;
    const std::string* bytes;
    HRESULT expected;
  };
  const Case cases[] = {{"unchanged", &before, S_OK}, {"changed after its digest", &after, kChanged}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = std::string("upload-") + c.name;
    const std::string& bytes = *c.bytes;
    // Copies from any offset and keeps no position, so parts can be read in any order or at the
    // same time. It refers to the string, which must live until UploadFrom returns.
    const RandomRead read = [&bytes](std::uint64_t offset, char* buffer, std::size_t count) {
      std::memcpy(buffer, bytes.data() + offset, count);
      return S_OK;
    };
    // Both cases pass the digest of the unchanged bytes, as if it had been taken before the source
    // was rewritten.
    EXPECT_EQ(UploadFrom(*site_->Client(), "b", key, bytes.size(), read, digest, site_->PartExecutor()),
              c.expected);
    EXPECT_EQ(fake_->HasObject("b", key), SUCCEEDED(c.expected));
    if (SUCCEEDED(c.expected)) {
      EXPECT_EQ(fake_->GetObject("b", key).metadata.at("md5"), digest);
    }
  }
  EXPECT_EQ(fake_->UploadsInProgress(), 0u);
}

TEST_F(S3Site, DigestsComeFromTheStoredMd5TheEtagOrTheBytes) {
  const std::string bytes = Pattern((16 << 20) + 9);
  fake_->PutObject("b", "ref", bytes);
  const std::string md5 = fake_->GetObject("b", "ref").etag;
  ASSERT_EQ(WriteAll("multi", bytes), S_OK);  // multipart, no MD5 known: read back
  ASSERT_EQ(kor_s3::TransferOne(*site_, Url("multi"), Url("copy"), ""), S_OK);
  struct Case {
    const char* key;
    int gets;
  };
  // "ref" is a single-part object whose ETag is its MD5, so no GET is needed. "multi" and "copy"
  // have no usable digest and are read back, with one GET for all 16 MiB + 9 bytes and not the
  // growing windows of a stream.
  for (const Case& c : {Case{"ref", 0}, Case{"multi", 1}, Case{"copy", 1}}) {
    SCOPED_TRACE(c.key);
    fake_->ClearRequests();
    KorMD5 digest;
    ASSERT_EQ(site_->GetStreamMD5(Url(c.key), digest), S_OK);
    EXPECT_EQ(kor_s3::Md5Text(digest), md5);
    EXPECT_EQ(fake_->CountOf("GET"), c.gets);
  }
  // On failure the digest must keep its default value, so it cannot be taken for the digest of
  // some content.
  KorMD5 none;
  EXPECT_EQ(site_->GetStreamMD5(Url("missing"), none), kNotFound);
  EXPECT_TRUE(none.IsEqual(KorMD5::DEFAULT_KorMD5));
}

TEST_F(S3Site, OddKeysRoundTripThroughStreamsAndListings) {
  // Covers a space and UTF-8 beyond ASCII, characters with a meaning in queries, a literal "%20"
  // that must not turn into a space, a key of 902 bytes, and characters that XML answers have to
  // escape.
  const std::vector<std::string> keys = {"sp ace/\xc3\xbc\xe2\x82\xac.txt", "a+b=c&d", "percent%20lit",
                                         "x/" + std::string(900, 'n'), "<tag>&\"q\""};
  for (const std::string& key : keys) {
    SCOPED_TRACE(key.substr(0, 20));
    // The key is also the content, so an object stored or read under another key shows up as wrong
    // bytes.
    ASSERT_EQ(WriteAll(key, key), S_OK);
    EXPECT_EQ(fake_->GetObject("b", key).bytes, key);
    EXPECT_EQ(ReadAll(key), key);
  }
  std::vector<std::pair<KorOrbUrl, std::uint64_t>> listed;
  ASSERT_EQ(site_->ListUnder(Url(""), listed), S_OK);
  EXPECT_EQ(listed.size(), keys.size());
}

TEST_F(S3Site, ListingPagesAndDeletesGoInBatchesOfAThousand) {
  std::vector<std::string> keys;
  for (int i = 0; i < 2500; ++i) {
    char name[32];
    // Zero padding makes the store's byte order equal the numeric order, which is why the last key
    // listed is k02499.
    std::snprintf(name, sizeof name, "dir/k%05d", i);
    keys.push_back(name);
    fake_->PutObject("b", name, "x");
  }
  fake_->PutObject("b", "other/z", "y");
  fake_->ClearRequests();
  std::vector<std::pair<KorOrbUrl, std::uint64_t>> listed;
  // "dir" is given without a slash and still means what lies below "dir/"; "other/z" must stay
  // out. The 2500 keys come in pages of 1000, 1000 and 500, hence three GETs, and the deletes
  // split into three POSTs in the same way.
  ASSERT_EQ(site_->ListUnder(Url("dir"), listed), S_OK);
  ASSERT_EQ(listed.size(), 2500u);
  EXPECT_EQ(listed.back().first.GetIdentifier().ConvertToChar(), "dir/k02499");
  EXPECT_EQ(fake_->CountOf("GET"), 3);
  ListPage page;
  // With "/" as delimiter, the 2501 keys fold into two prefixes, so a single page is enough.
  ASSERT_EQ(site_->Client()->List("b", "", "/", "", 1000, page), S_OK);
  EXPECT_EQ(page.prefixes, (std::vector<std::string>{"dir/", "other/"}));
  std::vector<std::string> failed;
  ASSERT_EQ(site_->Client()->DeleteMany("b", keys, failed), S_OK);
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(fake_->CountOf("POST"), 3);
  EXPECT_EQ(fake_->Keys("b"), (std::vector<std::string>{"other/z"}));
}

// The expected number of requests is the queued answers plus, where the case ends in success, the
// one the store answers itself. The third case stops at the limit of three attempts.
TEST_F(S3Site, RetriesBackOffOnTransientFailuresOnly) {
  fake_->PutObject("b", "k", "abc");
  struct Case {
    const char* name;
    std::vector<KorFakeS3Transport::Canned> answers;
    HRESULT expected;
    int requests;
  };
  const Case cases[] = {
      {"503 then success", {{503, "SlowDown"}}, S_OK, 2},
      {"reset, timeout, success", {{0, "", TransportError::kReset}, {0, "", TransportError::kTimeout}}, S_OK, 3},
      {"500 on every attempt", {{500, "InternalError"}, {500, "InternalError"}, {500, "InternalError"}}, E_FAIL, 3},
      {"403 is not retried", {{403, "AccessDenied"}}, E_ACCESSDENIED, 1},
      {"404 is not retried", {{404, "NoSuchKey"}}, kNotFound, 1},
      {"409 conflict", {{409, "OperationAborted"}}, kConflict, 1},
      {"no transport is not retried", {{0, "", TransportError::kUnavailable}}, kNoTransport, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->ClearRequests();
    // Each case uses up its whole queue, so nothing has to be cleared in between; a new case with
    // spare answers would disturb the next one.
    for (const auto& answer : c.answers) fake_->Queue(answer);
    ObjectInfo info;
    EXPECT_EQ(site_->Client()->Head("b", "k", info), c.expected);
    EXPECT_EQ(static_cast<int>(fake_->Requests().size()), c.requests);
  }
}

TEST_F(S3Site, ClockSkewIsTakenFromTheServersDate) {
  fake_->PutObject("b", "k", "abc");
  // Unlike other 403 answers, this one is retried: the client takes the time from the Date header,
  // corrects its offset and signs again.
  fake_->Queue({403, "RequestTimeTooSkewed", TransportError::kNone, "Fri, 24 May 2013 00:00:00 GMT"});
  ObjectInfo info;
  ASSERT_EQ(site_->Client()->Head("b", "k", info), S_OK);
  const auto requests = fake_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Header("x-amz-date").substr(0, 8), "20130524");
  // The offset is in seconds, server time minus local time. It is more than a year negative on any
  // machine whose clock is past May 2014.
  EXPECT_LT(site_->Client()->ClockOffset(), -3600L * 24 * 365);
}

TEST_F(S3Site, ErrorMappingTable) {
  struct Case {
    long status;
    const char* code;
    HRESULT expected;
  };
  // The status alone does not decide: 404, 409 and 400 each appear twice with different results,
  // told apart by the error code.
  const Case cases[] = {{404, "NoSuchKey", kNotFound},        {404, "NoSuchBucket", kNoBucket},
                        {403, "SignatureDoesNotMatch", E_ACCESSDENIED}, {409, "BucketNotEmpty", kNotEmpty},
                        {409, "BucketAlreadyExists", kConflict}, {412, "PreconditionFailed", kChanged},
                        {400, "BadDigest", kBadDigest},       {400, "EntityTooSmall", E_INVALIDARG},
                        {503, "SlowDown", kBusy},             {501, "NotImplemented", E_NOTIMPL},
                        {500, "InternalError", E_FAIL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(MapS3Error(c.status, c.code), c.expected);
  }
}

TEST_F(S3Site, PartSizesKeepUploadsWithinTheLimits) {
  struct Case {
    std::uint64_t total;
    std::uint64_t part;
  };
  // Parts are at least 8 MiB and grow in whole MiB so that at most 9000 are needed. 100 GiB / 9000
  // is about 11.4 MiB, rounded up to 12, which gives 8534 parts; 5 TiB / 9000 is about 582.5 MiB,
  // rounded up to 583, which gives 8993.
  const Case cases[] = {{0, 8 << 20}, {64ull << 20, 8 << 20}, {100ull << 30, 12ull << 20}, {5ull << 40, 583ull << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    EXPECT_EQ(PartSizeFor(c.total), c.part);
    EXPECT_LE((c.total + c.part - 1) / c.part, 9000u);
  }
  // A stream does not know its total size, so the part size depends on the part number. The three
  // values fit a doubling after every 2000 parts: (10000 - 1) / 2000 = 4, and 8 MiB doubled four
  // times is 128 MiB.
  EXPECT_EQ(StreamingPartSize(1), 8u << 20);
  EXPECT_EQ(StreamingPartSize(2001), 16u << 20);
  EXPECT_EQ(StreamingPartSize(10000), 128u << 20);
}

TEST_F(S3Site, MassiveCopiesInsideTheStoreAndFromLocalFiles) {
  fake_->CreateBucket("c");
  KorArkArray<KorOrbUrl> sources, targets;
  for (int i = 0; i < 20; ++i) {
    const std::string key = "s/" + std::to_string(i);
    // Size and seed differ for each object, so a source copied to a neighbour's target is noticed.
    fake_->PutObject("b", key, Pattern(1000 + i, i));
    sources.Append(Url(key));
    targets.Append(Url(key, "c"));
  }
  const std::string big = Pattern((16 << 20) + 7);
  // The temporary stream is closed at the end of the statement, so the file is complete on disk
  // before the copy opens it.
  std::ofstream(temp_.Path("big.bin"), std::ios::binary) << big;
  KorOrbUrl fileUrl(KorUnicodeString("file:///" + temp_.Path("big.bin").substr(1)));
  sources.Append(fileUrl);
  targets.Append(Url("up/big.bin", "c"));
  KorArkSR<KorIOrbMassiveCopy> copier;
  ASSERT_EQ(site_->CreateCopy(*copier.Put(), nullptr), S_OK);
  KorIOrbMassiveCopy2* copy2 = nullptr;
  // QueryInterface hands out a reference of its own, so copy2 needs a Release besides the one made
  // by the smart pointer.
  ASSERT_EQ(copier->QueryInterface(IID_KorIOrbMassiveCopy2, reinterpret_cast<void**>(&copy2)), S_OK);
  EXPECT_EQ(copy2->Copy(sources, targets, nullptr, 1), S_OK);
  copy2->Release();
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(fake_->GetObject("c", "s/" + std::to_string(i)).bytes == Pattern(1000 + i, i));
  const auto uploaded = fake_->GetObject("c", "up/big.bin");
  EXPECT_TRUE(uploaded.bytes == big);
  // Stored in one piece, so its ETag is the plain MD5 that the multipart upload must have recorded
  // in its metadata.
  fake_->PutObject("b", "ref", big);
  EXPECT_EQ(uploaded.metadata.at("md5"), fake_->GetObject("b", "ref").etag);
  EXPECT_GT(fake_->CountOf("PUT"), 20);  // server-side copies and parts
}

TEST_F(S3Site, AFailedMassiveCopyIsLoggedWithoutTheTargetsSecrets) {
  fake_->PutObject("b", "s/1", "x");
  KorArkSR<KorIOrbMassiveCopy> copier;
  ASSERT_EQ(site_->CreateCopy(*copier.Put(), nullptr), S_OK);
  KorIOrbMassiveCopy2* copy2 = nullptr;
  ASSERT_EQ(copier->QueryInterface(IID_KorIOrbMassiveCopy2, reinterpret_cast<void**>(&copy2)), S_OK);
  KorLogCapture capture;
  const HRESULT hr =
      copy2->Copy({Url("s/1")}, {KorOrbUrl(KorUnicodeString("https://u:pw@abc1/t/1?t=SECRET"))}, nullptr, 1);
  copy2->Release();
  EXPECT_TRUE(FAILED(hr));
  const auto lines = capture.ErrorTexts("ORB_S3");
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 tests for a prefix. The logged target has lost "u:pw@" and "?t=SECRET"
  // but keeps host and path, so the line still says which copy failed.
  EXPECT_EQ(lines[0].rfind("S3 copy from s3://b/s/1 to https://abc1/t/1 failed [0x", 0), 0u) << lines[0];
}

// A store holding one object too large for CopyObject ("b/huge"), which answers what a server-side copy
// of it asks. After `replaceAfter` part copies (0: never) the object is replaced: a part copy asking for
// the former version (x-amz-copy-source-if-match) is then refused with 412, as a real store does.
class HugeSourceStore final : public Transport {
 public:
  explicit HugeSourceStore(int replaceAfter) : replaceAfter_(replaceAfter) {}
  // Works out the kind of request from method, URL and headers. The order matters: the POST with
  // "?uploads" starts an upload and must be tested before the general POST, which completes one.
  // The lock covers the whole answer, since part copies may arrive from several threads.
  void Send(const HttpRequest& request, HttpResponse& response) override {
    std::lock_guard<std::mutex> lock(mutex_);
    response = HttpResponse{};
    response.status = 200;
    const std::string url = request.url;
    if (request.method == "HEAD") {
      // 1 GiB over the limit for a single CopyObject, so the copy has to go through a multipart
      // upload.
      response.headers["content-length"] = std::to_string(kMaxCopySize + (1ull << 30));
      response.headers["etag"] = "\"" + etag_ + "\"";
    } else if (request.method == "POST" && url.find("?uploads") != std::string::npos) {
      response.body =
          "<InitiateMultipartUploadResult><UploadId>u1</UploadId></InitiateMultipartUploadResult>";
    } else if (request.method == "PUT" && !Header(request, "x-amz-copy-source").empty()) {
      const std::string wanted = Header(request, "x-amz-copy-source-if-match");
      if (!wanted.empty() && wanted != "\"" + etag_ + "\"") {
        response.status = 412;
        response.body = "<Error><Code>PreconditionFailed</Code></Error>";
        return;
      }
      response.body = "<CopyPartResult><ETag>\"p\"</ETag></CopyPartResult>";
      // The part that reaches the count is still answered with success and the version changes
      // after it. With 1, the first part succeeds and the second is refused. The counter is at
      // least 1 here, so a limit of 0 never matches.
      if (++copied_ == replaceAfter_) etag_ = "v2";
    } else if (request.method == "POST") {
      completed_ = true;
      response.body = "<CompleteMultipartUploadResult><ETag>\"c-2\"</ETag></CompleteMultipartUploadResult>";
    } else if (request.method == "DELETE") {
      aborted_ = true;
      response.status = 204;
    } else {
      // Any other request, such as a GET that would bring the bytes to the client, is refused, so
      // the copy must stay inside the store.
      response.status = 400;
    }
  }
  bool Completed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return completed_;
  }
  bool Aborted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return aborted_;
  }

 private:
  // The name is compared exactly, including case; an absent header gives "", which Send treats as
  // no condition.
  static std::string Header(const HttpRequest& request, const std::string& name) {
    for (const auto& [n, v] : request.headers) {
      if (n == name) return v;
    }
    return "";
  }
  mutable std::mutex mutex_;
  const int replaceAfter_;
  std::string etag_ = "v1";
  int copied_ = 0;
  bool completed_ = false, aborted_ = false;
};

TEST(S3LargeCopy, ASourceReplacedDuringAPartCopyFailsTheCopy) {
  struct Case {
    const char* label;
    int replaceAfter;
    HRESULT result;
    bool completed;
  };
  const Case cases[] = {
      {"source unchanged", 0, S_OK, true},
      {"source replaced after the first part", 1, kChanged, false},
      {"source replaced after three parts", 3, kChanged, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    KorLogCapture quiet;
    auto store = std::make_shared<HugeSourceStore>(c.replaceAfter);
    Config config;
    config.accessKey = "AKIDTEST";
    config.secretKey = "very-secret-key";
    config.endpoint = "http://127.0.0.1:9";
    config.pathStyle = true;
    config.maxAttempts = 1;
    // One thread makes the part copies run one after another, so "after three parts" means the
    // same on each run.
    config.partThreads = 1;
    auto* site = new KorOrbS3VaultSite();
    ASSERT_EQ(site->Start(config, store), S_OK);
    const auto url = [](const char* bucket, const char* key) {
      return KorOrbUrl(KorArkKeyString("s3"), KorArkKeyString(bucket), KorUnicodeString(key));
    };
    EXPECT_EQ(TransferOne(*site, url("b", "huge"), url("c", "copy"), ""), c.result);
    EXPECT_EQ(store->Completed(), c.completed);
    // The upload has to end one way or the other: completed when the source stayed the same,
    // aborted when it was replaced, never left open.
    EXPECT_EQ(store->Aborted(), !c.completed);
    site->Release();
  }
}

// Each case adds a source that ranks higher: files, then the environment, then properties. The
// endpoint follows from the region when none is given, and a given one loses its trailing slash.
TEST(S3Config, ConventionsAndPropertiesInTheirOrder) {
  KorTestTempFolder dir;
  std::ofstream(dir.Path("credentials")) << "[default]\naws_access_key_id = FILEKEY\naws_secret_access_key = FILESECRET\n"
                                            "[other]\naws_access_key_id = OTHERKEY\naws_secret_access_key = OTHERSECRET\n";
  // This file writes "[profile other]" where the credentials file has "[other]", as the AWS tools
  // do. The indented addressing_style belongs to "s3" and keeps pathStyle false for the custom
  // endpoint; the other cases with a custom endpoint expect true.
  std::ofstream(dir.Path("config")) << "[default]\nregion = eu-west-3\n[profile other]\nregion = ap-south-1\n"
                                       "endpoint_url = http://127.0.0.1:18080\ns3 =\n  addressing_style = virtual\n";
  struct Env {
    const char* name;
    const char* value;
  };
  struct Case {
    const char* name;
    std::vector<Env> env;
    std::map<std::string, std::string> properties;
    std::string accessKey, region, endpoint;
    bool pathStyle;
  };
  const Case cases[] = {
      {"files, default profile", {}, {}, "FILEKEY", "eu-west-3", "https://s3.eu-west-3.amazonaws.com", false},
      {"AWS_PROFILE", {{"AWS_PROFILE", "other"}}, {}, "OTHERKEY", "ap-south-1", "http://127.0.0.1:18080", false},
      {"environment over files",
       {{"AWS_ACCESS_KEY_ID", "ENVKEY"}, {"AWS_SECRET_ACCESS_KEY", "s"}, {"AWS_DEFAULT_REGION", "us-west-1"},
        {"AWS_ENDPOINT_URL", "http://localhost:9000/"}},
       {}, "ENVKEY", "us-west-1", "http://localhost:9000", true},
      {"AWS_REGION over AWS_DEFAULT_REGION", {{"AWS_REGION", "sa-east-1"}, {"AWS_DEFAULT_REGION", "us-west-1"}}, {},
       "FILEKEY", "sa-east-1", "https://s3.sa-east-1.amazonaws.com", false},
      {"properties over everything", {{"AWS_ACCESS_KEY_ID", "ENVKEY"}},
       {{"S3.AccessKeyId", "PROPKEY"}, {"S3.Endpoint", "https://store.example:8443"}, {"S3.Region", "r1"}},
       "PROPKEY", "r1", "https://store.example:8443", true},
  };
  const char* names[] = {"AWS_PROFILE", "AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN", "AWS_REGION",
                         "AWS_DEFAULT_REGION", "AWS_ENDPOINT_URL", "AWS_ENDPOINT_URL_S3", "AWS_CA_BUNDLE"};
  // Values are copied into strings because the pointer from getenv may become invalid once the
  // environment is changed below.
  std::map<std::string, std::string> saved;
  for (const char* name : names) {
    if (const char* v = std::getenv(name)) saved[name] = v;
  }
  ::setenv("AWS_SHARED_CREDENTIALS_FILE", dir.Path("credentials").c_str(), 1);
  ::setenv("AWS_CONFIG_FILE", dir.Path("config").c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the machine or the previous case has set, so a case sees just its own variables
    // and the two files.
    for (const char* name : names) ::unsetenv(name);
    for (const Env& e : c.env) ::setenv(e.name, e.value, 1);
    Config config;
    std::string error;
    ASSERT_EQ(LoadConfig(c.properties, config, error), S_OK) << error;
    EXPECT_EQ(config.accessKey, c.accessKey);
    EXPECT_EQ(config.region, c.region);
    EXPECT_EQ(config.endpoint, c.endpoint);
    EXPECT_EQ(config.pathStyle, c.pathStyle);
  }
  Config config;
  std::string error;
  // The error text must name the rejected value or property, so that a user can find the setting
  // to change.
  EXPECT_EQ(LoadConfig({{"S3.Endpoint", "ftp://x"}}, config, error), E_INVALIDARG);
  EXPECT_NE(error.find("ftp://x"), std::string::npos);
  EXPECT_EQ(LoadConfig({{"S3.Threads", "0"}}, config, error), E_INVALIDARG);
  EXPECT_NE(error.find("S3.Threads"), std::string::npos);
  for (const char* name : names) ::unsetenv(name);
  for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
  ::unsetenv("AWS_SHARED_CREDENTIALS_FILE");
  ::unsetenv("AWS_CONFIG_FILE");
}

}  // namespace
