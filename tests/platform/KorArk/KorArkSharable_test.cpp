/*
 * Covers the reference-counted base class, its smart pointer and the list that holds references. A
 * small subclass counts destructions, so each test can tell both how many references exist and
 * when the object really goes. The creator starts with one reference, every smart pointer or list
 * entry adds one, and the last release deletes the object.
 */
#include "platform/KorArk/KorArkSharable.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/KorArk/KorArkList.h"

namespace {

// The counter belongs to the test and must outlive every Probe. A copied Probe points to the same
// counter, so copies and originals are counted together.
class Probe : public KorArkSharable {
 public:
  explicit Probe(int* destroyed) : destroyed_(destroyed) {}
  ~Probe() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

TEST(KorArkSharableTest, CreatorHoldsTheFirstReferenceAndTheLastReleaseDeletes) {
  int destroyed = 0;
  Probe* p = new Probe(&destroyed);
  EXPECT_EQ(p->RefCount(), 1u);
  EXPECT_EQ(p->AddRef(), 2u);
  EXPECT_EQ(p->Release(), 1u);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(p->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(KorArkSharableTest, ACopyIsANewObjectWithItsOwnCount) {
  int destroyed = 0;
  auto original = KorArkMakeSharable<Probe>(&destroyed);
  // Building a smart pointer from a raw one adds a reference, so the original stands at 2 while
  // its copy below starts at 1.
  KorArkSR<Probe> second(original.get());
  Probe* copy = new Probe(*original);
  EXPECT_EQ(copy->RefCount(), 1u);
  EXPECT_EQ(original->RefCount(), 2u);
  copy->Release();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(original->RefCount(), 2u);
}

TEST(KorArkSharableTest, QueryInterfaceAnswersTheSharableIdentifierOnly) {
  int destroyed = 0;
  auto p = KorArkMakeSharable<Probe>(&destroyed);
  void* out = nullptr;
  EXPECT_EQ(p->QueryInterface(IID_KorArkSharable, &out), S_OK);
  EXPECT_EQ(out, static_cast<KorArkSharable*>(p.get()));
  EXPECT_EQ(p->RefCount(), 2u);
  // A successful QueryInterface adds a reference that the caller has to release; without this the
  // count would stay at 2.
  static_cast<KorArkSharable*>(out)->Release();

  // Starts from a non-null value so that the check below proves the failing call writes null.
  out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(p->QueryInterface(GUID_NULL, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(p->RefCount(), 1u);
}

TEST(KorArkSharableTest, DefaultHashAndCmpFollowIdentity) {
  int destroyed = 0;
  auto a = KorArkMakeSharable<Probe>(&destroyed);
  auto b = KorArkMakeSharable<Probe>(&destroyed);
  EXPECT_EQ(a->Cmp(a.get()), 0);
  EXPECT_NE(a->Cmp(b.get()), 0);
  // Cmp must be antisymmetric to serve as an ordering: swapping the two objects flips the sign.
  EXPECT_EQ(a->Cmp(b.get()), -b->Cmp(a.get()));
  EXPECT_EQ(a->Hash(), a->Hash());
}

TEST(KorArkSharableTest, CountingIsSafeFromManyThreads) {
  int destroyed = 0;
  auto p = KorArkMakeSharable<Probe>(&destroyed);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The smart pointer is captured by reference, so the threads add only the short-lived
    // references made in the loop. After 8 times 10000 add and release pairs, only the reference
    // of p remains.
    threads.emplace_back([&p] {
      for (int i = 0; i < 10000; ++i) {
        KorArkSR<Probe> extra(p.get());
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(p->RefCount(), 1u);
  p.Reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(KorArkListTest, TheListHoldsOneReferencePerElementUntilItLeaves) {
  int destroyed = 0;
  auto a = KorArkMakeSharable<Probe>(&destroyed);
  auto b = KorArkMakeSharable<Probe>(&destroyed);
  {
    KorArkList<Probe> list;
    EXPECT_EQ(list.Append(a.get()), 0);
    EXPECT_EQ(list.Append(b), 1);
    EXPECT_EQ(a->RefCount(), 2u);
    EXPECT_EQ(b->RefCount(), 2u);
    EXPECT_EQ(list[1], b.get());
    EXPECT_EQ(list.Locate(b.get()), 1);
    EXPECT_EQ(list.Locate(nullptr), -1);
    // Removing the first entry gives up its reference and moves b from index 1 to index 0.
    list.RemoveAt(0);
    EXPECT_EQ(a->RefCount(), 1u);
    EXPECT_EQ(list.Size(), 1);
    EXPECT_EQ(list[0], b.get());
  }
  // The list went out of scope and released b, leaving only the reference held by the test.
  EXPECT_EQ(b->RefCount(), 1u);
  b.Reset();
  EXPECT_EQ(destroyed, 1);

  KorArkList<Probe> owner;
  owner.Append(a.get());
  a.Reset();
  EXPECT_EQ(destroyed, 1) << "the list's reference keeps the object alive";
  owner.Clear();
  EXPECT_EQ(destroyed, 2);
}

TEST(KorArkListDeathTest, IndexOutsideTheListIsFatal) {
  KorArkList<Probe> list;
  // Index 0 is already outside an empty list. EXPECT_DEATH runs the statement in a child process
  // and matches the message against its error output.
  EXPECT_DEATH(list[0], "KorArkList index out of range");
}

}  // namespace
