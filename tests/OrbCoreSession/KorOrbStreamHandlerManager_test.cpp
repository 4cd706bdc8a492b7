/*
 * Checks that stream handlers are made from a type name, cached, and reference counted correctly.
 * Two factories are entered in the dictionary under type names before the tests run: one makes a
 * component that answers the handler interface through its tie, the other a component that does
 * not. The tests then request types from a cache object or from the process-wide cache, and judge
 * the outcome by pointer identity, a static creation counter and the component's reference count.
 * Each handler handed out carries a reference that the caller must release.
 */
#include "OrbCoreSession/KorOrbStreamHandlerManager.h"

#include <gtest/gtest.h>

#include "OrbCoreSession/KorIOrbURLStreamHandler_var.h"
#include "OrbCoreSession/KorOrbStreamHandlerSessionManager.h"
#include "platform/sysbase0/KorDictionary.h"
#include "platform/sysbase0/KorMetaClass.h"
#include "platform/sysbase0/KorTie.h"

// A stream handler component made by class name, answering the handler interface through its tie;
// counts how many were made.
class TestStreamHandler : public KorBaseUnknown {
  KOR_DECLARE_CLASS()

 public:
  // The counter is shared by the whole process and is not reset, so tests compare it with a value
  // taken just before the request.
  TestStreamHandler() { ++made; }
  HRESULT OpenStream(const KorOrbUrl&, KorILockBytes2*& stream) {
    stream = nullptr;
    return E_NOTIMPL;
  }
  static int made;
};
int TestStreamHandler::made = 0;

KOR_IMPLEMENT_CLASS(TestStreamHandler, KorBaseUnknown, KorGuid("7a3c1f52-9d0e-4b6a-8e21-5f4d3c2b1a09"),
                    "tests")
KOR_REGISTER_TIE(KorIOrbURLStreamHandler, TestStreamHandler)

namespace {

// A component that is no stream handler.
class NotAHandler : public KorBaseUnknown {};

KorBaseUnknown* MakeHandler() {
  return new TestStreamHandler;
}
KorBaseUnknown* MakeNotAHandler() {
  return new NotAHandler;
}

// The comma operator runs both registrations while the variable is initialized, before the tests
// start; the value itself is not read.
[[maybe_unused]] const bool kRegistered = (KorFillDictionary("TestStreamHandlerType", &MakeHandler),
                                           KorFillDictionary("TestNotAHandlerType", &MakeNotAHandler), true);

TEST(KorOrbStreamHandlerCacheTest, ATypeIsMadeOnceAndHandedOutAgain) {
  KorOrbStreamHandlerSessionManager cache;
  int before = TestStreamHandler::made;
  KorIOrbURLStreamHandler* first = nullptr;
  KorIOrbURLStreamHandler* second = nullptr;
  ASSERT_EQ(cache.GetStreamHandlerByType("TestStreamHandlerType", first), S_OK);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(cache.GetStreamHandlerByType("TestStreamHandlerType", second), S_OK);
  EXPECT_EQ(second, first);
  EXPECT_EQ(TestStreamHandler::made, before + 1);
  EXPECT_EQ(first->GetImpl(0)->RefCount(), 3u);  // the cache's and the two callers'
  first->Release();
  second->Release();
  // Reading through first after both releases is valid only because the cache still holds the last
  // reference.
  EXPECT_EQ(first->GetImpl(0)->RefCount(), 1u);
}

TEST(KorOrbStreamHandlerCacheTest, ATypeThatCannotBeMadeGivesNullAndIsTriedAgain) {
  KorOrbStreamHandlerSessionManager cache;
  // Three ways to get no handler: a name with no class, a component without the interface, and an
  // empty name. Each still answers S_OK, so callers have to test the pointer and not the result.
  for (const char* type : {"NoClassOfThisName", "TestNotAHandlerType", ""}) {
    SCOPED_TRACE(type);
    // Starts as a non-null value, so the null check proves that the call itself writes the output.
    KorIOrbURLStreamHandler* handler = reinterpret_cast<KorIOrbURLStreamHandler*>(1);
    EXPECT_EQ(cache.GetStreamHandlerByType(type, handler), S_OK);
    EXPECT_EQ(handler, nullptr);
  }
  // A failed type is not cached: a later request for a known type still makes it.
  int before = TestStreamHandler::made;
  KorIOrbURLStreamHandler* handler = nullptr;
  cache.GetStreamHandlerByType("TestStreamHandlerType", handler);
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(TestStreamHandler::made, before + 1);
  handler->Release();
}

TEST(KorOrbStreamHandlerCacheTest, CopiesHoldReferencesOfTheirOwn) {
  KorIOrbURLStreamHandler* handler = nullptr;
  {
    // The inner scope destroys all three caches before the final count is read.
    KorOrbStreamHandlerSessionManager original;
    original.GetStreamHandlerByType("TestStreamHandlerType", handler);
    ASSERT_NE(handler, nullptr);
    KorOrbStreamHandlerSessionManager copy(original);
    KorOrbStreamHandlerSessionManager assigned;
    assigned = copy;
    KorOrbStreamHandlerSessionManager& same = assigned;
    assigned = same;  // self-assignment keeps the references
    // Four references: the caller's and one for each of original, copy and assigned. A copy that
    // shared the pointer without counting would give less, and a careless self-assignment would
    // shift the number.
    EXPECT_EQ(handler->GetImpl(0)->RefCount(), 4u);
    int before = TestStreamHandler::made;
    KorIOrbURLStreamHandler* fromCopy = nullptr;
    assigned.GetStreamHandlerByType("TestStreamHandlerType", fromCopy);
    EXPECT_EQ(fromCopy, handler);
    EXPECT_EQ(TestStreamHandler::made, before);
    fromCopy->Release();
  }
  EXPECT_EQ(handler->GetImpl(0)->RefCount(), 1u);  // only the caller's is left
  handler->Release();
}

TEST(KorOrbStreamHandlerManagerTest, TheProcessWideCacheGivesTheSameHandlerEachTime) {
  // No reference counts are checked here, because the process-wide cache outlives the test and
  // keeps its own reference.
  KorIOrbURLStreamHandler* first = nullptr;
  KorIOrbURLStreamHandler* second = nullptr;
  EXPECT_EQ(KorOrbStreamHandlerManager::GetStreamHandlerByType("TestStreamHandlerType", first), S_OK);
  EXPECT_EQ(KorOrbStreamHandlerManager::GetStreamHandlerByType("TestStreamHandlerType", second), S_OK);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  KorIOrbURLStreamHandler* none = nullptr;
  EXPECT_EQ(KorOrbStreamHandlerManager::GetStreamHandlerByType("NoClassOfThisName", none), S_OK);
  EXPECT_EQ(none, nullptr);
  first->Release();
  second->Release();
}

TEST(KorIOrbURLStreamHandlerVarTest, AsksAnyObjectForTheHandlerInterface) {
  auto* handler = new TestStreamHandler;
  auto* other = new NotAHandler;
  {
    KorIOrbURLStreamHandler_var fromHandler(handler);
    KorIOrbURLStreamHandler_var fromOther(other);
    KorIOrbURLStreamHandler_var copy(fromHandler);
    ASSERT_NE(fromHandler.get(), nullptr);
    EXPECT_EQ(fromHandler->GetImpl(0), handler);
    EXPECT_EQ(fromOther.IsNull(), 1);
    // One reference from creation, one held by fromHandler and one by copy. Assigning null to copy
    // drops the count to 2, and the end of the scope drops it to 1.
    EXPECT_EQ(handler->RefCount(), 3u);
    copy = nullptr;
    EXPECT_EQ(handler->RefCount(), 2u);
  }
  EXPECT_EQ(handler->RefCount(), 1u);
  EXPECT_EQ(other->RefCount(), 1u);
  handler->Release();
  other->Release();
}

}  // namespace
