/*
 * Tests the mask builders. TopValueMask writes 0 into each cell whose value lies within the
 * tolerance of a listed value and 1 elsewhere, and it refuses a mask shaped unlike the map.
 * BuildBrightnessMasks compares map_brightness with chosen_bri3, chosen_bri and chosen_bri2 to
 * fill mask_background, mask_background3 and mask_background5, and it turns mask_background to 1
 * where map_entropy_ext exceeds 20. BuildCombinedMasks derives mask_background4 and mask_super
 * from those masks, mask_background2 and map_saturation.
 */
#include "analysis/Masks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fq {
namespace {

// A one-row map holding the given values.
TMapArray RowMap(const std::vector<std::uint32_t>& values) {
  // Width equals the number of values, and value i sits at x = i, y = 0.
  TMapArray map(static_cast<int>(values.size()), 1);
  for (std::size_t i = 0; i < values.size(); ++i)
    map[static_cast<int>(i)][0] = values[i];
  return map;
}

TEST(TopValueMaskTest, CellsNearAListedValueAreBackground) {
  struct TCase {
    const char* what;
    TValueList list;
    std::uint32_t tolerance;
    std::vector<std::uint32_t> values;
    std::vector<std::uint32_t> mask;
  };
  // Tolerance is inclusive: with {40, 90} and 10, 30 and 50 give 0 but 29 and 51 give 1, and 70,
  // at least 20 from both, gives 1. The unsigned cases show no wrap-around either way: 3 is not
  // near 250, and 0 is not near 4294967290.
  const std::vector<TCase> cases = {
      {"hue list {40, 90}, tolerance 10", {40, 90}, HueMaskTolerance,
       {30, 50, 29, 51, 70, 100, 80, 101, 40}, {0, 0, 1, 1, 1, 0, 0, 1, 0}},
      {"saturation list {0}, tolerance 5", {0}, SaturationMaskTolerance,
       {0, 1, 5, 6, 100}, {0, 0, 0, 1, 1}},
      {"no wrap-around of hue", {250}, HueMaskTolerance, {3, 254, 240, 239}, {1, 0, 0, 1}},
      {"tolerance 12 of hue2", {212}, ColorMaskTolerance, {200, 199, 224, 225}, {0, 1, 0, 1}},
      {"near the lowest value", {5}, 10, {0, 15, 16}, {0, 0, 1}},
      {"far above every value", {5}, 10, {4096, 100000, 4294967295u}, {1, 1, 1}},
      {"a huge listed value", {4294967290u}, 10, {4294967295u, 4294967280u, 4294967279u, 0}, {0, 0, 1, 1}},
      {"empty list", {}, 10, {0, 7}, {1, 1}},
  };
  for (const TCase& c : cases) {
    const TMapArray map = RowMap(c.values);
    TMapArray mask(map.Width(), 1);
    // 77 is neither 0 nor 1, so any cell TopValueMask leaves unwritten fails the comparison.
    mask.Fill(77);
    TopValueMask(map, c.list, c.tolerance, mask);
    EXPECT_EQ(mask, RowMap(c.mask)) << c.what;
  }
}

TEST(TopValueMaskTest, RefusesAMaskOfAnotherSize) {
  TMapArray mask(3, 2);
  // Both hold six cells, but the shapes 3 x 2 and 2 x 3 still differ.
  EXPECT_THROW(TopValueMask(TMapArray(2, 3), {1}, 10, mask), std::invalid_argument);
}

// A grid for stages 17 and 18 with one row of cells.
TVisual MaskGrid(int cells) {
  // Sizes the brightness, saturation and entropy maps and the six masks to cells x 1, with every
  // cell starting at 0.
  TVisual visual;
  visual.rwidth = cells;
  visual.rheight = 1;
  for (TMapArray* map : {&visual.map_brightness, &visual.map_saturation, &visual.map_entropy_ext,
                         &visual.mask_background, &visual.mask_background2, &visual.mask_background3,
                         &visual.mask_background4, &visual.mask_background5, &visual.mask_super})
    map->Resize(cells, 1);
  return visual;
}

TEST(BrightnessMasksTest, EachMaskAgainstItsOwnListWithTheTextureRule) {
  struct TCase {
    const char* what;
    std::uint32_t brightness, entropyExt;
    std::uint32_t mask1, mask3, mask5;
  };
  // chosen_bri3 {100}, chosen_bri {150}, chosen_bri2 {200}; tolerance 12 each.
  const std::vector<TCase> cases = {
      {"background brightness, smooth", 100, 20, 0, 1, 1},
      {"background brightness, finely textured", 100, 21, 1, 1, 1},
      {"edge of the tolerance, textured", 112, 21, 1, 1, 1},
      {"edge of the tolerance, smooth", 88, 0, 0, 1, 1},
      {"just outside, smooth", 113, 0, 1, 1, 1},
      {"near chosen_bri", 138, 500, 1, 0, 1},
      {"near chosen_bri2", 212, 0, 1, 1, 0},
      {"between chosen_bri and chosen_bri2", 175, 0, 1, 1, 1},
  };
  // Each case is one cell of the row, so every case goes through a single BuildBrightnessMasks
  // call.
  TVisual visual = MaskGrid(static_cast<int>(cases.size()));
  visual.chosen_bri3 = {100};
  visual.chosen_bri = {150};
  visual.chosen_bri2 = {200};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    visual.map_brightness[static_cast<int>(i)][0] = cases[i].brightness;
    visual.map_entropy_ext[static_cast<int>(i)][0] = cases[i].entropyExt;
  }
  TStageCursor cursor;
  BuildBrightnessMasks(visual, cursor);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const int x = static_cast<int>(i);
    // mask_background follows chosen_bri3, mask_background3 follows chosen_bri and
    // mask_background5 follows chosen_bri2. Brightness 138 is 12 from 150 and clears only
    // mask_background3, even with map_entropy_ext at 500.
    EXPECT_EQ(visual.mask_background[x][0], cases[i].mask1) << cases[i].what;
    EXPECT_EQ(visual.mask_background3[x][0], cases[i].mask3) << cases[i].what;
    EXPECT_EQ(visual.mask_background5[x][0], cases[i].mask5) << cases[i].what;
  }
}

TEST(CombinedMasksTest, HueDecidesUnlessAllBrightnessMasksContradictIt) {
  struct TCase {
    std::uint32_t m1, m2, m3, m5, saturation;
    std::uint32_t combined, super;
  };
  // mask_super is 3 * m2 + m1 + m5, with m3 not counted; for example, 0, 1, 0, 1 gives 4. When m1,
  // m3 and m5 all oppose m2, a saturation above 60 keeps m2 and 60 or below takes the others: m2
  // at 1 gives 1 at saturation 61 and 0 at 60.
  const std::vector<TCase> cases = {
      // m2 alone says photo: it wins only in clearly coloured cells.
      {0, 1, 0, 0, 61, 1, 3},
      {0, 1, 0, 0, 60, 0, 3},
      // m2 alone says background.
      {1, 0, 1, 1, 61, 0, 2},
      {1, 0, 1, 1, 60, 1, 2},
      // m3 agrees with m2: m2 whatever the saturation.
      {0, 1, 1, 0, 0, 1, 3},
      {0, 1, 1, 0, 100, 1, 3},
      // m1 or m5 agreeing is enough as well.
      {1, 1, 0, 0, 0, 1, 4},
      {0, 1, 0, 1, 0, 1, 4},
      {0, 0, 0, 0, 100, 0, 0},
      {1, 1, 1, 1, 0, 1, 5},
      // Contradicted at low saturation: m1 or m5; with m2 = 0 both are 1 here.
      {1, 0, 1, 1, 0, 1, 2},
  };
  TVisual visual = MaskGrid(static_cast<int>(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const int x = static_cast<int>(i);
    visual.mask_background[x][0] = cases[i].m1;
    visual.mask_background2[x][0] = cases[i].m2;
    visual.mask_background3[x][0] = cases[i].m3;
    visual.mask_background5[x][0] = cases[i].m5;
    visual.map_saturation[x][0] = cases[i].saturation;
  }
  TStageCursor cursor;
  BuildCombinedMasks(visual, cursor);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    const std::string what = "m1 " + std::to_string(c.m1) + " m2 " + std::to_string(c.m2) + " m3 " +
                             std::to_string(c.m3) + " m5 " + std::to_string(c.m5) + " sat " +
                             std::to_string(c.saturation);
    EXPECT_EQ(visual.mask_background4[static_cast<int>(i)][0], c.combined) << what;
    EXPECT_EQ(visual.mask_super[static_cast<int>(i)][0], c.super) << what;
  }
}

} // namespace
} // namespace fq
