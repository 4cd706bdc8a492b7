/*
 * Exercises the process-wide registrations of observers and copiers: one default observer slot, a
 * map from id to observer and a map from id to copier. The tests set an entry, fetch it back,
 * replace or delete it, and read a destruction counter to tell who owns the object at each point.
 * The fixture empties the default slot but not the maps, so the tests on the maps work with
 * freshly generated ids to stay apart.
 */
#include "OrbCoreSession/KorOrbObserverServices.h"

#include <gtest/gtest.h>

#include <functional>

#include "OrbCoreSession/KorOrbMassiveCopy_Adaptor.h"
#include "OrbCoreSession/KorOrbObserver.h"
#include "OrbUtils/KorListPtrKorOrbUrl.h"
#include "platform/sysbase0/KorUuid.h"

namespace {

// Records its destruction, so tests see who destroys observers.
class TrackedObserver : public KorOrbObserver {
 public:
  // The counter must outlive the observer, whose destructor writes through the pointer.
  explicit TrackedObserver(int* destroyed) : destroyed_(destroyed) {}
  ~TrackedObserver() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

// Empties the default slot around each test (the slot is process-wide).
class KorOrbObserverServicesTest : public ::testing::Test {
 protected:
  // Deleting answers S_OK on an empty slot too, so this can run whatever an earlier test left.
  void SetUp() override { KorOrbObserverServices::DeleteOrbObserver(); }
  void TearDown() override { KorOrbObserverServices::DeleteOrbObserver(); }
};

TEST_F(KorOrbObserverServicesTest, RetrieveMakesOneDefaultObserverUntilDeleted) {
  KorOrbObserver* first = nullptr;
  KorOrbObserver* again = nullptr;
  ASSERT_EQ(KorOrbObserverServices::RetrieveOrbObserver(first), S_OK);
  ASSERT_NE(first, nullptr);
  // The first retrieval found the slot empty and made an observer; the second must hand out that
  // same one instead of making another.
  ASSERT_EQ(KorOrbObserverServices::RetrieveOrbObserver(again), S_OK);
  EXPECT_EQ(again, first);
  EXPECT_EQ(KorOrbObserverServices::DeleteOrbObserver(), S_OK);
  EXPECT_EQ(KorOrbObserverServices::DeleteOrbObserver(), S_OK);  // none left: still S_OK
  KorOrbObserver* fresh = nullptr;
  ASSERT_EQ(KorOrbObserverServices::RetrieveOrbObserver(fresh), S_OK);
  // Not compared with `first`: the allocator may give the new observer the freed address, so a
  // difference would prove nothing.
  EXPECT_NE(fresh, nullptr);
}

TEST_F(KorOrbObserverServicesTest, ASetObserverIsHandedOutAndDestroyedByDelete) {
  int destroyed = 0;
  auto* mine = new TrackedObserver(&destroyed);
  ASSERT_EQ(KorOrbObserverServices::SetOrbObserver(mine), S_OK);
  KorOrbObserver* got = nullptr;
  KorOrbObserverServices::RetrieveOrbObserver(got);
  EXPECT_EQ(got, mine);
  // The slot owns what was set, so the test does not delete `mine` itself.
  KorOrbObserverServices::DeleteOrbObserver();
  EXPECT_EQ(destroyed, 1);
}

TEST_F(KorOrbObserverServicesTest, ReplacingTheDefaultObserverLeavesTheOldOneToItsOwner) {
  int destroyed = 0;
  TrackedObserver* first = new TrackedObserver(&destroyed);
  KorOrbObserverServices::SetOrbObserver(first);
  // Setting over an occupied slot swaps the pointer without destroying the old observer. `first`
  // is then the test's to delete, while the new one goes with the slot, which is why the counter
  // steps from 0 to 1 to 2.
  KorOrbObserverServices::SetOrbObserver(new TrackedObserver(&destroyed));
  EXPECT_EQ(destroyed, 0);
  KorOrbObserverServices::DeleteOrbObserver();
  EXPECT_EQ(destroyed, 1);
  delete first;
  EXPECT_EQ(destroyed, 2);
}

TEST_F(KorOrbObserverServicesTest, APlainObserverAnswersNotImplementedToEveryNotification) {
  KorOrbObserver* observer = nullptr;
  KorOrbObserverServices::RetrieveOrbObserver(observer);
  KorListPtrKorOrbUrl urls;
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
  } cases[] = {
      {"StartTransfert", [&] { return observer->StartTransfert(urls); }},
      {"UpdateTransfert(list)", [&] { return observer->UpdateTransfert(urls); }},
      {"UpdateTransfert(counts)", [&] { return observer->UpdateTransfert(1u, 2u); }},
      {"EndTransfert", [&] { return observer->EndTransfert(1); }},
      {"SetURLsToBeSent", [&] { return observer->SetURLsToBeSent(urls); }},
      {"Start (watcher)", [&] { return observer->Start(0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), E_NOTIMPL);
  }
}

TEST_F(KorOrbObserverServicesTest, ObserversById) {
  int destroyed = 0;
  KorUuid id = KorUuid::Generate();
  KorUuid unknown = KorUuid::Generate();
  auto* first = new TrackedObserver(&destroyed);
  TrackedObserver second(&destroyed);
  ASSERT_EQ(KorOrbObserverServices::SetOrbObserverWithOrbId(id, first), S_OK);
  // The id is taken, so the call answers S_OK but changes nothing. `second` lives on the stack and
  // must not end up in a map that deletes its entries.
  ASSERT_EQ(KorOrbObserverServices::SetOrbObserverWithOrbId(id, &second), S_OK);  // keeps `first`

  // Starts at the wrong observer so that the check proves the pointer was written. The failed
  // lookup further down must reset it to null in the same way.
  KorOrbObserver* got = &second;
  EXPECT_EQ(KorOrbObserverServices::RetrieveOrbObserverWithOrbId(id, got), S_OK);
  EXPECT_EQ(got, first);
  EXPECT_EQ(KorOrbObserverServices::RetrieveOrbObserverWithOrbId(unknown, got), E_FAIL);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(KorOrbObserverServices::DeleteOrbObserverWithOrbId(unknown), E_FAIL);

  EXPECT_EQ(KorOrbObserverServices::DeleteOrbObserverWithOrbId(id), S_OK);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(KorOrbObserverServices::RetrieveOrbObserverWithOrbId(id, got), E_FAIL);
  EXPECT_EQ(KorOrbObserverServices::DeleteOrbObserverWithOrbId(id), E_FAIL);
}

TEST_F(KorOrbObserverServicesTest, AnIdMappedToNullHasNoObserver) {
  KorUuid id = KorUuid::Generate();
  // The set leaves nothing to find: retrieval and deletion answer E_FAIL, just as for an unknown
  // id.
  KorOrbObserverServices::SetOrbObserverWithOrbId(id, nullptr);
  KorOrbObserver* got = nullptr;
  EXPECT_EQ(KorOrbObserverServices::RetrieveOrbObserverWithOrbId(id, got), E_FAIL);
  EXPECT_EQ(KorOrbObserverServices::DeleteOrbObserverWithOrbId(id), E_FAIL);
}

TEST_F(KorOrbObserverServicesTest, TheCopierMapHoldsOneReferencePerEntry) {
  KorUuid id = KorUuid::Generate();
  auto* first = new KorOrbMassiveCopy_Adaptor;
  auto* second = new KorOrbMassiveCopy_Adaptor;
  // A null copier does not occupy the id, since the next call can still store `first` under it.
  EXPECT_EQ(KorOrbObserverServices::SetAsyncMassiveCopyWithOrbId(id, nullptr), S_OK);
  EXPECT_EQ(KorOrbObserverServices::SetAsyncMassiveCopyWithOrbId(id, first), S_OK);
  EXPECT_EQ(KorOrbObserverServices::SetAsyncMassiveCopyWithOrbId(id, second), S_OK);  // keeps `first`
  // The map keeps `first` alive after the creator's reference is gone; `second` was not retained.
  EXPECT_EQ(first->Release(), 1u);
  EXPECT_EQ(second->Release(), 0u);
}

}  // namespace
