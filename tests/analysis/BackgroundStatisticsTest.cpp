/*
 * Tests the background statistics. TopValueLimit computes top * tenths / 10 exactly and then
 * rounds with ties to even or truncates. SelectTopValues returns, in ascending order, every value
 * whose count reaches that limit, and the whole range for an empty histogram. The collectors fill
 * the background histograms from the cells that the entropy maps and the background mask select.
 */
#include "analysis/BackgroundStatistics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace fq {
namespace {

constexpr TLimitRounding kRound = TLimitRounding::lrRound;
constexpr TLimitRounding kTrunc = TLimitRounding::lrTrunc;

TEST(TopValueLimitTest, ExactDecimalRounding) {
  struct TCase {
    std::uint32_t top;
    int tenths;
    TLimitRounding rounding;
    std::uint32_t limit;
    const char* why;
  };
  // Example: 5 * 9 / 10 = 4.5, which Round makes 4 by taking the even neighbour and Trunc also
  // makes 4. 10 * 9 / 10 is exactly 9, with no binary fraction to cut it down to 8.
  const std::vector<TCase> cases = {
      {5, 9, kRound, 4, "Round(4.5): tie to even, down"},
      {15, 9, kRound, 14, "Round(13.5): tie to even, up"},
      {5, 9, kTrunc, 4, "Trunc(4.5)"},
      {5, 5, kRound, 2, "Round(2.5)"},
      {7, 5, kRound, 4, "Round(3.5)"},
      {1, 5, kRound, 0, "Round(0.5)"},
      {10, 9, kTrunc, 9, "Trunc(9): exact, not 8.999..."},
      {10, 8, kTrunc, 8, "Trunc(8): exact, not 7.999..."},
      {30, 9, kTrunc, 27, "Trunc(27)"},
      {1000, 8, kRound, 800, "Round(800)"},
      {17, 9, kRound, 15, "Round(15.3)"},
      {19, 9, kRound, 17, "Round(17.1)"},
      {18, 8, kRound, 14, "Round(14.4)"},
      {19, 8, kRound, 15, "Round(15.2)"},
      {13, 8, kTrunc, 10, "Trunc(10.4)"},
      {9, 9, kRound, 8, "Round(8.1)"},
      {0, 9, kRound, 0, "empty histogram"},
      {4294967295u, 9, kTrunc, 3865470565u, "Trunc(3865470565.5) without overflow"},
      {4294967295u, 9, kRound, 3865470566u, "Round(3865470565.5): tie to even, up"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TopValueLimit(c.top, c.tenths, c.rounding), c.limit) << c.why;
}

TEST(SelectTopValuesTest, ChoosesEveryValueReachingTheLimit) {
  struct TCase {
    const char* what;
    std::vector<std::uint32_t> histogram;
    int tenths;
    TLimitRounding rounding;
    TValueList chosen;
  };
  // Top 1000 with 8 tenths gives a limit of 800, so 900, 1000 and 850 qualify, 799 does not, and
  // they come back ordered by value 10, 20, 40.
  std::vector<std::uint32_t> fourPeaks(256, 0);
  fourPeaks[10] = 900;
  fourPeaks[20] = 1000;
  fourPeaks[30] = 799;
  fourPeaks[40] = 850;
  // Sized like the hue range; the filler count of 3 stays below the limit of 40.
  std::vector<std::uint32_t> twins(361, 3);
  twins[200] = 50;
  twins[7] = 50;
  std::vector<std::uint32_t> fives(256, 0);
  // With 9 tenths the limit is Round(4.5) = 4, so the counts 5 and 4 are chosen and 3 is not.
  fives[1] = 5;
  fives[2] = 4;
  fives[3] = 3;
  std::vector<std::uint32_t> tens(256, 0);
  tens[100] = 10;
  tens[101] = 9;
  tens[102] = 8;
  const std::vector<TCase> cases = {
      {"limit 800 takes 1000, 900 and 850, not 799", fourPeaks, 8, kRound, {10, 20, 40}},
      {"equal peaks both chosen, ascending", twins, 8, kRound, {7, 200}},
      {"Round(4.5) = 4 lets the 4 in", fives, 9, kRound, {1, 2}},
      {"Round(2.5) = 2 lets the 3 and the 4 in", fives, 5, kRound, {1, 2, 3}},
      {"Trunc(9) = 9 takes 10 and 9", tens, 9, kTrunc, {100, 101}},
      {"Trunc(8) = 8 takes 10, 9 and 8", tens, 8, kTrunc, {100, 101, 102}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(SelectTopValues(c.histogram, c.tenths, c.rounding), c.chosen) << c.what;
}

// A top of 0 gives a limit of 0, which every zero count reaches.
TEST(SelectTopValuesTest, EmptyHistogramChoosesItsWholeRange) {
  const THueHistogram hue{};
  const TLevelHistogram level{};
  TValueList allHues(361);
  std::iota(allHues.begin(), allHues.end(), 0u);
  TValueList allLevels(256);
  std::iota(allLevels.begin(), allLevels.end(), 0u);
  EXPECT_EQ(SelectTopValues(hue, ChosenHueTenths, kRound), allHues);
  EXPECT_EQ(SelectTopValues(level, ChosenSatTenths, kRound), allLevels);
  EXPECT_EQ(SelectTopValues(level, ChosenBri2Tenths, kTrunc), allLevels);
}

// A grid of w x h with the maps the collectors read.
TVisual StatisticsGrid(int w, int h) {
  TVisual visual;
  visual.rwidth = w;
  visual.rheight = h;
  for (TMapArray* map : {&visual.map_brightness, &visual.map_color, &visual.map_saturation, &visual.map_entropy,
                         &visual.map_entropy_denoise, &visual.mask_background2})
    map->Resize(w, h);
  return visual;
}

TEST(BackgroundHistogramsTest, QuietCellsAreThoseAtMostSixty) {
  // Three cells: quiet at 60, busy at 61, quiet at 0.
  TVisual visual = StatisticsGrid(3, 1);
  const std::uint32_t denoised[3] = {60, 61, 0};
  const std::uint32_t hue[3] = {10, 20, 10};
  const std::uint32_t bri[3] = {200, 100, 201};
  const std::uint32_t sat[3] = {5, 90, 5};
  for (int x = 0; x < 3; ++x) {
    visual.map_entropy_denoise[x][0] = denoised[x];
    visual.map_color[x][0] = hue[x];
    visual.map_brightness[x][0] = bri[x];
    visual.map_saturation[x][0] = sat[x];
  }
  TStageCursor cursor;
  CollectQuietCellHistograms(visual, cursor);
  // background_hue counts only the quiet cells 0 and 2, while background_hue2 counts all three
  // cells.
  THueHistogram expectedHue{};
  expectedHue[10] = 2;
  THueHistogram expectedHue2{};
  expectedHue2[10] = 2;
  expectedHue2[20] = 1;
  TLevelHistogram expectedBri2{};
  expectedBri2[200] = 1;
  expectedBri2[201] = 1;
  TLevelHistogram expectedSat{};
  expectedSat[5] = 2;
  EXPECT_EQ(visual.background_hue, expectedHue);
  EXPECT_EQ(visual.background_hue2, expectedHue2);
  EXPECT_EQ(visual.background_bri2, expectedBri2);
  EXPECT_EQ(visual.background_sat, expectedSat);
}

TEST(BackgroundHistogramsTest, EveryCellBusyLeavesOnlyTheAllCellsHueHistogram) {
  TVisual visual = StatisticsGrid(4, 3);
  // 61 is one above the quiet bound, so no cell is quiet.
  visual.map_entropy_denoise.Fill(61);
  visual.map_color.Fill(33);
  TStageCursor cursor;
  CollectQuietCellHistograms(visual, cursor);
  EXPECT_EQ(visual.background_hue, THueHistogram{});
  EXPECT_EQ(visual.background_bri2, TLevelHistogram{});
  EXPECT_EQ(visual.background_sat, TLevelHistogram{});
  // All 4 x 3 = 12 cells count in the histogram of all cells.
  EXPECT_EQ(visual.background_hue2[33], 12u);
  // So the quiet lists take every value of their range.
  EXPECT_EQ(SelectTopValues(visual.background_hue, ChosenHueTenths, kRound).size(), 361u);
  EXPECT_EQ(SelectTopValues(visual.background_sat, ChosenSatTenths, kRound).size(), 256u);
  EXPECT_EQ(SelectTopValues(visual.background_bri2, ChosenBri2Tenths, kTrunc).size(), 256u);
  // A single non-zero count makes it its own top, so only 33 reaches the limit.
  EXPECT_EQ(SelectTopValues(visual.background_hue2, ChosenHue2Tenths, kRound), TValueList{33});
}

TEST(BackgroundHistogramsTest, LowEntropyAndBackgroundHueBrightness) {
  // Raw entropy below 60 counts in background_bri3; mask_background2 = 0 counts in
  // background_bri.
  TVisual visual = StatisticsGrid(2, 2);
  visual.map_brightness[0][0] = 10;
  visual.map_brightness[1][0] = 20;
  visual.map_brightness[0][1] = 30;
  visual.map_brightness[1][1] = 10;
  // Raw entropies 59 and 0 are below 60, so cells (0, 0) and (0, 1) add brightness 10 and 30. The
  // cell at exactly 60 does not count.
  visual.map_entropy[0][0] = 59;
  visual.map_entropy[1][0] = 60;
  visual.map_entropy[0][1] = 0;
  visual.map_entropy[1][1] = 2040;
  // Mask value 0 selects cells (1, 0) and (1, 1), with brightness 20 and 10.
  visual.mask_background2[0][0] = 1;
  visual.mask_background2[1][0] = 0;
  visual.mask_background2[0][1] = 1;
  visual.mask_background2[1][1] = 0;
  TStageCursor cursor;
  CollectLowEntropyBrightness(visual, cursor);
  CollectBackgroundHueBrightness(visual, cursor);
  TLevelHistogram bri3{};
  bri3[10] = 1;
  bri3[30] = 1;
  TLevelHistogram bri{};
  bri[20] = 1;
  bri[10] = 1;
  EXPECT_EQ(visual.background_bri3, bri3);
  EXPECT_EQ(visual.background_bri, bri);
}

} // namespace
} // namespace fq
