/*
 * Checks an adapter that passes stream calls on to a wrapped KorILockBytes2, using a recording
 * fake as the wrapped stream. One table of operations drives both the forwarding test and the test
 * with nothing wrapped. Further tests cover interface queries, reference counts and the leak
 * tracker, whose hooks write to a global event list. The last ones break the counting rules and
 * expect the process to stop.
 */
#include "OrbUtils/KorILockBytes2Adapter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/KorArk/KorArkMlkTracker.h"
#include "platform/KorArk/KorArkSR.h"
#include "platform/sysbase0/KorBaseUnknown.h"
#include "platform/sysbase0/KorMetaClassId.h"
#include "tests/support/KorFakeILockBytes2.h"

namespace {

// A new adapter already counts one reference; Adopt takes that one over, so the returned handle is
// its sole owner.
KorArkSR<KorILockBytes2Adapter> MakeAdapter(KorILockBytes2* wrapped) {
  return KorArkSR<KorILockBytes2Adapter>::Adopt(new KorILockBytes2Adapter(wrapped));
}

struct Operation {
  const char* name;
  KorFakeOp op;
  std::function<HRESULT(KorILockBytes2*)> call;
};

std::vector<Operation> Operations() {
  // Static because the lambdas run after this function has returned; statics also need no capture.
  static char buffer[8];
  static std::int64_t reserved = 0;
  return {
      {"ReadAt", KorFakeOp::kReadAt, [](KorILockBytes2* s) { return s->ReadAt(3, buffer, 4, nullptr); }},
      {"WriteAt", KorFakeOp::kWriteAt, [](KorILockBytes2* s) { return s->WriteAt(5, "abcd", 4, nullptr); }},
      {"Flush", KorFakeOp::kFlush, [](KorILockBytes2* s) { return s->Flush(); }},
      {"SetSize", KorFakeOp::kSetSize, [](KorILockBytes2* s) { return s->SetSize(7); }},
      {"LockRegion", KorFakeOp::kLockRegion, [](KorILockBytes2* s) { return s->LockRegion(1, 2, 3); }},
      {"UnlockRegion", KorFakeOp::kUnlockRegion, [](KorILockBytes2* s) { return s->UnlockRegion(1, 2, 3); }},
      {"Stat", KorFakeOp::kStat,
       [](KorILockBytes2* s) {
         STATSTG st{};
         return s->Stat(&st, 1);
       }},
      {"Open", KorFakeOp::kOpen, [](KorILockBytes2* s) { return s->Open(0x80008002, 2, 0, &reserved); }},
      {"Close", KorFakeOp::kClose, [](KorILockBytes2* s) { return s->Close(9); }},
      {"Purge", KorFakeOp::kPurge, [](KorILockBytes2* s) { return s->Purge(); }},
  };
}

TEST(KorILockBytes2Adapter, ForwardsEveryOperationWithItsArgumentsAndResult) {
  for (const Operation& o : Operations()) {
    SCOPED_TRACE(o.name);
    // A new fake for each operation keeps the call list at exactly one entry.
    auto fake = KorFakeILockBytes2::CreateOpened("0123456789");
    auto adapter = MakeAdapter(fake->AsLockBytes());
    // The error set on the fake must come back through the adapter, which shows that the result is
    // passed on unchanged.
    fake->FailOn(o.op, STG_E_ACCESSDENIED);
    EXPECT_EQ(o.call(adapter.get()), STG_E_ACCESSDENIED);
    ASSERT_EQ(fake->Calls().size(), 1u);
    KorFakeStreamCall c = fake->Calls()[0];
    EXPECT_EQ(c.name, o.name);
    std::vector<std::uint64_t> got = {c.offset, c.count, c.size, c.mode, c.option, c.flag};
    // Rows are picked by the numeric value of KorFakeOp, not by table position, so a new operation
    // needs its row at the matching index. Columns are offset, count, size, mode, option and flag:
    // LockRegion(1, 2, 3) is recorded as offset 1, size 2, flag 3.
    std::vector<std::vector<std::uint64_t>> expected = {
        {3, 4, 0, 0, 0, 0}, {5, 4, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 7, 0, 0, 0},
        {1, 0, 2, 0, 0, 3}, {1, 0, 2, 0, 0, 3}, {0, 0, 0, 0, 0, 1}, {0, 0, 0, 0x80008002, 2, 0},
        {0, 0, 0, 0, 0, 9}, {0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(got, expected[static_cast<std::size_t>(o.op)]);
  }
}

TEST(KorILockBytes2Adapter, WithoutWrappedStreamEveryOperationIsUnimplemented) {
  auto adapter = MakeAdapter(nullptr);
  for (const Operation& o : Operations()) {
    SCOPED_TRACE(o.name);
    EXPECT_EQ(o.call(adapter.get()), STG_E_UNIMPLEMENTEDFUNCTION);
  }
}

TEST(KorILockBytes2Adapter, AnswersItsStreamIdentifiersWithItselfAndOneMoreReference) {
  auto fake = KorFakeILockBytes2::Create("");
  auto adapter = MakeAdapter(fake->AsLockBytes());
  for (const IID& iid : {IID_KorILockBytes, IID_KorILockBytes2, IID_KorBaseUnknown}) {
    SCOPED_TRACE(KorGuidToText(iid));
    void* out = nullptr;
    ASSERT_EQ(adapter->QueryInterface(iid, &out), S_OK);
    EXPECT_EQ(out, static_cast<KorILockBytes2*>(adapter.get()));
    // This identifier writes the count itself where an interface pointer would normally go, and
    // adds no reference. The 2 is the handle's reference plus the one from the query above;
    // releasing it lets the next pass see 2 again.
    std::uint32_t count = 0;
    ASSERT_EQ(
        adapter->QueryInterface(KorArkMlkTracker::IID_KorArkMlkRefCounter, reinterpret_cast<void**>(&count)),
        S_OK);
    EXPECT_EQ(count, 2u);
    static_cast<KorILockBytes2*>(out)->Release();
  }
  EXPECT_EQ(fake->Calls().size(), 0u);  // the wrapped stream is never asked
}

TEST(KorILockBytes2Adapter, AnswersItsMetaClassAndRefusesOtherIdentifiers) {
  auto adapter = MakeAdapter(nullptr);
  void* out = nullptr;
  ASSERT_EQ(adapter->QueryInterface(CLSID_KorMetaClass, &out), S_OK);
  const auto* meta = static_cast<const KorMetaClass*>(out);
  EXPECT_STREQ(meta->Name(), "KorILockBytes2Adapter");
  EXPECT_STREQ(meta->Module(), "KorOrbSystem");
  // Starts with a recognisable non-null value, so the test can tell that a refused query leaves
  // the output alone.
  void* untouched = &out;
  EXPECT_EQ(adapter->QueryInterface(KorGuid("01234567-89ab-cdef-0123-456789abcdef"), &untouched),
            E_NOINTERFACE);
  EXPECT_EQ(untouched, &out);
}

TEST(KorILockBytes2Adapter, LastReleaseDestroysTheAdapterAndReleasesTheWrappedStreamOnce) {
  auto fake = KorFakeILockBytes2::Create("");
  unsigned long before = fake->RefCount();
  // Held as a raw pointer so that the test alone decides when each reference goes. Construction
  // adds one reference to the wrapped stream, and only the adapter's last release gives it back.
  auto* adapter = new KorILockBytes2Adapter(fake->AsLockBytes());
  EXPECT_EQ(fake->RefCount(), before + 1);
  EXPECT_EQ(adapter->AddRef(), 2u);
  EXPECT_EQ(adapter->Release(), 1u);
  EXPECT_EQ(fake->RefCount(), before + 1);
  EXPECT_EQ(adapter->Release(), 0u);
  EXPECT_EQ(fake->RefCount(), before);
}

// --- leak tracking ---

struct TrackerEvent {
  const void* object;
  int kind;  // 1 created, 0 destroyed, +1 / -1 reference change
  unsigned long count;
  bool operator==(const TrackerEvent&) const = default;
};
// The hooks are plain functions without a context argument, so they record into a global, which
// the test clears before installing them.
std::vector<TrackerEvent> g_events;
void OnCreation(const void* object, const KorMetaClass*, int created) {
  g_events.push_back({object, created, 0});
}
void OnReference(const void* object, unsigned long count, int delta) {
  // Multiplying by ten keeps an added reference (10) apart from a creation (1) in the kind field.
  g_events.push_back({object, delta * 10, count});
}

TEST(KorILockBytes2Adapter, ReportsToTheLeakTrackerHooksWhenInstalled) {
  MakeAdapter(nullptr);  // the class is registered by its first construction
  EXPECT_TRUE(KorArkMlkTracker::IsRegistered(&KorILockBytes2Adapter::TrackerRecord()));
  const KorArkMlkTracker::Record& record = KorILockBytes2Adapter::TrackerRecord();
  EXPECT_EQ(record.option, 4);
  EXPECT_EQ(record.meta, KorILockBytes2Adapter::MetaObject());
  EXPECT_STREQ(record.module, "KorOrbSystem");
  ASSERT_TRUE(record.callbacks && record.callbacks->print);
  // Flushed before the capture so that earlier buffered output stays out of it, and again after
  // printing so that the line gets in.
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  record.callbacks->print("one line");
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "one line\n");
  g_events.clear();
  KorArkMlkTracker::InstallHooks(&OnCreation, &OnReference);
  auto* adapter = new KorILockBytes2Adapter(nullptr);
  adapter->AddRef();
  adapter->Release();
  adapter->Release();
  KorArkMlkTracker::RemoveHooks();
  MakeAdapter(nullptr);  // no hook any more
  // Reference events carry the count before the change: AddRef reports 1, the first Release 2, the
  // last Release 1. Creation and destruction carry 0 because their hook receives no count. The
  // adapter built after the hooks were removed must add nothing.
  EXPECT_EQ(g_events,
            (std::vector<TrackerEvent>{
                {adapter, 1, 0}, {adapter, 10, 1}, {adapter, -10, 2}, {adapter, -10, 1}, {adapter, 0, 0}}));
}

// --- contract violations ---

class DeadAdapter : public KorILockBytes2Adapter {
 public:
  void BreakCount() { m_cRef.Set(0); }
};

TEST(KorILockBytes2AdapterDeathTest, ReferencingADeadObjectOrDestroyingAReferencedOneStops) {
  EXPECT_DEATH(
      {
        auto* dead = new DeadAdapter;
        dead->BreakCount();
        dead->AddRef();
      },
      "m_cRef.Get\\(\\)");
  EXPECT_DEATH(
      {
        auto* dead = new DeadAdapter;
        dead->BreakCount();
        dead->Release();
      },
      "m_cRef.Get\\(\\)");
  // The object still has its initial reference when the scope ends, and the destructor insists on
  // zero. Adapters therefore have to live on the heap and end through Release.
  EXPECT_DEATH({ KorILockBytes2Adapter onTheStack; }, "m_cRef.Get\\(\\) == 0");
}

}  // namespace
