/*
 * Follows one object's reference count through copying, moving, assigning, detaching and adopting
 * a handle, then checks that handles compare by object identity. The tests keep the reference that
 * new gives them, so the final Release must return 0.
 */
#include "OrbUtils/KorBaseUnknown_var.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(KorBaseUnknownVarTest, HandleHoldsOneReference) {
  auto* o = new KorBaseUnknown;
  {
    KorBaseUnknown_var h(o);
    EXPECT_EQ(o->RefCount(), 2u);
    KorBaseUnknown_var copy = h;
    EXPECT_EQ(o->RefCount(), 3u);
    KorBaseUnknown_var moved(std::move(copy));
    EXPECT_EQ(o->RefCount(), 3u);
    EXPECT_EQ(copy.IsNull(), 1);
    EXPECT_TRUE(moved == h);
    moved = KorBaseUnknown_var();
    EXPECT_EQ(o->RefCount(), 2u);
    KorBaseUnknown_var& self = h;
    h = self;
    EXPECT_EQ(o->RefCount(), 2u);
    // Detach empties the handle without releasing, and Adopt takes that reference over without
    // adding one, so the count stays 2.
    KorBaseUnknown* detached = h.Detach();
    EXPECT_EQ(o->RefCount(), 2u);
    KorBaseUnknown_var adopted = KorBaseUnknown_var::Adopt(detached);
    EXPECT_EQ(o->RefCount(), 2u);
  }
  EXPECT_EQ(o->Release(), 0u);
}

TEST(KorBaseUnknownVarTest, EqualityIsSameObject) {
  auto* a = new KorBaseUnknown;
  auto* b = new KorBaseUnknown;
  EXPECT_TRUE(KorBaseUnknown_var(a) == KorBaseUnknown_var(a));
  EXPECT_TRUE(KorBaseUnknown_var(a) != KorBaseUnknown_var(b));
  EXPECT_TRUE(KorBaseUnknown_var() == KorBaseUnknown_var(nullptr));
  EXPECT_TRUE(KorBaseUnknown_var() != KorBaseUnknown_var(a));
  EXPECT_EQ(a->Release(), 0u);
  EXPECT_EQ(b->Release(), 0u);
}

}  // namespace
