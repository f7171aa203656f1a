/*
 * Exercises TMapArray, a width-by-height grid of 32-bit cells that is indexed map[x][y], column
 * first, while Cells() and Row(y) expose the same cells row after row. The tests check that new
 * and resized maps hold zeros and that copies are deep. They also check that assignment adopts the
 * source's size, that a zero dimension empties the map and a negative one is refused, that At and
 * Contains check bounds, and that equality compares sizes as well as cells.
 */
#include "analysis/MapArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fq {
namespace {

struct TSize {
  int width, height;
};

std::string SizeText(const TSize& size) { return std::to_string(size.width) + " x " + std::to_string(size.height); }

// Sizes on both sides of the point where a map gets memory of its own (512 KB).
const std::vector<TSize> kSizes = {{1, 1}, {3, 2}, {400, 327}, {1, 131072}, {400, 550}, {533, 400}};

TEST(MapArrayTest, NewMapsHoldZerosAndAreIndexedColumnThenRow) {
  for (const TSize& size : kSizes) {
    SCOPED_TRACE(SizeText(size));
    TMapArray map(size.width, size.height);
    EXPECT_EQ(map.Width(), size.width);
    EXPECT_EQ(map.Height(), size.height);
    for (const std::uint32_t cell : map.Cells())
      ASSERT_EQ(cell, 0u);
    const int x = size.width - 1;
    const int y = size.height - 1;
    map[0][y] = 5;
    map[x][y] = 7;
    EXPECT_EQ(map.At(x, y), 7u);
    EXPECT_EQ(map.Row(y)[x], 7u);
    EXPECT_EQ(map.Row(y)[0], map[0][y]);
    // Storage is row-major: cell (x, y) sits at y * width + x, so in a 3 x 2 map the corner (2, 1)
    // is element 5.
    EXPECT_EQ(map.Cells()[static_cast<std::size_t>(y) * size.width + x], 7u);
  }
}

TEST(MapArrayTest, CopiesAreDeepAndMovesTakeTheCells) {
  for (const TSize& size : kSizes) {
    SCOPED_TRACE(SizeText(size));
    TMapArray original(size.width, size.height);
    original.Fill(3);
    original[0][0] = 9;
    TMapArray copy = original;
    EXPECT_EQ(copy, original);
    copy[0][0] = 1;
    EXPECT_EQ(original[0][0], 9u);
    EXPECT_FALSE(copy == original);

    // Copying onto a map of the same size and onto one of another size.
    TMapArray sameSize(size.width, size.height);
    sameSize = original;
    EXPECT_EQ(sameSize, original);
    TMapArray otherSize(2, 2);
    // The 2 x 2 target takes the source's width, height and cells.
    otherSize = original;
    EXPECT_EQ(otherSize, original);

    TMapArray moved = std::move(copy);
    EXPECT_EQ(moved[0][0], 1u);
    EXPECT_EQ(moved.Width(), size.width);
  }
}

TEST(MapArrayTest, ResizeClearsEveryCell) {
  TMapArray map(400, 550);
  map.Fill(0xFFFFFFFFu);
  map.Resize(400, 550); // same size: the memory is kept, the cells cleared
  EXPECT_EQ(map, TMapArray(400, 550));
  map.Fill(4);
  map.Resize(550, 400); // as many cells, another shape
  EXPECT_EQ(map, TMapArray(550, 400));
  // One zero dimension makes the whole map 0 x 0, not 3 x 0.
  map.Resize(3, 0);
  EXPECT_EQ(map.Width(), 0);
  EXPECT_EQ(map.Height(), 0);
  EXPECT_TRUE(map.Cells().empty());
  EXPECT_THROW(map.Resize(-1, 4), std::invalid_argument);
}

TEST(MapArrayTest, CheckedAccessRefusesCellsOutside) {
  struct TCase {
    int x, y;
  };
  TMapArray map(4, 3);
  for (const TCase& c : std::vector<TCase>{{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {4, 3}}) {
    EXPECT_FALSE(map.Contains(c.x, c.y));
    EXPECT_THROW((void)map.At(c.x, c.y), std::out_of_range) << c.x << "," << c.y;
  }
  EXPECT_TRUE(map.Contains(3, 2));
  EXPECT_THROW((void)TMapArray().At(0, 0), std::out_of_range);
}

TEST(MapArrayTest, SizesDifferEvenWithTheSameCells) {
  EXPECT_FALSE(TMapArray(2, 3) == TMapArray(3, 2));
  // All empty maps compare equal, whatever dimension they were asked for.
  EXPECT_TRUE(TMapArray() == TMapArray(0, 5));
}

} // namespace
} // namespace fq
