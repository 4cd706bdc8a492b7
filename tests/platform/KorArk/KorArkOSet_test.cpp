/*
 * Checks that the set sorts its values, reports duplicates and absent values by returning false,
 * and compares by content.
 */
#include "platform/KorArk/KorArkOSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(KorArkOSet, KeepsUniqueValuesInAscendingOrder) {
  KorArkOSet<int> set;
  for (int v : {5, 1, 4, 1, 3, 5}) set.Insert(v);
  EXPECT_EQ(std::vector<int>(set.begin(), set.end()), (std::vector<int>{1, 3, 4, 5}));
  EXPECT_FALSE(set.Insert(4));
  EXPECT_TRUE(set.Contains(3));
  EXPECT_TRUE(set.Remove(3));
  EXPECT_FALSE(set.Remove(3));
  EXPECT_FALSE(set.Contains(3));
  EXPECT_EQ(set.Size(), 3);
}

TEST(KorArkOSet, SetsFilledInAnyOrderAreEqual) {
  KorArkOSet<int> a, b;
  for (int v : {3, 1, 2}) a.Insert(v);
  for (int v : {2, 3, 1}) b.Insert(v);
  EXPECT_TRUE(a == b);
  // Removing one value from b leaves {1, 3} against {1, 2, 3}, so equality must notice a
  // difference in size.
  b.Remove(2);
  EXPECT_FALSE(a == b);
}

}  // namespace
