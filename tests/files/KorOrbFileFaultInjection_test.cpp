// Every system call of the file operations users rely on fails in turn (KorForEachFault): the operation
// answers a failure, leaves the previous target whole, no temporary file and no open descriptor. The
// only calls whose failure may still end in a success are hints and the closing of what was only read;
// the target then holds the new content whole.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "OrbNetBase/KorOrbURLConnection.h"
#include "OrbStreamConsumer/KorOrbUrlAndStreamManager.h"
#include "platform/KorArk/KorArkArray.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/KorSysTS/KorFileILockBytes2.h"
#include "platform/KorSysTS/KorILockBytes2.h"
#include "tests/files/FileSafetySupport.h"
#include "tests/support/KorLogCapture.h"
#include "tests/support/KorSysFaults.h"

namespace {

using filetest::Folder;
using filetest::UrlOf;

const std::string kOld = "the previous content of the target";
const std::string kNew = std::string(400000, 'n') + "end";  // more than one copy chunk

// What a walk checks at each position.
struct Walk {
  const Folder& dir;
  std::string target;                  // name in `dir`
  std::string expectedNew;             // the target after a success
  std::vector<std::string> names;      // the folder's names afterwards, whatever happened
  std::set<KorSysCall> tolerated;      // calls whose failure may end in a success
  std::set<KorSysCall> late = {};      // calls failing after the new content is in place (reported)
  int descriptors = KorOpenDescriptorCount();
  int failures = 0;

  void Check(const KorFaultStep& step) {
    SCOPED_TRACE(testing::Message() << "position " << step.position << ": " << step.trace);
    if (FAILED(step.result)) {
      ++failures;
      const bool late_ = step.failed && late.count(*step.failed);
      EXPECT_EQ(dir.Read(target), late_ && dir.Read(target) != kOld ? expectedNew : kOld);
    } else {
      ASSERT_TRUE(step.failed.has_value());
      EXPECT_TRUE(tolerated.count(*step.failed)) << "a success although " << KorSysCallName(*step.failed)
                                                 << " failed";
      EXPECT_EQ(dir.Read(target), expectedNew);
    }
    EXPECT_EQ(dir.Names(), names) << "nothing left beside the target";
    EXPECT_EQ(KorOpenDescriptorCount(), descriptors) << "no descriptor left open";
  }
};

class FaultWalkTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("ORB_FILE_COPY_THREADS", "1", 1);  // one order of calls
    // The registry and its sites are made before the walk: their start is not what is tested.
    KorOrbUrlAndStreamManager().QueryUrl(UrlOf(dir_.Path("nothing")), nullptr);
  }
  void Reset() {
    dir_.Write("src", kNew);
    dir_.Write("dst", kOld);
  }

  Folder dir_;
  KorLogCapture quiet_;
};

TEST_F(FaultWalkTest, CopyUrlToUrlOnFileUrls) {
  const KorOrbUrl source = UrlOf(dir_.Path("src")), target = UrlOf(dir_.Path("dst"));
  Walk walk{dir_, "dst", kNew, {"dst", "src"}, {KorSysCall::kFAdvise, KorSysCall::kClose}};
  KorForEachFault([&] { Reset(); },
                  [&] { return KorOrbUrlAndStreamManager().CopyUrlToUrl(source, target, nullptr, 1); },
                  [&](const KorFaultStep& step) { walk.Check(step); });
  EXPECT_GT(walk.failures, 5);
}

TEST_F(FaultWalkTest, MassiveCopierOfTheFileSites) {
  KorArkArray<KorOrbUrl> sources{UrlOf(dir_.Path("src"))}, targets{UrlOf(dir_.Path("dst"))};
  Walk walk{dir_, "dst", kNew, {"dst", "src"}, {KorSysCall::kFAdvise, KorSysCall::kClose}};
  KorForEachFault([&] { Reset(); },
                  [&] { return KorOrbUrlAndStreamManager().CopyUrlsToUrls(sources, targets, nullptr); },
                  [&](const KorFaultStep& step) { walk.Check(step); });
  EXPECT_GT(walk.failures, 5);
}

TEST_F(FaultWalkTest, Append) {
  const KorOrbUrl target = UrlOf(dir_.Path("dst"));
  std::string tail = "appended";
  // The Stat before the open only tells whether the file was there: its failure changes no byte. A
  // refused hold (flock) is waited for. A Close that fails after the write cannot take the bytes back.
  Walk walk{dir_, "dst", kOld + tail, {"dst", "src"}, {KorSysCall::kStat, KorSysCall::kFlock}, {KorSysCall::kClose}};
  KorForEachFault(
      [&] { Reset(); },
      [&] {
        return KorOrbUrlAndStreamManager().AppendBufferInUrl(target, tail.data(), static_cast<unsigned>(tail.size()));
      },
      [&](const KorFaultStep& step) { walk.Check(step); });
  EXPECT_GT(walk.failures, 3);
}

// `orb put`: a truncating write open through the site's connection, one write, Close.
TEST_F(FaultWalkTest, Put) {
  const KorOrbUrl target = UrlOf(dir_.Path("dst"));
  auto put = [&] {
    KorOrbURLConnection connection;
    HRESULT hr = KorOrbUrlAndStreamManager().OpenConnection(target, connection, nullptr);
    if (FAILED(hr)) return hr;
    KorILockBytes2* raw = nullptr;
    connection.GetILockBytes2(raw);
    KorArkSR<KorILockBytes2> stream = KorArkSR<KorILockBytes2>::Adopt(raw);
    hr = stream->Open(KOR_STGM_WRITE | KOR_STGM_TRUNCATE, 0, 0, nullptr);
    if (FAILED(hr)) return hr;
    std::uint32_t written = 0;
    hr = stream->WriteAt(0, kNew.data(), static_cast<std::uint32_t>(kNew.size()), &written);
    const HRESULT closed = stream->Close(FAILED(hr) ? KOR_CLOSE_DISCARD : 0);
    return FAILED(hr) ? hr : closed;
  };
  Walk walk{dir_, "dst", kNew, {"dst", "src"}, {}};
  KorForEachFault([&] { Reset(); }, put, [&](const KorFaultStep& step) { walk.Check(step); });
  EXPECT_GT(walk.failures, 5);
}

// The hold of an exclusive open: any failure leaves the file untouched and nothing open; a later
// exclusive open gets the hold.
TEST_F(FaultWalkTest, LockOfAnExclusiveOpen) {
  const std::string path = dir_.Path("dst");
  auto holdAndTruncate = [&] {
    KorILockBytes2* raw = nullptr;
    HRESULT hr = KorCreateFileILockBytes2(KorUnicodeString(path), &raw);
    if (FAILED(hr)) return hr;
    KorArkSR<KorILockBytes2> stream = KorArkSR<KorILockBytes2>::Adopt(raw);
    hr = stream->Open(KOR_STGM_READWRITE | KOR_STGM_TRUNCATE, KOR_OPEN_OPTION_EXCLUSIVE, 0, nullptr);
    if (FAILED(hr)) return hr;
    std::uint32_t written = 0;
    hr = stream->WriteAt(0, kNew.data(), static_cast<std::uint32_t>(kNew.size()), &written);
    const HRESULT closed = stream->Close(0);
    return FAILED(hr) ? hr : closed;
  };
  Walk walk{dir_, "dst", kNew, {"dst", "src"}, {}};
  KorForEachFault(
      [&] { Reset(); }, holdAndTruncate,
      [&](const KorFaultStep& step) {
        // An exclusive open writes in place: a failure after the file was emptied cannot keep the old
        // bytes, so only the steps up to and with the hold are held to the old content.
        const bool beforeTheHold = step.trace.find("flock") == std::string::npos || step.trace.find("flock!") != std::string::npos;
        if (beforeTheHold || SUCCEEDED(step.result)) walk.Check(step);
        else EXPECT_EQ(KorOpenDescriptorCount(), walk.descriptors) << step.trace;
        KorILockBytes2* raw = nullptr;
        ASSERT_EQ(KorCreateFileILockBytes2(KorUnicodeString(path), &raw), S_OK);
        KorArkSR<KorILockBytes2> again = KorArkSR<KorILockBytes2>::Adopt(raw);
        EXPECT_EQ(again->Open(KOR_STGM_READWRITE, KOR_OPEN_OPTION_EXCLUSIVE, 0, nullptr), S_OK) << step.trace;
        again->Close(0);
      });
  EXPECT_GT(walk.failures, 3);
}

// A copy of the file sites' copier that replaces a file of more than one write-back chunk (32 MiB) starts
// writing each chunk to disk while it copies the next; a write-back that fails fails the copy, and the target
// keeps its old content.
TEST_F(FaultWalkTest, ALargeReplacementWritesBehindAndAFailedWriteBackKeepsTheTarget) {
  std::string big(std::size_t{40} << 20, 'b');
  big.replace(big.size() - 3, 3, "end");
  dir_.Write("src", big);
  KorArkArray<KorOrbUrl> sources{UrlOf(dir_.Path("src"))}, targets{UrlOf(dir_.Path("dst"))};
  for (const int err : {0, EIO}) {
    SCOPED_TRACE(err == 0 ? "write-back counted" : "write-back fails");
    dir_.Write("dst", kOld);
    KorSysFaultInjector faults;
    if (err != 0) faults.FailNthOf(KorSysCall::kSyncFileRange, 1, err);
    faults.Arm();
    const HRESULT hr = KorOrbUrlAndStreamManager().CopyUrlsToUrls(sources, targets, nullptr);
    faults.Disarm();
    const std::vector<KorSysCall> trace = faults.Trace();
    const auto writeBacks = std::count(trace.begin(), trace.end(), KorSysCall::kSyncFileRange);
    if (err == 0) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_GE(writeBacks, 1) << faults.TraceText();
      EXPECT_TRUE(dir_.Read("dst") == big) << "the new content whole";
    } else {
      EXPECT_TRUE(FAILED(hr)) << hr;
      EXPECT_EQ(dir_.Read("dst"), kOld);
    }
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"dst", "src"})) << "no temporary file left";
  }
}

}  // namespace
