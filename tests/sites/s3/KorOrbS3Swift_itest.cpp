// The S3 site against a real engine: OpenStack Swift's S3 API on 127.0.0.1, started for the test run by
// scripts/swift-s3 (the CTest fixture S3Swift). The store's address and accounts come from the file
// named by S3_TEST_ENV; without it every test fails: the store is part of the suite.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorListValKorOrbReport.h"
#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbStreamSizes.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/sysbase0/KorUuid.h"
#include "sites/KorOrbFileCopyProgress.h"
#include "sites/s3/KorOrbS3VaultSite.h"
#include "sites/s3/KorS3CurlTransport.h"
#include "sites/s3/KorS3Errors.h"
#include "sites/s3/KorS3MassiveTransfer.h"
#include "tests/support/KorTestTempFolder.h"
#include "tests/tools/OrbToolRun.h"

namespace {

using namespace kor_s3;

// Splits each line at its first '=', so a value may itself contain '='. Lines without one are
// skipped, and a repeated name keeps its last value. If the variable is unset or the file can't be
// read, the map comes back empty, which SetUp turns into a failure.
std::map<std::string, std::string> StoreEnv() {
  std::map<std::string, std::string> env;
  const char* file = std::getenv("S3_TEST_ENV");
  std::ifstream in(file ? file : "");
  for (std::string line; std::getline(in, line);) {
    const std::size_t equal = line.find('=');
    if (equal != std::string::npos) env[line.substr(0, equal)] = line.substr(equal + 1);
  }
  return env;
}

// A xorshift generator: the same size and seed give the same bytes again, so a test can compare
// without keeping a copy, and different seeds tell objects apart. The + 1 gives seed 0 a non-zero
// start; from a state of zero, xorshift would produce only zeros.
std::string Pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    s[i] = static_cast<char>(x);
  }
  return s;
}

// The prefix in who picks the account: "OTHER_" reads S3_OTHER_ACCESS_KEY and S3_OTHER_SECRET_KEY,
// the default reads S3_ACCESS_KEY and S3_SECRET_KEY. A name missing from env makes at() throw.
Config StoreConfig(const std::map<std::string, std::string>& env, const char* who = "") {
  Config config;
  config.endpoint = env.at("S3_ENDPOINT");
  config.region = env.at("S3_REGION");
  config.pathStyle = true;
  config.accessKey = env.at(std::string("S3_") + who + "ACCESS_KEY");
  config.secretKey = env.at(std::string("S3_") + who + "SECRET_KEY");
  config.maxAttempts = 8;  // a store on a busy test machine answers 503 now and then
  return config;
}

// Timeouts are copied when the transport is made, so a test that shortens them must change its
// Config before it calls this. The same Config then goes to Start.
std::shared_ptr<Transport> Curl(const Config& config) {
  TransportSettings settings;
  settings.connectTimeoutMs = config.connectTimeoutMs;
  settings.lowSpeedSeconds = config.lowSpeedSeconds;
  return MakeCurlTransport(settings);
}

// Each test works in a bucket of its own, which TearDown empties and deletes. Tests reach the
// store by two routes: manager_ picks a site from the URL, while site_ and client_ are called
// directly, which lets one route check what the other did.
class S3Swift : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = StoreEnv();
    // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still runs.
    // That is why TearDown tests client_ and site_ before it uses them.
    ASSERT_TRUE(env_.count("S3_ENDPOINT")) << "the Swift store of the suite did not start (S3_TEST_ENV)";
    ::setenv("AWS_ACCESS_KEY_ID", env_["S3_ACCESS_KEY"].c_str(), 1);
    ::setenv("AWS_SECRET_ACCESS_KEY", env_["S3_SECRET_KEY"].c_str(), 1);
    ::setenv("AWS_ENDPOINT_URL", env_["S3_ENDPOINT"].c_str(), 1);
    ::setenv("AWS_REGION", env_["S3_REGION"].c_str(), 1);
    // KorTemp points at this folder from here on, so that TearDown can look for temporary files
    // that a transfer forgot to delete.
    std::filesystem::create_directory(temp_.Path("staging"));
    ::setenv("KorTemp", temp_.Path("staging").c_str(), 1);
    int index = 0;
    ASSERT_EQ(KorOrbRegisterS3Site(index), S_OK);
    site_ = new KorOrbS3VaultSite();
    ASSERT_EQ(site_->Start(StoreConfig(env_), Curl(StoreConfig(env_))), S_OK);
    client_ = site_->Client();
    bucket_ = "it-" + KorUuid::Generate().ToUnicodeString().ConvertToChar().substr(0, 8);
    ASSERT_EQ(client_->CreateBucket(bucket_), S_OK);
  }
  // The order matters: uploads are counted before anything is removed, and objects go before the
  // bucket, because S3 refuses to delete a bucket that still holds some. EXPECT rather than ASSERT
  // lets the cleanup go on after a failure.
  void TearDown() override {
    if (client_) {
      std::vector<std::pair<std::string, std::string>> uploads;
      EXPECT_EQ(client_->ListUploads(bucket_, "", uploads), S_OK);
      EXPECT_TRUE(uploads.empty()) << uploads.size() << " multipart uploads left behind";
      // Leftovers have already failed the test here; aborting them keeps their parts from staying
      // in the store.
      for (const auto& [key, id] : uploads) client_->Abort(bucket_, key, id);
      std::vector<ListEntry> objects;
      client_->ListAll(bucket_, "", objects);
      std::vector<std::string> keys, failed;
      for (const ListEntry& o : objects) keys.push_back(o.key);
      EXPECT_EQ(client_->DeleteMany(bucket_, keys, failed), S_OK);
      EXPECT_EQ(client_->DeleteBucket(bucket_), S_OK);
    }
    if (site_) site_->Release();
    // Runs after the site is released, so files it holds until then don't count. Only names that
    // begin with KorOrbS3- are reported.
    for (const auto& entry : std::filesystem::directory_iterator(temp_.Path("staging"))) {
      if (entry.path().filename().string().rfind("KorOrbS3-", 0) == 0) ADD_FAILURE() << "left behind: " << entry.path();
    }
    ::unsetenv("KorTemp");
  }
  KorOrbUrl Url(const std::string& key) const {
    return KorOrbUrl(KorUnicodeString("s3://" + bucket_ + "/" + key));
  }
  KorOrbUrl FileUrl(const std::string& name, const std::string& bytes) {
    std::ofstream(temp_.Path(name), std::ios::binary) << bytes;
    return KorOrbUrl(KorUnicodeString("file:///" + temp_.Path(name).substr(1)));
  }
  // A missing file reads as an empty string, so comparing with "" doesn't show that the file
  // exists.
  std::string FileBytes(const std::string& name) const {
    std::ifstream in(temp_.Path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Reads through client_ directly, not through a site's stream, so it checks what the store
  // really holds. After a failed Get the test goes on with the bytes that had arrived.
  std::string ObjectBytes(const std::string& key) {
    std::ostringstream out;
    struct Sink : BodySink {
      std::ostringstream& out;
      explicit Sink(std::ostringstream& o) : out(o) {}
      bool Write(const char* d, std::size_t n) override { return out.write(d, static_cast<std::streamsize>(n)).good(); }
      // Bytes already in the stream aren't taken back, so a restart from the beginning is refused.
      bool Reset() override { return false; }
    } sink(out);
    EXPECT_EQ(client_->Get(bucket_, key, "", sink), S_OK);
    return out.str();
  }
  // Returns the stream unopened; the caller opens and closes it. The site is a parameter so that a
  // test can read through one with other settings or another account.
  KorArkSR<KorILockBytes2> Stream(KorOrbS3VaultSite& site, const std::string& key) {
    KorOrbURLConnection connection;
    EXPECT_EQ(site.OpenConnection(Url(key), connection, nullptr), S_OK);
    KorArkSR<KorILockBytes2> stream;
    connection.GetILockBytes2(*stream.Put());
    return stream;
  }
  // Sends the bytes in steps of 300000: 1000003 bytes make three full writes and one of 100003.
  // Empty input makes no write at all, just Open and Close, and still has to create an object.
  HRESULT Write(KorOrbS3VaultSite& site, const std::string& key, const std::string& bytes) {
    KorArkSR<KorILockBytes2> s = Stream(site, key);
    HRESULT hr = s->Open(0x80008001u, 0, 0, nullptr);
    for (std::size_t at = 0; SUCCEEDED(hr) && at < bytes.size(); at += 300000) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(300000, bytes.size() - at));
      hr = s->WriteAt(at, bytes.data() + at, n, nullptr);
    }
    // Close is called even after a failed write. The earlier error wins; otherwise the result of
    // Close is returned, so a failure that only shows up there still reaches the test.
    const HRESULT closed = s->Close(0);
    return FAILED(hr) ? hr : closed;
  }

  KorTestTempFolder temp_;
  std::map<std::string, std::string> env_;
  // Created with new and given back with Release in TearDown, never with delete.
  KorOrbS3VaultSite* site_ = nullptr;
  std::shared_ptr<const Client> client_;
  std::string bucket_;
  KorOrbUrlAndStreamManager manager_;
};

TEST_F(S3Swift, EveryOperationThroughTheLibrary) {
  const std::string bytes = Pattern(3 * 1024 * 1024 + 17, 1);
  KorOrbUrl object = Url("dir/a.bin");
  ASSERT_EQ(manager_.CopyUrlToUrl(FileUrl("a.bin", bytes), object, nullptr, 1), S_OK);
  EXPECT_EQ(manager_.QueryUrl(object, nullptr), S_OK);
  // S_FALSE means the question was answered and the object isn't there; it is a success code, so a
  // SUCCEEDED check wouldn't notice it.
  EXPECT_EQ(manager_.QueryUrl(Url("dir/none"), nullptr), S_FALSE);
  KorOrbStreamSizes sizes;
  ASSERT_EQ(manager_.GetSizeOfStreams(KorArkArray<KorOrbUrl>{object}, sizes, nullptr), S_OK);
  ASSERT_EQ(sizes.Size(), 1u);
  KorMD5 digest, expected;
  ASSERT_EQ(manager_.GetStreamMD5(object, digest), S_OK);
  KorMD5 fileDigest;
  // The expected digest comes from a local file with the same bytes, so the store's answer is
  // compared with one that never went through S3.
  ASSERT_EQ(manager_.GetStreamMD5(FileUrl("b.bin", bytes), fileDigest), S_OK);
  EXPECT_TRUE(digest.IsEqual(fileDigest));
  KorListPtrKorOrbUrl list;
  KorOrbUrl missing = Url("dir/none");
  list.Append(&object);
  list.Append(&missing);
  KorListValKorOrbReport reports;
  // One missing URL is enough to turn the overall result into S_FALSE; the reports tell which one
  // it was.
  EXPECT_EQ(manager_.CheckURLs(list, reports), S_FALSE);
  ASSERT_EQ(reports.Size(), 2);
  // This list counts from 1: entry 1 is the object that exists, entry 2 the missing one.
  EXPECT_EQ(reports[1].Flag, 1);
  EXPECT_EQ(reports[2].Flag, 0);
  KorOrbUrl created;
  ASSERT_EQ(manager_.CreateUrlFromUrlPattern(Url("dir/"), created, nullptr), S_OK);
  // The identifier is the key without the bucket, and the new name has to stay under the given
  // prefix.
  EXPECT_EQ(created.GetIdentifier().ConvertToChar().rfind("dir/", 0), 0u);
  ASSERT_EQ(manager_.CopyUrlToUrl(object, FileUrl("back.bin", ""), nullptr, 1), S_OK);
  EXPECT_TRUE(FileBytes("back.bin") == bytes);
  EXPECT_EQ(manager_.ReleaseURL(object, nullptr), S_OK);
  EXPECT_EQ(manager_.QueryUrl(object, nullptr), S_FALSE);
}

TEST_F(S3Swift, RangeReadsAndZeroByteObjects) {
  const std::string bytes = Pattern(1000003, 2);
  ASSERT_EQ(Write(*site_, "r", bytes), S_OK);
  ASSERT_EQ(Write(*site_, "empty", ""), S_OK);
  KorArkSR<KorILockBytes2> s = Stream(*site_, "r");
  ASSERT_EQ(s->Open(0, 0, 0, nullptr), S_OK);
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::uint32_t count;
    std::size_t expected;
  };
  // Offsets are relative to 1000003 bytes. "over the end" starts at 1000000 and asks for 100, but
  // just 3 remain; "past the end" starts at 1000004 and must succeed with 0 bytes rather than
  // fail.
  const Case cases[] = {{"first byte", 0, 1, 1},
                        {"middle", 500000, 4096, 4096},
                        {"suffix", bytes.size() - 10, 10, 10},
                        {"over the end", bytes.size() - 3, 100, 3},
                        {"past the end", bytes.size() + 1, 10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string buffer(c.count, '\0');
    // A value no case expects, so a ReadAt that leaves the count unset is caught, also where the
    // right answer is 0.
    std::uint32_t got = 77;
    ASSERT_EQ(s->ReadAt(c.offset, buffer.data(), c.count, &got), S_OK);
    ASSERT_EQ(got, c.expected);
    // substr throws when its start lies beyond the string, so the offset 1000004 is clamped to
    // 1000003, which gives the empty string expected there.
    EXPECT_TRUE(buffer.substr(0, got) == bytes.substr(std::min<std::size_t>(c.offset, bytes.size()), got));
  }
  EXPECT_EQ(s->Close(0), S_OK);
  KorArkSR<KorILockBytes2> e = Stream(*site_, "empty");
  ASSERT_EQ(e->Open(0, 0, 0, nullptr), S_OK);
  char c;
  std::uint32_t got = 9;
  EXPECT_EQ(e->ReadAt(0, &c, 1, &got), S_OK);
  EXPECT_EQ(got, 0u);
  e->Close(0);
}

TEST_F(S3Swift, AMultipartObjectReadsAcrossItsPartBoundaries) {
  const std::string bytes = Pattern((17 << 20) + 12345, 3);  // parts of 8, 8 and 1 MiB and a bit
  ASSERT_EQ(Write(*site_, "mp", bytes), S_OK);
  ObjectInfo info;
  ASSERT_EQ(client_->Head(bucket_, "mp", info), S_OK);
  EXPECT_EQ(info.size, bytes.size());
  // S3 ends the ETag of a multipart object with a dash and the number of parts, so this proves
  // that three parts were sent.
  EXPECT_EQ(info.etag.substr(info.etag.size() - 2), "-3");
  KorArkSR<KorILockBytes2> s = Stream(*site_, "mp");
  ASSERT_EQ(s->Open(0, 0, 0, nullptr), S_OK);
  // Each read takes 50 bytes from either side of a boundary: for 8388608 it covers 8388558 to
  // 8388657. Swapped, lost or doubled bytes at the seam would show.
  for (std::uint64_t boundary : {8ull << 20, 16ull << 20}) {
    SCOPED_TRACE(boundary);
    std::string buffer(100, '\0');
    std::uint32_t got = 0;
    ASSERT_EQ(s->ReadAt(boundary - 50, buffer.data(), 100, &got), S_OK);
    ASSERT_EQ(got, 100u);
    EXPECT_TRUE(buffer == bytes.substr(boundary - 50, 100));
  }
  s->Close(0);
  KorMD5 digest, local;
  // The ETag of a multipart object isn't the MD5 of its content, so the site must get the digest
  // in another way. It has to equal that of the same bytes in a local file.
  ASSERT_EQ(site_->GetStreamMD5(Url("mp"), digest), S_OK);
  ASSERT_EQ(manager_.GetStreamMD5(FileUrl("mp", bytes), local), S_OK);
  EXPECT_TRUE(digest.IsEqual(local));
}

TEST_F(S3Swift, AnObjectChangedDuringAReadFailsTheRead) {
  ASSERT_EQ(Write(*site_, "v", Pattern(3 << 20, 4)), S_OK);
  site_->Client();
  Config config = StoreConfig(env_);
  // With 1 MiB of read-ahead, the first read can't bring in the whole 3 MiB object. The later read
  // at 2 MiB therefore has to go back to the store, where it meets the new version.
  config.readAhead = 1 << 20;
  KorOrbS3VaultSite* small = new KorOrbS3VaultSite();
  ASSERT_EQ(small->Start(config, Curl(config)), S_OK);
  KorArkSR<KorILockBytes2> s = Stream(*small, "v");
  ASSERT_EQ(s->Open(0, 0, 0, nullptr), S_OK);
  std::string buffer(300000, '\0');
  std::uint32_t got = 0;
  ASSERT_EQ(s->ReadAt(0, buffer.data(), 300000, &got), S_OK);
  // The new content has the same length and differs only in its seed, so the size can't give the
  // change away.
  ASSERT_EQ(Write(*site_, "v", Pattern(3 << 20, 5)), S_OK);
  EXPECT_EQ(s->ReadAt(2 << 20, buffer.data(), 300000, &got), kChanged);
  s->Close(0);
  small->Release();
}

TEST_F(S3Swift, AccountsAreIsolatedAndAUserWithoutRightsIsRefused) {
  ASSERT_EQ(Write(*site_, "private", "secret bytes"), S_OK);
  for (const char* who : {"OTHER_", "READER_"}) {
    SCOPED_TRACE(who);
    const Config config = StoreConfig(env_, who);
    KorOrbS3VaultSite* other = new KorOrbS3VaultSite();
    ASSERT_EQ(other->Start(config, Curl(config)), S_OK);
    KorArkSR<KorILockBytes2> s = Stream(*other, "private");
    const HRESULT hr = s->Open(0, 0, 0, nullptr);
    // Both answers are accepted, because a store may either refuse access or hide that the object
    // exists.
    EXPECT_TRUE(hr == E_ACCESSDENIED || hr == kNotFound) << std::hex << hr;
    EXPECT_TRUE(FAILED(Write(*other, "intruder", "x")));
    other->Release();
  }
  ObjectInfo info;
  // Asked with the owner's client, since the refused account's own error wouldn't prove that
  // nothing was stored.
  EXPECT_EQ(client_->Head(bucket_, "intruder", info), kNotFound);
}

// Size and seed differ per thread (thread 7 copies 1048576 + 55433 bytes), so data mixed up
// between threads can't pass the comparison.
TEST_F(S3Swift, EightThreadsCopyAtOnceEveryByteChecked) {
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 8; ++t) {
    const std::string name = "t" + std::to_string(t);
    const std::string bytes = Pattern((1 << 20) + t * 7919, 10 + t);
    const KorOrbUrl source = FileUrl(name, bytes);
    const KorOrbUrl back = FileUrl(name + ".back", "");
    // Captures by value because name, bytes and the URLs end with each loop pass while the thread
    // still runs. Only good is shared; it is atomic and outlives the threads, which are joined
    // before it is read.
    threads.emplace_back([=, this, &good] {
      KorOrbUrlAndStreamManager manager;
      const KorOrbUrl object = Url("par/" + name);
      if (manager.CopyUrlToUrl(source, object, nullptr, 1) == S_OK &&
          manager.CopyUrlToUrl(object, back, nullptr, 1) == S_OK && FileBytes(name + ".back") == bytes)
        ++good;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good.load(), 8);
}

TEST_F(S3Swift, MassiveTransfersUpInsideAndDownWithListing) {
  KorArkArray<KorOrbUrl> files, objects, copies, backs;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "m" + std::to_string(i);
    files.Append(FileUrl(name, Pattern(10000 + i, 20 + i)));
    objects.Append(Url("up/" + name));
    copies.Append(Url("copy/" + name));
    backs.Append(FileUrl(name + ".back", ""));
  }
  files.Append(FileUrl("big", Pattern((16 << 20) + 1, 99)));  // multipart, MD5 stored
  objects.Append(Url("up/big"));
  copies.Append(Url("copy/big"));
  backs.Append(FileUrl("big.back", ""));
  // The three transfers form a chain: the copies are made from the uploaded objects and the
  // downloads from the copies. An error in any stage shows in the final comparison of files.
  ASSERT_EQ(manager_.UploadUrls(files, objects, nullptr, nullptr), S_OK);
  ObjectInfo info;
  ASSERT_EQ(client_->Head(bucket_, "up/big", info), S_OK);
  // 32 characters are an MD5 in hex, here that of the whole content.
  EXPECT_EQ(info.md5.size(), 32u);
  ASSERT_EQ(manager_.CopyUrlsToUrls(objects, copies, nullptr), S_OK);
  ASSERT_EQ(manager_.DownloadUrls(copies, backs, nullptr, 1), S_OK);
  for (int i = 0; i < files.Size(); ++i) {
    const std::string name = i < 12 ? "m" + std::to_string(i) : "big";
    EXPECT_TRUE(FileBytes(name) == FileBytes(name + ".back")) << name;
  }
  std::vector<std::pair<KorOrbUrl, std::uint64_t>> listed;
  ASSERT_EQ(site_->ListUnder(Url("copy/"), listed), S_OK);
  // Twelve small objects and the big one. The originals under up/ must not be listed.
  EXPECT_EQ(listed.size(), 13u);
}

// Local files copied with other items (CopyUrlsToUrls: the file sites' copier takes the batch) reach the
// store; every massive transfer counts each item's bytes and names the failed ones in the copy progress.
TEST_F(S3Swift, EveryMassiveTransferReachesTheStoreAndCountsItsItems) {
  const std::string big = Pattern((9 << 20) + 3, 5);
  // The last source is named without FileUrl, so the file doesn't exist and its item must fail.
  KorArkArray<KorOrbUrl> sources{FileUrl("a", big), FileUrl("empty", ""), FileUrl("local", "stays here"),
                                 KorOrbUrl(KorUnicodeString("file:///" + temp_.Path("missing").substr(1)))};
  KorArkArray<KorOrbUrl> targets{Url("mix/a"), Url("mix/empty"), FileUrl("local.copy", "old"), Url("mix/m")};
  KorOrbFileCopyProgress& progress = KorOrbFileCopyProgress::Get();
  // The progress object is shared by all transfers of the process, so each run is counted from a
  // Reset.
  progress.Reset();
  // The result is the failed item's code, yet the checks below require that the other three items
  // were still copied.
  EXPECT_EQ(manager_.CopyUrlsToUrls(sources, targets, nullptr), kNotFound);
  EXPECT_TRUE(ObjectBytes("mix/a") == big);
  EXPECT_EQ(ObjectBytes("mix/empty"), "");
  EXPECT_EQ(FileBytes("local.copy"), "stays here");
  ObjectInfo info;
  EXPECT_EQ(client_->Head(bucket_, "mix/m", info), kNotFound);
  // A failed item counts as done too: four are done, one of them failed.
  EXPECT_EQ(progress.ItemsDone(), 4u);
  EXPECT_EQ(progress.ItemsFailed(), 1u);
  // "stays here" adds 10 bytes to the big file's; the empty and the missing file add none.
  EXPECT_EQ(progress.BytesDone(), big.size() + 10);
  ASSERT_EQ(progress.Failures().size(), 1u);
  EXPECT_EQ(progress.Failures()[0].target, "s3://" + bucket_ + "/mix/m");
  EXPECT_EQ(progress.Failures()[0].code, kNotFound);

  // Up (the store's sender), inside the store, and down (the store's copier).
  const KorArkArray<KorOrbUrl> files{sources[0], sources[1], sources[3]};
  const KorArkArray<KorOrbUrl> up{Url("up/a"), Url("up/empty"), Url("up/m")};
  const KorArkArray<KorOrbUrl> inside{Url("in/a"), Url("in/empty"), Url("in/m")};
  // The old contents matter: "x" must be replaced by an empty file, while "kept" must survive
  // because its source is missing.
  const KorArkArray<KorOrbUrl> down{FileUrl("a.back", ""), FileUrl("empty.back", "x"),
                                    FileUrl("m.back", "kept")};
  struct Step {
    const char* name;
    std::function<HRESULT()> run;
    std::string failedTarget;
  };
  // The order is fixed, since each step reads what the one before wrote. The missing file is never
  // uploaded, so up/m and then in/m are missing as well, and each step fails on its third item
  // with its own target name.
  const Step steps[] = {
      {"upload", [&] { return manager_.UploadUrls(files, up, nullptr, nullptr); },
       "s3://" + bucket_ + "/up/m"},
      {"inside", [&] { return manager_.CopyUrlsToUrls(up, inside, nullptr); }, "s3://" + bucket_ + "/in/m"},
      {"download", [&] { return manager_.DownloadUrls(inside, down, nullptr, 1); },
       "file:///" + temp_.Path("m.back").substr(1)}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    progress.Reset();
    EXPECT_EQ(step.run(), kNotFound);
    EXPECT_EQ(progress.ItemsDone(), 3u);
    EXPECT_EQ(progress.ItemsFailed(), 1u);
    EXPECT_EQ(progress.BytesDone(), big.size());
    ASSERT_EQ(progress.Failures().size(), 1u);
    EXPECT_EQ(progress.Failures()[0].target, step.failedTarget);
  }
  EXPECT_TRUE(FileBytes("a.back") == big);
  EXPECT_EQ(FileBytes("empty.back"), "");
  EXPECT_EQ(FileBytes("m.back"), "kept");
}

#ifdef KOR_TEST_ORB_BUILD
// orb mcp on the store: a tree goes up and comes down with its bytes counted in the summary, and a list
// that mixes the store with local targets takes each item to its site and names the item that failed.
TEST_F(S3Swift, OrbMcpCountsTheStoreBytesAndNamesItsFailedItems) {
  ::setenv("KOR_TEST_BINARY_DIR", KOR_TEST_ORB_BUILD, 1);
  const std::string a = Pattern((1 << 20) + 1, 8);
  std::filesystem::create_directories(temp_.Path("tree/sub"));
  FileUrl("tree/a", a);
  FileUrl("tree/sub/b", "bbbbb");
  FileUrl("tree/e", "");
  const std::string store = "s3://" + bucket_ + "/";
  // Takes the last output line as the summary. No output becomes an empty object, whose missing
  // fields yield the defaults below, such as -1, and fail the checks. The false makes parse return
  // a discarded value instead of throwing.
  const auto summary = [](const orbtest::ToolResult& r) {
    const std::vector<std::string> lines = orbtest::Lines(r.out);
    return nlohmann::json::parse(lines.empty() ? std::string("{}") : lines.back(), nullptr, false);
  };
  struct Run {
    const char* name;
    std::vector<std::string> args;
  };
  for (const Run& run : {Run{"up", {"mcp", "--json", temp_.Path("tree"), store + "tree/"}},
                         Run{"down", {"mcp", "--json", store + "tree/", temp_.Path("back")}}}) {
    SCOPED_TRACE(run.name);
    const orbtest::ToolResult r = orbtest::RunOrb(run.args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json json = summary(r);
    EXPECT_EQ(json.value("items", -1), 3) << r.out;
    EXPECT_EQ(json.value("failed", -1), 0) << r.out;
    // The tree holds 1048577, 5 and 0 bytes, so each direction must report 1048582.
    EXPECT_EQ(json.value("bytes", std::uint64_t{0}), a.size() + 5) << r.out;
  }
  EXPECT_TRUE(FileBytes("back/a") == a);
  EXPECT_EQ(FileBytes("back/sub/b"), "bbbbb");
  // Checked by existence, because FileBytes would return "" for a missing file too.
  EXPECT_TRUE(std::filesystem::exists(temp_.Path("back/e")));

  // Only the writing side of FileUrl is used here. Each line holds a source, a tab and a target:
  // one to the store, one between local files and one whose source is missing.
  FileUrl("list", temp_.Path("tree/a") + "\t" + store + "list/a\n" + temp_.Path("tree/sub/b") + "\t" +
                      temp_.Path("list-b") + "\n" + temp_.Path("missing") + "\t" + store + "list/m\n");
  const orbtest::ToolResult mixed = orbtest::RunOrb({"mcp", "--json", "--list", temp_.Path("list")});
  EXPECT_EQ(mixed.exitCode, 1) << mixed.err;
  const nlohmann::json json = summary(mixed);
  EXPECT_EQ(json.value("failed", -1), 1);
  EXPECT_EQ(json.value("bytes", std::uint64_t{0}), a.size() + 5);
  EXPECT_TRUE(ObjectBytes("list/a") == a);
  EXPECT_EQ(FileBytes("list-b"), "bbbbb");
  const std::vector<std::string> lines = orbtest::Lines(mixed.out);
  ASSERT_EQ(lines.size(), 2u) << mixed.out;  // the failed item, then the summary
  const nlohmann::json failed = nlohmann::json::parse(lines[0], nullptr, false);
  EXPECT_EQ(failed.value("target", ""), store + "list/m") << lines[0];
  EXPECT_EQ(failed.value("reason", "").rfind("0x80070002", 0), 0u) << lines[0];

  // Only uploads (the store's sender): the failed item is named as typed, the others go up.
  FileUrl("uploads",
          temp_.Path("missing") + " " + store + "up/m\n" + temp_.Path("tree/sub/b") + " " + store + "up/b\n");
  const orbtest::ToolResult up = orbtest::RunOrb({"mcp", "--list", temp_.Path("uploads")});
  EXPECT_EQ(up.exitCode, 1);
  EXPECT_EQ(up.err,
            "orb mcp: " + temp_.Path("missing") + " -> " + store +
                "up/m: no such file or folder (0x80070002 HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))\n");
  // The failed item is included in the 2 items but adds no bytes; the 5 are those of b.
  EXPECT_NE(up.out.find("2 items, 5 B"), std::string::npos) << up.out;
  EXPECT_EQ(ObjectBytes("up/b"), "bbbbb");
}
#endif

TEST_F(S3Swift, OddKeysRoundTrip) {
  // The keys hold spaces, UTF-8 beyond ASCII and characters with a meaning in URLs and queries.
  // "percent%20lit" must keep its percent sign: decoded once too often it would become a space and
  // name another object.
  for (const std::string& key : std::vector<std::string>{"sp ace/\xc3\xbc\xe2\x82\xac.txt", "a+b=c&d", "percent%20lit",
                                                         "x/" + std::string(200, 'n')}) {
    SCOPED_TRACE(key.substr(0, 20));
    ASSERT_EQ(Write(*site_, key, key), S_OK);
    EXPECT_EQ(ObjectBytes(key), key);
    std::vector<std::pair<KorOrbUrl, std::uint64_t>> listed;
    ASSERT_EQ(site_->ListUnder(KorOrbUrl(KorUnicodeString("s3://" + bucket_ + "/")), listed), S_OK);
    bool found = false;
    // The bucket still holds the keys of earlier passes, so the key is searched for rather than
    // expected alone.
    for (const auto& [url, size] : listed) found |= url.GetIdentifier().ConvertToChar() == key;
    EXPECT_TRUE(found);
  }
}

// Relays 127.0.0.1:port to the store until Cut(), which closes every connection and stops listening:
// the store seen through it stops in the middle of a transfer.
class Relay {
 public:
  // The address leaves the port at 0, so the system picks a free one, and getsockname then tells
  // which. The thread starts last because Run uses the listener from its first step.
  Relay(int target, std::size_t cutAfter) : target_(target), cutAfter_(cutAfter) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listener_, 16);
    thread_ = std::thread([this] { Run(); });
  }
  // Run notices the flag after at most one poll timeout of 50 ms, or once it has dealt with the
  // current events. The join is required: destroying a std::thread that is still joinable ends the
  // program.
  ~Relay() {
    stop_ = true;
    thread_.join();
  }
  int Port() const { return port_; }
  bool WasCut() const { return cut_; }

 private:
  // One thread serves all connections, and pairs belongs to it alone. The count of relayed bytes
  // covers both directions and all connections together, so retries and response headers count
  // towards the cut as well.
  void Run() {
    std::vector<std::pair<int, int>> pairs;
    std::size_t relayed = 0;
    while (!stop_ && !cut_) {
      // Built anew each round: the listener is entry 0, and pair k takes entries 2k + 1 and 2k +
      // 2.
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (auto [a, b] : pairs) fds.push_back({a, POLLIN, 0}), fds.push_back({b, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        const int client = ::accept(listener_, nullptr, nullptr);
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(target_));
        ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // The new pair isn't in fds yet and is polled from the next round on. Added at the end, it
        // leaves the positions of the earlier pairs unchanged.
        pairs.emplace_back(client, server);
      }
      char buffer[65536];
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        // Undoes the layout of fds: entries 3 and 4 both give pair 1.
        const auto& pair = pairs[(i - 1) / 2];
        const int from = fds[i].fd, to = from == pair.first ? pair.second : pair.first;
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n > 0) ::write(to, buffer, static_cast<std::size_t>(n)), relayed += static_cast<std::size_t>(n);
        // Only sets the flag; the other ready connections of this round are still served before
        // the loop ends.
        if (relayed > cutAfter_) cut_ = true;
      }
    }
    // Closing the listener too means that a retry can't connect again, so the store stays gone for
    // the client.
    for (auto [a, b] : pairs) ::close(a), ::close(b);
    ::close(listener_);
  }

  int target_, port_ = 0, listener_ = -1;
  std::size_t cutAfter_;
  // Atomic because the test's thread and the relay's thread both use them.
  std::atomic<bool> stop_{false}, cut_{false};
  std::thread thread_;
};

TEST_F(S3Swift, AServerStoppedMidTransferGivesAFailureAndNoObject) {
  const std::string endpoint = env_["S3_ENDPOINT"];
  // Expects the endpoint to end in a colon and the port number.
  const int port = std::stoi(endpoint.substr(endpoint.rfind(':') + 1));
  struct Case {
    const char* name;
    std::size_t size;
  };
  for (const Case& c : {Case{"single PUT", 3 << 20}, Case{"multipart", (20 << 20) + 5}}) {
    SCOPED_TRACE(c.name);
    // The body alone is twice the limit, so the cut comes before it has all passed: after 1572864
    // bytes for the 3 MiB object, and after 10485762 for the multipart one, more than one part of
    // 8 MiB.
    Relay relay(port, c.size / 2);
    Config config = StoreConfig(env_);
    config.endpoint = "http://127.0.0.1:" + std::to_string(relay.Port());
    // Two attempts and short waits keep the test quick, since no retry can succeed once the relay
    // is closed.
    config.maxAttempts = 2;
    config.backoffBaseMs = 10;
    config.connectTimeoutMs = 2000;
    config.lowSpeedSeconds = 3;
    KorOrbS3VaultSite* cut = new KorOrbS3VaultSite();
    ASSERT_EQ(cut->Start(config, Curl(config)), S_OK);
    const std::string key = std::string("cut-") + c.name;
    const HRESULT hr = Write(*cut, key, Pattern(c.size, 7));
    cut->Release();
    EXPECT_TRUE(relay.WasCut());
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    ObjectInfo info;
    // Asked through client_, which talks to the store directly; the relay is closed by now.
    EXPECT_EQ(client_->Head(bucket_, key, info), kNotFound);
    // The store was gone when the upload was aborted: abort what it kept, as a later run would.
    std::vector<std::pair<std::string, std::string>> uploads;
    client_->ListUploads(bucket_, key, uploads);
    // TearDown fails the test if any upload is still listed, so the result of each abort is
    // checked here.
    for (const auto& [k, id] : uploads) EXPECT_EQ(client_->Abort(bucket_, k, id), S_OK);
  }
}

}  // namespace
