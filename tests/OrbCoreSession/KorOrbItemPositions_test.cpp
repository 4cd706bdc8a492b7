// Batch positions and the gather of a batch's elements: positions kept as a run or turned into a list,
// and gathers of one or two arrays for batches shorter and longer than the gather's look-ahead, near the
// end of the arrays, and into arrays that held other (longer or more) elements. The source arrays hold
// exactly their elements, so that a read past the last one is caught by the sanitizer build.
#include "OrbCoreSession/KorOrbItemPositions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrbUtils/KorMD5.h"
#include "OrbUtils/KorOrbUrl.h"

namespace {

// URLs whose identifiers are long enough to live outside the string object; every third has a search
// part. `tag` tells one array from another.
KorArkArray<KorOrbUrl> MakeUrls(int count, const std::string& tag) {
  KorArkArray<KorOrbUrl> urls;
  urls.Reserve(count);
  for (int i = 0; i < count; ++i) {
    std::string text = "gat://site" + std::to_string(i % 7) + "/" + tag + "/folder/item-" + std::to_string(i);
    if (i % 3 == 0) text += "?v=" + std::to_string(i);
    urls.Append(KorOrbUrl(KorUnicodeString(text)));
  }
  return urls;
}

KorOrbItemPositions PositionsOf(const std::vector<int>& items) {
  KorOrbItemPositions positions;
  for (int item : items) positions.Append(item);
  return positions;
}

// first, first + step, ... (count of them).
std::vector<int> Stepped(int first, int step, int count) {
  std::vector<int> items;
  for (int i = 0; i < count; ++i) items.push_back(first + i * step);
  return items;
}

void ExpectGathered(const KorArkArray<KorOrbUrl>& all, const std::vector<int>& items,
                    const KorArkArray<KorOrbUrl>& out) {
  ASSERT_EQ(out.Size(), static_cast<int>(items.size()));
  for (int j = 0; j < out.Size(); ++j) {
    SCOPED_TRACE("element " + std::to_string(j));
    EXPECT_TRUE(out[j] == all[items[static_cast<std::size_t>(j)]]);
  }
}

TEST(KorOrbItemPositionsTest, KeepsARunUntilAPositionIsOutOfStep) {
  struct Case {
    const char* what;
    std::vector<int> items;
    bool everyItemOf5;  // IsEveryItemInOrder(5)
  };
  const Case cases[] = {
      {"none", {}, false},
      {"0 to 4", {0, 1, 2, 3, 4}, true},
      {"1 to 5", {1, 2, 3, 4, 5}, false},
      {"0 to 3", {0, 1, 2, 3}, false},
      {"out of step at the end", {0, 1, 2, 3, 5}, false},
      {"out of step first", {3, 0, 1, 2, 4}, false},
      {"repeated", {0, 0, 1, 2, 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KorOrbItemPositions positions = PositionsOf(c.items);
    ASSERT_EQ(positions.Size(), static_cast<int>(c.items.size()));
    for (int j = 0; j < positions.Size(); ++j) EXPECT_EQ(positions[j], c.items[static_cast<std::size_t>(j)]);
    EXPECT_EQ(positions.IsEveryItemInOrder(5), c.everyItemOf5);
  }
}

TEST(KorOrbItemPositionsTest, GathersTwoArraysInOnePassForBatchesOfEveryLength) {
  constexpr int kCount = 700;
  const KorArkArray<KorOrbUrl> sources = MakeUrls(kCount, "source");
  const KorArkArray<KorOrbUrl> targets = MakeUrls(kCount, "target");
  struct Case {
    const char* what;
    std::vector<int> items;
  };
  const int ahead = kKorOrbGatherAhead;
  const Case cases[] = {
      {"empty", {}},
      {"one, the last", {kCount - 1}},
      {"a run from 0", Stepped(0, 1, 100)},
      {"a run ending at the last", Stepped(kCount - ahead - 1, 1, ahead + 1)},
      {"every 10th, shorter than the texts' look-ahead", Stepped(3, 10, ahead / 2 - 1)},
      {"every 10th, the texts' look-ahead", Stepped(3, 10, ahead / 2)},
      {"every 10th, one more than the look-ahead", Stepped(3, 10, ahead + 1)},
      {"every 10th up to the last", Stepped(9, 10, kCount / 10)},
      {"backwards from the last", Stepped(kCount - 1, -7, 90)},
      {"repeated positions", {5, 5, 5, 699, 699, 0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KorArkArray<KorOrbUrl> gatheredSources;
    KorArkArray<KorOrbUrl> gatheredTargets;
    KorOrbGatherItems(PositionsOf(c.items), KorOrbGatherTask{sources, gatheredSources},
                      KorOrbGatherTask{targets, gatheredTargets});
    ExpectGathered(sources, c.items, gatheredSources);
    ExpectGathered(targets, c.items, gatheredTargets);
  }
}

TEST(KorOrbItemPositionsTest, GatherOverwritesWhatTheArraysHeld) {
  const KorArkArray<KorOrbUrl> all = MakeUrls(200, "x");
  KorArkArray<KorOrbUrl> out = MakeUrls(150, "an-earlier-batch-with-much-longer-identifiers-than-these");
  // Fewer elements than the array held, then more: no element of the earlier batch is left.
  const std::vector<int> fewer = Stepped(1, 3, 60);
  KorOrbGatherItems(PositionsOf(fewer), KorOrbGatherTask{all, out});
  ExpectGathered(all, fewer, out);
  const std::vector<int> more = Stepped(199, -1, 180);
  KorOrbGatherItems(PositionsOf(more), KorOrbGatherTask{all, out});
  ExpectGathered(all, more, out);
}

TEST(KorOrbItemPositionsTest, GathersValuesWithoutTexts) {
  constexpr int kCount = 100;
  KorArkArray<KorMD5> digests;
  digests.Reserve(kCount);
  for (int i = 0; i < kCount; ++i) {
    unsigned char bytes[KorMD5::MD5_SIZE] = {};
    bytes[0] = static_cast<unsigned char>(i);
    bytes[15] = static_cast<unsigned char>(255 - i);
    digests.Append(KorMD5(bytes, KorMD5::MD5_SIZE));
  }
  const std::vector<int> items = Stepped(kCount - 1, -2, 50);
  KorArkArray<KorMD5> out;
  KorOrbGatherItems(PositionsOf(items), KorOrbGatherTask{digests, out});
  ASSERT_EQ(out.Size(), 50);
  for (int j = 0; j < out.Size(); ++j) {
    SCOPED_TRACE("element " + std::to_string(j));
    EXPECT_TRUE(out[j].IsEqual(digests[items[static_cast<std::size_t>(j)]]));
  }
}

}  // namespace
