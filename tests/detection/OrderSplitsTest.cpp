#include "detection/OrderSplits.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fq {
namespace {

TFrame SplitAt(const std::string& tag, long double cx, long double cy, long double width, long double height) {
  TFrame split;
  split.directory = tag; // a label that travels with the record
  split.filename = "old name";
  split.centerpt = {cx, cy};
  split.width = width;
  split.height = height;
  split.order = 99;
  return split;
}

std::vector<std::string> Tags(const TSplitList& splits) {
  std::vector<std::string> tags;
  for (const TFrame& split : splits)
    tags.push_back(split.directory);
  return tags;
}

struct TOrderFixture {
  TOrderFixture() {
    naming.sourceName = "/scans/album.page.jpg";
    naming.outputFolder = output.Path();
    naming.outputFormat = sffPNG;
  }
  test::TempDir output;
  TNamingContext naming;
};

TEST(OrderSplits, RowsTopFirstEachLeftToRightThenNamedByPosition) {
  TOrderFixture fixture;
  // Row one: A, B, C from the left; row two: D, E. Listed out of order.
  TSplitList splits{SplitAt("E", 750, 800, 300, 300), SplitAt("B", 650, 260, 300, 320),
                    SplitAt("D", 300, 790, 300, 300), SplitAt("C", 1100, 250, 300, 300),
                    SplitAt("A", 250, 240, 300, 300)};
  OrderSplits(splits, fixture.naming);
  EXPECT_EQ(Tags(splits), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  for (std::size_t j = 0; j < splits.size(); ++j) {
    EXPECT_EQ(splits[j].order, static_cast<std::int32_t>(j + 1));
    EXPECT_EQ(splits[j].filename, "album_" + std::to_string(j + 1) + ".png");
    EXPECT_EQ(splits[j].nameinfo, fnAvailable);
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
    TOrderFixture fixture;
    TSplitList splits{SplitAt("tall", 700, 450, 300, 600), SplitAt("short", 200, c.shortCentreY, 300, 200)};
    OrderSplits(splits, fixture.naming);
    EXPECT_EQ(Tags(splits), c.expected) << c.what;
  }
}

TEST(OrderSplits, AreaIsRoundedHalfToEven) {
  TOrderFixture fixture;
  TSplitList splits{SplitAt("A", 10, 20, 5, 3)};
  OrderSplits(splits, fixture.naming);
  // 7.5 -> 8, 12.5 -> 12, 18.5 -> 18, 21.5 -> 22.
  EXPECT_EQ(splits[0].area, (TRect{8, 18, 12, 22}));
  EXPECT_EQ(splits[0].order, 1);
}

TEST(OrderSplits, EmptyListStaysEmpty) {
  TOrderFixture fixture;
  TSplitList splits;
  OrderSplits(splits, fixture.naming);
  EXPECT_TRUE(splits.empty());
}

TEST(OrderSplits, NameAlreadyInTheOutputFolderIsTaken) {
  TOrderFixture fixture;
  test::WriteBytes(fixture.output / "album_2.png", {1, 2, 3});
  TSplitList splits{SplitAt("B", 600, 200, 300, 300), SplitAt("A", 200, 200, 300, 300)};
  OrderSplits(splits, fixture.naming);
  EXPECT_EQ(Tags(splits), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(splits[0].nameinfo, fnAvailable);
  EXPECT_EQ(splits[1].filename, "album_2.png");
  EXPECT_EQ(splits[1].nameinfo, fnTaken);
}

// A split with a Left beyond the ranking's limit is never ranked; it keeps order 0 and
// the sort puts it first. The ranking still ends.
TEST(OrderSplits, SplitBeyondTheRankingLimitStaysUnranked) {
  TOrderFixture fixture;
  TSplitList splits{SplitAt("A", 200, 200, 300, 300), SplitAt("far", 2.0e7L, 200, 300, 300),
                    SplitAt("B", 600, 200, 300, 300)};
  OrderSplits(splits, fixture.naming);
  EXPECT_EQ(Tags(splits), (std::vector<std::string>{"far", "A", "B"}));
  EXPECT_EQ(splits[0].order, 0);
  EXPECT_EQ(splits[1].order, 1);
  EXPECT_EQ(splits[2].order, 2);
  EXPECT_EQ(splits[0].filename, "album_1.png");
}

} // namespace
} // namespace fq
