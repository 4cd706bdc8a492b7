/*
 * Checks the reference counts, interface lookup and default answers of the massive copy and send
 * adaptors through two small subclasses that count destructions. A test creates an adaptor with
 * new, which leaves it holding the first reference, and calls Release until the answer is 0. The
 * counter then shows whether that last call destroyed the object. The counter is a local of the
 * test, so the objects must be released before the test returns.
 */
#include <gtest/gtest.h>

#include <functional>

#include "OrbCoreSession/KorOrbMassiveCopy_Adaptor.h"
#include "OrbCoreSession/KorOrbMassiveSend_Adaptor.h"
#include "OrbCoreSession/KorOrbObserver.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbMassiveCopyStatus.h"
#include "ProtectedInterfaces/KorIOrbMassiveSend.h"
#include "platform/KorArk/KorArkArray.h"

namespace {

// Counts destructions so that tests see when Release destroys.
class CountedCopier : public KorOrbMassiveCopy_Adaptor {
 public:
  explicit CountedCopier(int* destroyed) : destroyed_(destroyed) {}
  // The copy takes over the counter pointer, so an original and its copy raise the same number:
  // destroying both gives 2.
  CountedCopier(const CountedCopier& other) = default;
  ~CountedCopier() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

class CountedSender : public KorOrbMassiveSend_Adaptor {
 public:
  explicit CountedSender(int* destroyed) : destroyed_(destroyed) {}
  ~CountedSender() override { ++*destroyed_; }
  // Clears the out pointer before refusing, as COM asks of a failed QueryInterface, and takes no
  // reference.
  HRESULT QueryInterface(const GUID&, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }

 private:
  int* destroyed_;
};

TEST(KorOrbMassiveCopyAdaptorTest, AnswersBothCopyIdentifiersAndRefusesOthers) {
  int destroyed = 0;
  auto* copier = new CountedCopier(&destroyed);
  struct Case {
    const char* what;
    const IID& iid;
    HRESULT expected;
  } cases[] = {
      {"massive copy", IID_KorIOrbMassiveCopy, S_OK},
      {"massive copy 2", IID_KorIOrbMassiveCopy2, S_OK},
      {"massive send", IID_KorIOrbMassiveSend, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts non-null so that a refusal which leaves the pointer untouched fails the null check
    // below.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(copier->QueryInterface(c.iid, &out), c.expected);
    if (c.expected == S_OK) {
      ASSERT_NE(out, nullptr);
      // Both identifiers are read back from void* as KorIOrbMassiveCopy, so both must answer a
      // pointer to that same base.
      EXPECT_EQ(static_cast<KorIOrbMassiveCopy*>(out), static_cast<KorIOrbMassiveCopy*>(copier));
      // The successful query raised the count to 2; dropping it to 1 lets the next case start from
      // the creator's reference alone.
      EXPECT_EQ(static_cast<KorIOrbMassiveCopy*>(out)->Release(), 1u);
    } else {
      EXPECT_EQ(out, nullptr);
    }
  }
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(copier->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(KorOrbMassiveCopyAdaptorTest, CountsReferencesAndACopyStartsWithItsOwn) {
  int destroyed = 0;
  auto* copier = new CountedCopier(&destroyed);
  EXPECT_EQ(copier->AddRef(), 2u);
  EXPECT_EQ(copier->AddRef(), 3u);
  // Copied while the original stands at 3. Had the copy inherited that number, its first Release
  // would answer 2 and leave it alive.
  auto* copy = new CountedCopier(*copier);
  EXPECT_EQ(copy->Release(), 0u);  // the copy's only reference is its creator's
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(copier->Release(), 2u);
  EXPECT_EQ(copier->Release(), 1u);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(copier->Release(), 0u);
  EXPECT_EQ(destroyed, 2);
}

// Neither counting subclass overrides Copy or Send, so these calls reach the adaptors' own
// versions.
TEST(KorOrbMassiveAdaptorsTest, EveryTransferFormAnswersNotImplemented) {
  int destroyed = 0;
  auto* copier = new CountedCopier(&destroyed);
  auto* sender = new CountedSender(&destroyed);
  KorListPtrKorOrbUrl list;
  KorArkArray<KorOrbUrl> urls;
  KorArkArray<KorMD5> digests;
  KorOrbObserver observer;
  KorOrbMassiveCopyStatus status;
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
  } cases[] = {
      {"Copy list form",
       [&] { return copier->Copy(list, list, &status, KorIOrbMassiveCopy::kContinueOnError); }},
      {"Copy array form", [&] { return copier->Copy(urls, urls, &status, 1); }},
      {"Send list form",
       [&] { return sender->Send(list, list, &status, KorIOrbMassiveSend::kContinueOnError); }},
      {"Send list form with observer",
       [&] { return sender->Send(list, list, observer, 0, &status, KorIOrbMassiveSend::kContinueOnError); }},
      {"Send array form",
       [&] {
         return sender->Send(urls, digests, urls, observer, 0, &status, KorIOrbMassiveSend::kContinueOnError);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), E_NOTIMPL);
  }
  // The refused calls must leave the count at 1, hence 2 after AddRef.
  EXPECT_EQ(sender->AddRef(), 2u);
  EXPECT_EQ(sender->Release(), 1u);
  EXPECT_EQ(sender->Release(), 0u);
  EXPECT_EQ(copier->Release(), 0u);
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
