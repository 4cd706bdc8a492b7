/*
 * Tests a doubly linked list that owns its nodes, from insertion and removal to copying and
 * moving. Values walks the list in both directions and compares the walks with each other and with
 * GetCount, so one call checks links and count together. IntNode counts its live objects, and the
 * fixture uses that count to detect leaked nodes once a test's lists are gone.
 */
#include "platform/KorSysTS/KorSysTSLinkedAbstractCtnr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct IntNode : KorSysTSLinkedNode<IntNode> {
  explicit IntNode(int v) : value(v) { ++alive; }
  // Written out because an implicit copy constructor would not raise `alive`, while the destructor
  // would still lower it.
  IntNode(const IntNode& other) : KorSysTSLinkedNode<IntNode>(other), value(other.value) { ++alive; }
  ~IntNode() { --alive; }
  int value;
  static int alive;
};
int IntNode::alive = 0;

using List = KorSysTSLinkedAbstractCtnr<IntNode>;

// The values head to tail, checked against a walk tail to head so both link directions stay right.
std::vector<int> Values(const List& list) {
  std::vector<int> forward;
  for (const IntNode* n = list.Head(); n; n = n->next) forward.push_back(n->value);
  std::vector<int> backward;
  for (const IntNode* n = list.Tail(); n; n = n->prev) backward.insert(backward.begin(), n->value);
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(static_cast<int>(forward.size()), list.GetCount());
  return forward;
}

class KorSysTSLinkedAbstractCtnrTest : public testing::Test {
 protected:
  void SetUp() override { IntNode::alive = 0; }
  // Runs after the test body has ended, so the local lists have already destroyed their nodes.
  void TearDown() override { EXPECT_EQ(IntNode::alive, 0) << "every node deleted exactly once"; }
};

TEST_F(KorSysTSLinkedAbstractCtnrTest, InsertionsAtEveryPlace) {
  List list;
  list.PushBack(new IntNode(2));
  list.PushFront(new IntNode(1));
  list.PushBack(new IntNode(4));
  // The list is 1, 2, 4 here, so position 2 puts the 3 before the 4. Below, position 5 equals the
  // count and appends.
  list.InsertAt(2, new IntNode(3));
  list.InsertAt(0, new IntNode(0));
  list.InsertAt(5, new IntNode(5));
  EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  ASSERT_NE(list.GetAt(3), nullptr);
  EXPECT_EQ(list.GetAt(3)->value, 3);
  EXPECT_EQ(list.GetAt(6), nullptr);
  EXPECT_EQ(list.GetAt(-1), nullptr);
}

TEST_F(KorSysTSLinkedAbstractCtnrTest, RemovalsKeepLinksAndCount) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer. The popping and unlinking
    // ones drop the result without deleting the node, so the fixture's count only balances if the
    // returned value frees it.
    void (*act)(List&);
    std::vector<int> left;
  } cases[] = {
      {"head", [](List& l) { l.RemoveAt(0); }, {1, 2, 3, 4}},
      {"tail", [](List& l) { l.RemoveAt(4); }, {0, 1, 2, 3}},
      {"middle", [](List& l) { l.Remove(l.GetAt(2)); }, {0, 1, 3, 4}},
      {"range", [](List& l) { EXPECT_EQ(l.RemoveRange(1, 3), 3); }, {0, 4}},
      {"range past end", [](List& l) { EXPECT_EQ(l.RemoveRange(3, 10), 2); }, {0, 1, 2}},
      {"outside", [](List& l) { EXPECT_EQ(l.RemoveAt(5), 0); }, {0, 1, 2, 3, 4}},
      {"pop front", [](List& l) { EXPECT_EQ(l.PopFront()->value, 0); }, {1, 2, 3, 4}},
      {"pop back", [](List& l) { EXPECT_EQ(l.PopBack()->value, 4); }, {0, 1, 2, 3}},
      {"unlink middle", [](List& l) { EXPECT_EQ(l.Unlink(l.GetAt(3))->value, 3); }, {0, 1, 2, 4}},
      {"all", [](List& l) { l.RemoveAll(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List list;
    for (int i = 0; i < 5; ++i) list.PushBack(new IntNode(i));
    c.act(list);
    EXPECT_EQ(Values(list), c.left);
    list.PushBack(new IntNode(9));  // the tail is still linked right
    EXPECT_EQ(list.Tail()->value, 9);
  }
  List empty;
  EXPECT_EQ(empty.PopFront(), nullptr);
  EXPECT_EQ(empty.PopBack(), nullptr);
  EXPECT_EQ(empty.IsEmpty(), 1);
}

TEST_F(KorSysTSLinkedAbstractCtnrTest, CopiesAndMovesOwnTheirNodes) {
  List list;
  for (int i = 0; i < 3; ++i) list.PushBack(new IntNode(i));
  List copy(list);
  copy.GetAt(0)->value = 10;
  EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Values(copy), (std::vector<int>{10, 1, 2}));
  List assigned;
  assigned.PushBack(new IntNode(7));
  assigned = list;
  EXPECT_EQ(Values(assigned), (std::vector<int>{0, 1, 2}));
  List moved(std::move(copy));
  EXPECT_EQ(Values(moved), (std::vector<int>{10, 1, 2}));
  // `list`, `assigned` and `moved` hold 3 nodes each. The moved-from `copy` holds none, and the
  // node with 7 was deleted by the assignment.
  EXPECT_EQ(IntNode::alive, 9);
}

TEST(KorSysTSLinkedAbstractCtnrDeathTest, InsertOutsideTheListIsAContractViolation) {
  List list;
  // In an empty list only position 0 is valid. The statement runs in a child process, so its node
  // never reaches this process's `alive`.
  EXPECT_DEATH(list.InsertAt(1, new IntNode(1)), "list insertion position within 0..count");
}

}  // namespace
