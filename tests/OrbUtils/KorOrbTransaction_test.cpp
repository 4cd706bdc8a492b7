/*
 * Checks the identity of transactions: a new object gets an identifier of its own, while copying
 * and assigning carry over the identifier and the type. Equality looks at the identifier alone.
 */
#include "OrbUtils/KorOrbTransaction.h"

#include <gtest/gtest.h>

namespace {

// Supplies the four overrides so that the base can be instantiated; the tests call none of them.
class TestTransaction : public KorOrbTransaction {
 public:
  HRESULT Begin() override { return S_OK; }
  HRESULT Commit() override { return S_OK; }
  HRESULT Abort() override { return S_OK; }
  int IsActive() const override { return 0; }
};

TEST(KorOrbTransactionTest, EachNewTransactionHasItsOwnIdentifier) {
  TestTransaction first;
  TestTransaction second;
  EXPECT_EQ(first.GetTransactionType(), 0);
  EXPECT_FALSE(first.GetIdent().IsNull());
  EXPECT_FALSE(second.GetIdent().IsNull());
  EXPECT_TRUE(first != second);
  EXPECT_FALSE(first == second);
}

TEST(KorOrbTransactionTest, CopiesAreTheSameTransaction) {
  TestTransaction original;
  // 7 differs from the initial 0, so a copy that lost the type would be noticed.
  original.SetTransactionType(static_cast<KorOrbTransaction::eTransactionType>(7));
  TestTransaction copy(original);
  EXPECT_TRUE(copy == original);
  EXPECT_EQ(copy.GetTransactionType(), 7);
  EXPECT_EQ(copy.GetIdent(), original.GetIdent());

  TestTransaction other;
  other = original;
  EXPECT_TRUE(other == original);
  EXPECT_EQ(other.GetTransactionType(), 7);

  // Only the identifier decides equality.
  copy.SetTransactionType(KorOrbTransaction::eUndefinedTransaction);
  // The types now differ, since the original still has 7, yet the two stay equal.
  EXPECT_TRUE(copy == original);
}

}  // namespace
