/*
 * Checks reference counting, interface lookup, creation of objects by class name, and GUID texts.
 * GreeterImpl does not derive from KorITestGreeter; the dictionary connects them through a tie,
 * which passes calls and reference counts on to the implementation. Creating by name runs the
 * registered function and then asks the new object for the interface, which MakeTie supplies.
 * These registrations have to be made before the tests run.
 */
#include "platform/sysbase0/KorBaseUnknown.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/KorArk/KorArkSR.h"
#include "platform/sysbase0/KorDictionary.h"
#include "platform/sysbase0/KorMetaClass.h"

// An interface answered by a tie, and an implementation that does not derive from it.
class KorITestGreeter : public KorBaseUnknown {
 public:
  virtual int Greet(int x) = 0;
  static const IID& ClassId() {
    // Built on the first call, so the id is ready even when the initialiser of kRegistered asks
    // for it before main.
    static const IID id = KorGuid("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    return id;
  }
};

class GreeterImpl : public KorBaseUnknown {
  KOR_DECLARE_CLASS()
 public:
  static int destroyed;
  ~GreeterImpl() override { ++destroyed; }
  int Greet(int x) { return x + 1; }
};
int GreeterImpl::destroyed = 0;
KOR_IMPLEMENT_CLASS(GreeterImpl, KorBaseUnknown, KorGuid("11111111-2222-3333-4444-555555555555"), "tests")

class TieGreeter : public KorITestGreeter {
 public:
  // Takes no reference of its own. Counting goes to the implementation, so whoever holds the tie
  // keeps it alive; an extra reference taken here would stop the count from reaching zero.
  explicit TieGreeter(GreeterImpl* impl) : impl_(impl) {}
  unsigned long AddRef() override { return impl_->AddRef(); }
  unsigned long Release() override { return impl_->Release(); }
  HRESULT QueryInterface(const IID& iid, void** out) override { return impl_->QueryInterface(iid, out); }
  KorBaseUnknown* GetImpl(int) override { return impl_; }
  int Greet(int x) override { return impl_->Greet(x); }

 private:
  GreeterImpl* impl_;
};

namespace {

KorBaseUnknown* MakeTie(KorBaseUnknown* impl) {
  // The cast is valid because this function is registered for GreeterImpl only.
  return new TieGreeter(static_cast<GreeterImpl*>(impl));
}
KorBaseUnknown* MakeGreeter() {
  return new GreeterImpl;
}
// The comma operator runs both registrations during static initialisation and leaves true as the
// value.
[[maybe_unused]] const bool kRegistered =
    (KorFillDictionary("GreeterImpl", KorITestGreeter::ClassId(), &MakeTie),
     KorFillDictionary("GreeterImpl", &MakeGreeter), true);

TEST(KorBaseUnknownTest, NewObjectHasOneReferenceAndLastReleaseDeletes) {
  GreeterImpl::destroyed = 0;
  auto* impl = new GreeterImpl;
  EXPECT_EQ(impl->RefCount(), 1u);
  EXPECT_EQ(impl->AddRef(), 2u);
  EXPECT_EQ(impl->Release(), 1u);
  EXPECT_EQ(GreeterImpl::destroyed, 0);
  // Drops the last reference, so `impl` must not be used afterwards.
  impl->Release();
  EXPECT_EQ(GreeterImpl::destroyed, 1);
}

TEST(KorBaseUnknownTest, TieAnswersInterfaceAndSharesIdentityAndCount) {
  GreeterImpl::destroyed = 0;
  KorArkSR<KorITestGreeter> greeter;
  ASSERT_EQ(KorCreateClassInstance("GreeterImpl", nullptr, 0, KorITestGreeter::ClassId(), greeter.PutVoid()),
            S_OK);
  ASSERT_TRUE(greeter);
  EXPECT_EQ(greeter->Greet(41), 42);
  KorBaseUnknown* impl = greeter->GetImpl(0);
  EXPECT_EQ(impl->RefCount(), 1u);  // the creation reference was released; ours is the only one

  KorArkSR<KorITestGreeter> again;
  ASSERT_EQ(impl->QueryInterface(KorITestGreeter::ClassId(), again.PutVoid()), S_OK);
  EXPECT_EQ(again.get(), greeter.get()) << "one tie per interface and implementation";
  EXPECT_EQ(impl->RefCount(), 2u);
  // The tie and the implementation are separate objects at different addresses, yet count as the
  // same identity.
  EXPECT_EQ(greeter->IsEqual(impl), 1);
  EXPECT_EQ(impl->IsA("GreeterImpl"), 1);
  EXPECT_EQ(impl->IsAKindOf("KorBaseUnknown"), 1);
  // The two resets take the count from 2 to 0, the second one deleting the implementation; `impl`
  // dangles from then on.
  again.Reset();
  greeter.Reset();
  EXPECT_EQ(GreeterImpl::destroyed, 1);
}

TEST(KorBaseUnknownTest, UnknownInterfaceAndUnknownClass) {
  // Adopt takes over the one reference a new object starts with. Adding another would leave the
  // object undeleted.
  KorArkSR<KorBaseUnknown> obj = KorArkSR<KorBaseUnknown>::Adopt(new GreeterImpl);
  // Starts as a non-null value to show that a failed query clears the output.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(obj->QueryInterface(KorGuid("99999999-9999-9999-9999-999999999999"), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(KorCreateClassInstance("NoSuchClass", nullptr, 0, IID_KorBaseUnknown, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
}

// One creation function serving several class names: it is told which one was asked for.
std::string lastAskedName;
KorBaseUnknown* MakeNamed(const char* className) {
  lastAskedName = className;
  return new GreeterImpl;
}

TEST(KorDictionaryTest, NamedCreationFunctionIsToldTheClassName) {
  KorFillDictionary("NamedGreeterA", &MakeNamed);
  KorFillDictionary("NamedGreeterB", &MakeNamed);
  EXPECT_EQ(KorFindCreateFunction("NamedGreeterA"), nullptr) << "not a plain creation function";
  // Asked in the reverse order of registration, so a function that was merely told the last
  // registered name would be caught.
  for (const char* name : {"NamedGreeterB", "NamedGreeterA"}) {
    SCOPED_TRACE(name);
    KorArkSR<KorITestGreeter> greeter;
    ASSERT_EQ(KorCreateClassInstance(name, nullptr, 0, KorITestGreeter::ClassId(), greeter.PutVoid()), S_OK);
    EXPECT_EQ(lastAskedName, name);
    // No tie is registered here under the two names. The interface is still answered because the
    // object made is a GreeterImpl.
    EXPECT_EQ(greeter->Greet(1), 2);
  }
  KorRemoveFromDictionary("NamedGreeterA");
  void* out = nullptr;
  // Once removed, the name fails like one that was never registered.
  EXPECT_EQ(KorCreateClassInstance("NamedGreeterA", nullptr, 0, IID_KorBaseUnknown, &out), E_FAIL);
  KorRemoveFromDictionary("NamedGreeterB");
}

TEST(KorGuidTest, ParsesAndPrintsWindowsLayout) {
  GUID g{};
  ASSERT_TRUE(KorGuidFromText("800b5c9b-d57a-4d57-96ca-c230119fdbf2", &g));
  EXPECT_EQ(g.Data1, 0x800b5c9bu);
  EXPECT_EQ(g.Data2, 0xd57au);
  // The last two groups of the text fill Data4 byte by byte in reading order, so "96ca" puts 0x96
  // first.
  EXPECT_EQ(g.Data4[0], 0x96);
  EXPECT_EQ(KorGuidToText(g), "800b5c9b-d57a-4d57-96ca-c230119fdbf2");
  // Braces and capital letters are accepted on input, while printing uses neither.
  EXPECT_TRUE(KorGuidFromText("{800B5C9B-D57A-4D57-96CA-C230119FDBF2}", &g));
  // In turn: nothing at all, one digit too few, a wrong separator, and a character that is no hex
  // digit. On refusal the output keeps its old value.
  for (const char* bad : {"", "800b5c9b-d57a-4d57-96ca-c230119fdbf", "800b5c9b_d57a-4d57-96ca-c230119fdbf2",
                          "800b5c9b-d57a-4d57-96ca-c230119fdbfz"}) {
    SCOPED_TRACE(bad);
    GUID untouched = GUID_NULL;
    EXPECT_FALSE(KorGuidFromText(bad, &untouched));
    EXPECT_EQ(untouched, GUID_NULL);
  }
}

}  // namespace
