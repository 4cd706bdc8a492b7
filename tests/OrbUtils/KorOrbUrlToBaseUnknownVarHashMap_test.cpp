/*
 * Checks a hash map from URLs to reference-counted handles, chiefly by counting references. The
 * fixture keeps the creation reference of each object, the maps add one for each entry that holds
 * it, and the counts are read after every change. At the end each object must be down to the
 * fixture's own reference. Removal by value and map equality, which compare the handles, are
 * covered as well.
 */
#include "OrbUtils/KorOrbUrlToBaseUnknownVarHashMap.h"

#include "OrbUtils/KorOrbUrlToVoidPtrHashMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Map = KorOrbUrlToBaseUnknownVarHashMap;

// The handle map has no Delete family; RemoveValues and map equality exist only on it.
template <class M>
concept HasDeleteFamily = requires(M m, KorOrbUrlKey k) {
  m.Delete(k);
  m.DeleteAll();
  m.DeleteAllAndThis();
};
template <class M>
concept HasValueComparison = requires(M m, typename M::Val v) {
  m.RemoveValues(v);
  m == m;
  m != m;
};
// Each concept holds only if all three of its expressions compile, so a negated one proves that at
// least one is unavailable, not that all are.
static_assert(!HasDeleteFamily<Map> && HasValueComparison<Map>);
static_assert(HasDeleteFamily<KorOrbUrlToVoidPtrHashMap> && !HasValueComparison<KorOrbUrlToVoidPtrHashMap>);

KorOrbUrl Url(const std::string& text) {
  return KorOrbUrl(KorUnicodeString(text));
}
KorOrbUrl NumberedUrl(int i) {
  return Url("pel://site/obj" + std::to_string(i));
}

// Objects whose creation reference the fixture holds, so every count below is the map's share plus one.
class KorOrbUrlToBaseUnknownVarHashMapTest : public testing::Test {
 protected:
  void TearDown() override {
    // The fixture's own Release must bring the count to 0. The maps and handles are locals of the
    // test bodies, so they are gone by the time this runs.
    for (KorBaseUnknown* o : objects_) EXPECT_EQ(o->Release(), 0u) << "a reference was left behind";
  }
  KorBaseUnknown* NewObject() { return objects_.emplace_back(new KorBaseUnknown); }
  // The handle takes a reference of its own and gives it back at the end of the full expression,
  // so counts read in the next statement do not include it.
  static KorBaseUnknown_var Handle(KorBaseUnknown* o) { return KorBaseUnknown_var(o); }

  std::vector<KorBaseUnknown*> objects_;
};

TEST_F(KorOrbUrlToBaseUnknownVarHashMapTest, PutGetAndReplaceCountReferencesExactly) {
  KorBaseUnknown* a = NewObject();
  KorBaseUnknown* b = NewObject();
  Map map;
  EXPECT_EQ(map.Put(NumberedUrl(1), Handle(a)), S_OK);
  EXPECT_EQ(a->RefCount(), 2u);
  EXPECT_EQ(map.Put(NumberedUrl(1), Handle(a)), S_FALSE);
  EXPECT_EQ(a->RefCount(), 2u) << "the same object again keeps one reference";
  EXPECT_EQ(map.Put(NumberedUrl(1), Handle(b)), S_FALSE);
  EXPECT_EQ(a->RefCount(), 1u);
  EXPECT_EQ(b->RefCount(), 2u);
  EXPECT_EQ(map.GetLength(), 1);
  {
    KorBaseUnknown_var out;
    ASSERT_EQ(map.Get(NumberedUrl(1), out), S_OK);
    EXPECT_EQ(out.get(), b);
    // Three references: the fixture's, the map's and the one now held by the output handle.
    EXPECT_EQ(b->RefCount(), 3u);
    KorBaseUnknown_var kept(a);
    EXPECT_EQ(map.Get(NumberedUrl(2), kept), E_FAIL);
    EXPECT_EQ(kept.get(), a) << "an absent key leaves the output as it was";
    EXPECT_EQ(a->RefCount(), 2u);
  }
  EXPECT_EQ(b->RefCount(), 2u);
  // Replacing a value by itself through a pointer into the map.
  ASSERT_NE(map.GetAsPtr(NumberedUrl(1)), nullptr);
  // The argument refers to the very slot being overwritten, so the map must not let go of the old
  // value before it has taken the new one.
  map.Put(NumberedUrl(1), *map.GetAsPtr(NumberedUrl(1)));
  EXPECT_EQ(b->RefCount(), 2u);
}

TEST_F(KorOrbUrlToBaseUnknownVarHashMapTest, RemoveClearAndDestructionRelease) {
  KorBaseUnknown* a = NewObject();
  KorBaseUnknown* b = NewObject();
  {
    Map map;
    // Ten odd numbers go to one object and ten even ones to the other, so each count becomes 10 +
    // 1 = 11. Moving the entries to a larger table must not change that.
    for (int i = 0; i < 20; ++i) map.Put(NumberedUrl(i), Handle(i % 2 ? a : b));  // rehashes on the way
    EXPECT_EQ(map.GetTableLength(), 32);
    EXPECT_EQ(a->RefCount(), 11u);
    EXPECT_EQ(b->RefCount(), 11u);
    EXPECT_EQ(map.Remove(NumberedUrl(1)), S_OK);
    EXPECT_EQ(map.Remove(NumberedUrl(1)), S_FALSE);
    EXPECT_EQ(a->RefCount(), 10u);
    // Room for 4 entries at a load factor of 0.5 takes 4 / 0.5 = 8 buckets.
    map.Clear(4, 0.5f);
    EXPECT_EQ(a->RefCount(), 1u);
    EXPECT_EQ(b->RefCount(), 1u);
    EXPECT_EQ(map.GetTableLength(), 8);
    for (int i = 0; i < 5; ++i) map.Put(NumberedUrl(i), Handle(a));
    EXPECT_EQ(a->RefCount(), 6u);
  }
  EXPECT_EQ(a->RefCount(), 1u) << "destruction releases every value";
}

TEST_F(KorOrbUrlToBaseUnknownVarHashMapTest, CopiesHoldTheirOwnReferences) {
  KorBaseUnknown* a = NewObject();
  KorBaseUnknown* b = NewObject();
  Map original;
  for (int i = 0; i < 4; ++i) original.Put(NumberedUrl(i), Handle(a));
  {
    Map copy(original);
    // One reference from the fixture plus four entries in each of two maps makes 9; every further
    // copy adds four, giving 13 and then 17.
    EXPECT_EQ(a->RefCount(), 9u);
    Map resized(original, 50, 0.5f);
    EXPECT_EQ(a->RefCount(), 13u);
    EXPECT_EQ(resized.GetTableLength(), 100);
    Map assigned;
    assigned.Put(NumberedUrl(9), Handle(b));
    assigned = original;
    EXPECT_EQ(b->RefCount(), 1u) << "assignment drops what the target held";
    EXPECT_EQ(a->RefCount(), 17u);
    // Self-assignment must keep the four entries; emptying the target first would empty the source
    // as well.
    Map& self = assigned;
    assigned = self;
    EXPECT_EQ(a->RefCount(), 17u);
    copy.Put(NumberedUrl(0), Handle(b));
    EXPECT_EQ(original.GetAsPtr(NumberedUrl(0))->get(), a);
  }
  EXPECT_EQ(a->RefCount(), 5u);
  EXPECT_EQ(b->RefCount(), 1u);
}

TEST_F(KorOrbUrlToBaseUnknownVarHashMapTest, RemoveValuesDropsEveryEntryOfTheObject) {
  KorBaseUnknown* shared = NewObject();
  KorBaseUnknown* other = NewObject();
  Map map;
  map.Put(NumberedUrl(1), Handle(shared));
  map.Put(NumberedUrl(2), Handle(other));
  map.Put(NumberedUrl(3), Handle(shared));
  map.Put(Url("file://site/obj1"), Handle(shared));  // same bucket as the first key
  map.Put(NumberedUrl(4), KorBaseUnknown_var());
  ASSERT_EQ(shared->RefCount(), 4u);

  // The argument is the handle stored under key 3, an entry that this call removes. The comparison
  // must therefore not depend on that entry still being there for the remaining buckets.
  EXPECT_EQ(map.RemoveValues(*map.GetAsPtr(NumberedUrl(3))), 3) << "the value may be one of the map's own";
  EXPECT_EQ(shared->RefCount(), 1u);
  EXPECT_EQ(map.GetLength(), 2);
  EXPECT_EQ(map.Find(NumberedUrl(2)), 1);
  EXPECT_EQ(map.Find(NumberedUrl(1)), 0);
  EXPECT_EQ(map.RemoveValues(Handle(shared)), 0);
  EXPECT_EQ(map.RemoveValues(KorBaseUnknown_var()), 1) << "null handles match each other";
  EXPECT_EQ(map.GetLength(), 1);
  EXPECT_EQ(other->RefCount(), 2u);
}

TEST_F(KorOrbUrlToBaseUnknownVarHashMapTest, EqualityComparesKeysAndObjects) {
  KorBaseUnknown* a = NewObject();
  KorBaseUnknown* b = NewObject();
  Map left;
  for (int i = 0; i < 10; ++i) left.Put(NumberedUrl(i), Handle(i % 2 ? a : b));
  // With 100 / 0.5 = 200 buckets and reversed insertion, the two maps iterate differently, so
  // equality has to look entries up by key rather than walk both maps in step.
  Map right(100, 0.5f);  // another layout, the same entries
  for (int i = 9; i >= 0; --i) right.Put(NumberedUrl(i), Handle(i % 2 ? a : b));
  EXPECT_TRUE(left == right);
  EXPECT_FALSE(left != right);
  EXPECT_TRUE(left == left);

  struct Case {
    const char* name;
    // The lambdas below capture nothing, which is what lets them convert to this plain function
    // pointer. The second argument is the object stored under odd numbers, so putting it under key
    // 0 really changes the value there.
    void (*change)(Map&, KorBaseUnknown*);
  } cases[] = {
      {"another object", [](Map& m, KorBaseUnknown* o) { m.Put(NumberedUrl(0), KorBaseUnknown_var(o)); }},
      {"one entry more", [](Map& m, KorBaseUnknown*) { m.Put(NumberedUrl(10), KorBaseUnknown_var()); }},
      {"one entry less", [](Map& m, KorBaseUnknown*) { m.Remove(NumberedUrl(3)); }},
      {"another key",
       [](Map& m, KorBaseUnknown*) {
         // The handle is copied out first, because Remove ends the entry that GetAsPtr points
         // into. The new key has the same identifier and so the same hash; only the key comparison
         // tells the maps apart.
         KorBaseUnknown_var v = *m.GetAsPtr(NumberedUrl(3));
         m.Remove(NumberedUrl(3));
         m.Put(Url("file://site/obj3"), v);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Map changed(right);
    c.change(changed, a);
    EXPECT_FALSE(left == changed);
    EXPECT_TRUE(left != changed);
    // Asking from the other side as well catches a comparison that only checks whether one map's
    // entries occur in the other.
    EXPECT_FALSE(changed == left);
  }
}

}  // namespace
