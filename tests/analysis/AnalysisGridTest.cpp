/*
 * Tests the analysis grid. AnalysisGridOf scales a raster so that its shorter side becomes 400
 * cells, rounding the other side with ties to even, and refuses empty or oversized grids.
 * SetupAnalysisGrid sizes fourteen maps and clears the background histograms. BuildBaseMaps fills
 * each cell from the single pixel at its truncated source position, storing the brightness as the
 * integer mean of the channels and the hue and saturation from RGBToHSV.
 */
#include "analysis/AnalysisError.h"
#include "analysis/AnalysisGrid.h"
#include "analysis/ColorConversion.h"
#include "analysis/StageCursor.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fq {
namespace {

TEST(AnalysisGridTest, ShorterSideHasFourHundredCells) {
  struct TCase {
    int width, height;
    double ratio, invratio;
    int rwidth, rheight;
  };
  // Each case lists ratio = 400 / shorter side, its reciprocal, and the rounded longer side. For
  // example, 4000 x 3000 gives 4000 * 400 / 3000 = 533.33, which becomes 533.
  const std::vector<TCase> cases = {
      {4000, 3000, 400.0 / 3000, 7.5, 533, 400},        // 533.33 rounds down
      {2550, 3508, 400.0 / 2550, 6.375, 400, 550},      // 550.27
      {300, 200, 2.0, 0.5, 600, 400},                   // a small raster is enlarged
      {5100, 7016, 400.0 / 5100, 12.75, 400, 550},      // a 600 dpi A4 scan
      {1000, 1000, 0.4, 2.5, 400, 400},                 // square: the width decides
      {1, 1, 400.0, 0.0025, 400, 400},
      {801, 800, 0.5, 2.0, 400, 400},                   // 400.5: ties to even, down
      {803, 800, 0.5, 2.0, 402, 400},                   // 401.5: ties to even, up
      {800, 1602, 0.5, 2.0, 400, 801},                  // 801 exactly
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const TAnalysisGrid grid = AnalysisGridOf(c.width, c.height);
    EXPECT_DOUBLE_EQ(grid.ratio, c.ratio);
    EXPECT_DOUBLE_EQ(grid.invratio, c.invratio);
    // Exact equality: invratio must be the double reciprocal itself, not merely a value close to
    // it.
    EXPECT_EQ(grid.invratio, 1 / grid.ratio);
    EXPECT_EQ(grid.rwidth, c.rwidth);
    EXPECT_EQ(grid.rheight, c.rheight);
  }
}

TEST(AnalysisGridTest, RefusesPicturesItCannotAnalyse) {
  struct TCase {
    int width, height;
    const char* why;
  };
  // Together with the strip below, these place the cell limit between 40 000 and 42 000 columns at
  // 400 rows.
  const std::vector<TCase> cases = {
      {0, 0, "empty"},
      {0, 100, "no columns"},
      {100, 0, "no rows"},
      {1, 50000, "a grid of 400 x 20 000 000 cells"},
      {42000, 400, "a grid of 42 000 x 400 cells, just over the limit"},
  };
  for (const TCase& c : cases)
    EXPECT_THROW((void)AnalysisGridOf(c.width, c.height), EAnalysisError) << c.why;
  // A long strip of 1 : 100 still works.
  const TAnalysisGrid strip = AnalysisGridOf(40000, 400);
  EXPECT_EQ(strip.rwidth, 40000);
  EXPECT_EQ(strip.rheight, 400);
}

TEST(AnalysisGridTest, SetupSizesTheFourteenMapsAndClearsTheHistograms) {
  TVisual visual;
  // The histograms and one map start non-zero, so the expectations below show that Setup clears
  // them rather than finding them already empty.
  visual.background_hue.fill(7);
  visual.background_hue2.fill(7);
  visual.background_sat.fill(7);
  visual.background_bri.fill(7);
  visual.background_bri2.fill(7);
  visual.background_bri3.fill(7);
  visual.map_brightness.Resize(3, 3);
  visual.map_brightness.Fill(9);
  const TRaster raster = test::SolidRaster(4000, 3000, 1, 2, 3);
  SetupAnalysisGrid(raster, visual);
  EXPECT_EQ(visual.width, 4000);
  EXPECT_EQ(visual.height, 3000);
  EXPECT_EQ(visual.rwidth, 533);
  EXPECT_EQ(visual.rheight, 400);
  EXPECT_EQ(visual.invratio, 7.5);
  // One 533 x 400 map of zeros, which every sized map must equal.
  const TMapArray zero(533, 400);
  for (const TMapArray* map :
       {&visual.map_brightness, &visual.map_color, &visual.map_saturation, &visual.map_entropy,
        &visual.map_entropy_ext, &visual.map_entropy_denoise, &visual.mask_saturation, &visual.mask_background,
        &visual.mask_background2, &visual.mask_background3, &visual.mask_background4, &visual.mask_background5,
        &visual.mask_color, &visual.mask_super})
    EXPECT_EQ(*map, zero);
  const THueHistogram noHue{};
  const TLevelHistogram noLevel{};
  EXPECT_EQ(visual.background_hue, noHue);
  EXPECT_EQ(visual.background_hue2, noHue);
  EXPECT_EQ(visual.background_sat, noLevel);
  EXPECT_EQ(visual.background_bri, noLevel);
  EXPECT_EQ(visual.background_bri2, noLevel);
  EXPECT_EQ(visual.background_bri3, noLevel);
  // The density maps belong to the cluster search.
  EXPECT_EQ(visual.map_density.Width(), 0);
}

// Writes a pixel's bytes blue first, then green, then red, 3 bytes per pixel.
void SetPixel(TRaster& raster, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::uint8_t* p = raster.Row(y) + 3 * x;
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

// Runs setup and then the base-map pass, the order the maps need.
TVisual BaseMapsOf(const TRaster& raster) {
  TVisual visual;
  SetupAnalysisGrid(raster, visual);
  TStageCursor cursor;
  BuildBaseMaps(raster, visual, cursor);
  return visual;
}

TEST(BaseMapsTest, EachCellReadsTheOnePixelAtTheTruncatedPosition) {
  // invratio 7.5: cell 1 reads pixel 7, cell 532 pixel 3990, cell 399 row 2992. Pixels in
  // between are never read.
  TRaster raster = test::SolidRaster(4000, 3000, 100, 100, 100);
  SetPixel(raster, 7, 7, 255, 0, 0);        // read by cell (1, 1)
  SetPixel(raster, 8, 7, 0, 0, 255);        // between cells 1 and 2: unread
  SetPixel(raster, 3990, 2992, 255, 255, 0); // read by cell (532, 399)
  SetPixel(raster, 3999, 2999, 0, 255, 0);  // the last pixel: unread
  const TVisual visual = BaseMapsOf(raster);
  // The pure red pixel gives hue 0, saturation 100 and brightness 255 / 3 = 85.
  EXPECT_EQ(visual.map_color[1][1], 0u);
  EXPECT_EQ(visual.map_saturation[1][1], 100u);
  EXPECT_EQ(visual.map_brightness[1][1], 85u);
  EXPECT_EQ(visual.map_color[532][399], 42u);
  // The yellow pixel gives brightness (255 + 255) / 3 = 170.
  EXPECT_EQ(visual.map_brightness[532][399], 170u);
  int saturatedCells = 0;
  for (const std::uint32_t s : visual.map_saturation.Cells())
    saturatedCells += s != 0 ? 1 : 0;
  // Only the red and yellow pixels were sampled; the blue and green ones leave no saturated cell.
  EXPECT_EQ(saturatedCells, 2);
  // Cell (2, 1) sampled grey, with the same hue 212 that the black and white cases below expect.
  EXPECT_EQ(visual.map_color[2][1], 212u);
  EXPECT_EQ(visual.map_brightness[2][1], 100u);
}

TEST(BaseMapsTest, SmallRasterFillsTwoByTwoCellsPerPixel) {
  // A ratio of 2 means that each pixel is read by the 2 x 2 cells that truncate to it.
  const TRaster raster = test::TestPattern(300, 200);
  const TVisual visual = BaseMapsOf(raster);
  ASSERT_EQ(visual.rwidth, 600);
  ASSERT_EQ(visual.rheight, 400);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 600; ++x) {
      const std::uint8_t* p = raster.Row(y / 2) + 3 * (x / 2);
      const THsv hsv = RGBToHSV(p[2], p[1], p[0]);
      // Maps are indexed [x][y], column first.
      ASSERT_EQ(visual.map_brightness[x][y], static_cast<std::uint32_t>((p[0] + p[1] + p[2]) / 3))
          << x << "," << y;
      ASSERT_EQ(visual.map_color[x][y], static_cast<std::uint32_t>(hsv.h)) << x << "," << y;
      ASSERT_EQ(visual.map_saturation[x][y], static_cast<std::uint32_t>(hsv.s)) << x << "," << y;
    }
}

TEST(BaseMapsTest, BrightnessIsTheIntegerMeanOfTheChannels) {
  struct TCase {
    std::uint8_t r, g, b;
    std::uint32_t brightness, hue, saturation;
  };
  const std::vector<TCase> cases = {
      {200, 100, 50, 116, 14, 75}, // 350 div 3
      {0, 0, 0, 0, 212, 0},
      {255, 255, 255, 255, 212, 0},
      {1, 1, 0, 0, 42, 100}, // 2 div 3
  };
  for (const TCase& c : cases) {
    // SolidRaster takes the channels blue first, hence the reversed order. At 450 x 400 the ratio
    // is 1, so every cell is one pixel.
    const TVisual visual = BaseMapsOf(test::SolidRaster(450, 400, c.b, c.g, c.r));
    EXPECT_EQ(visual.map_brightness[449][399], c.brightness);
    EXPECT_EQ(visual.map_color[0][0], c.hue);
    EXPECT_EQ(visual.map_saturation[7][9], c.saturation);
  }
}

} // namespace
} // namespace fq
