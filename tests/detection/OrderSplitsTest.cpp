#include "detection/OrderSplits.h"

#include "support/TestSplit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fq {
namespace {

TFrame TaggedSplitAt(const std::string& tag, long double cx, long double cy, long double width, long double height) {
  TFrame split = test::SplitAt(cx, cy, width, height, 0, {.name = "old name"});
  split.directory = tag; // a label that travels with the record
  split.order = 99;
  return split;
}

std::vector<std::string> Tags(const TSplitList& splits) {
  std::vector<std::string> tags;
  for (const TFrame& split : splits)
    tags.push_back(split.directory);
  return tags;
}

TEST(OrderSplits, RowsTopFirstEachLeftToRightNamesUntouched) {
  // Row one: A, B, C from the left; row two: D, E. Listed out of order.
  TSplitList splits{TaggedSplitAt("E", 750, 800, 300, 300), TaggedSplitAt("B", 650, 260, 300, 320),
                    TaggedSplitAt("D", 300, 790, 300, 300), TaggedSplitAt("C", 1100, 250, 300, 300),
                    TaggedSplitAt("A", 250, 240, 300, 300)};
  OrderSplits(splits);
  EXPECT_EQ(Tags(splits), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  for (std::size_t j = 0; j < splits.size(); ++j) {
    EXPECT_EQ(splits[j].order, static_cast<std::int32_t>(j + 1));
    // Naming by position is the caller's, once the order is known.
    EXPECT_EQ(splits[j].filename, "old name");
    EXPECT_EQ(splits[j].nameinfo, fnUnknown);
  }
  EXPECT_EQ(splits[0].area, (TRect{100, 90, 400, 390}));
}

TEST(OrderSplits, ShortPhotoBelowATallerNeighboursCentreComesAfterIt) {
  struct Case {
    const char* what;
    long double shortCentreY;
    std::vector<std::string> expected;
  };
  // The tall photo on the right has its centre at y = 450.
  const std::vector<Case> cases{{"top edge 500 below the centre", 600, {"tall", "short"}},
                                {"top edge 300 above the centre", 400, {"short", "tall"}}};
  for (const Case& c : cases) {
    TSplitList splits{TaggedSplitAt("tall", 700, 450, 300, 600), TaggedSplitAt("short", 200, c.shortCentreY, 300, 200)};
    OrderSplits(splits);
    EXPECT_EQ(Tags(splits), c.expected) << c.what;
  }
}

TEST(OrderSplits, AreaIsRoundedHalfToEven) {
  TSplitList splits{TaggedSplitAt("A", 10, 20, 5, 3)};
  OrderSplits(splits);
  // 7.5 -> 8, 12.5 -> 12, 18.5 -> 18, 21.5 -> 22.
  EXPECT_EQ(splits[0].area, (TRect{8, 18, 12, 22}));
  EXPECT_EQ(splits[0].order, 1);
}

TEST(OrderSplits, EmptyListStaysEmpty) {
  TSplitList splits;
  OrderSplits(splits);
  EXPECT_TRUE(splits.empty());
}

// A split with a Left beyond the ranking's limit is never ranked; it keeps order 0 and
// the sort puts it first. The ranking still ends.
TEST(OrderSplits, SplitBeyondTheRankingLimitStaysUnranked) {
  TSplitList splits{TaggedSplitAt("A", 200, 200, 300, 300), TaggedSplitAt("far", 2.0e7L, 200, 300, 300),
                    TaggedSplitAt("B", 600, 200, 300, 300)};
  OrderSplits(splits);
  EXPECT_EQ(Tags(splits), (std::vector<std::string>{"far", "A", "B"}));
  EXPECT_EQ(splits[0].order, 0);
  EXPECT_EQ(splits[1].order, 1);
  EXPECT_EQ(splits[2].order, 2);
}

} // namespace
} // namespace fq
