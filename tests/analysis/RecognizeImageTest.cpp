/*
 * Runs RecognizeImage end to end; it fills a TVisual and returns std::nullopt on success.
 * Synthetic rasters check the cell grid, the chosen value lists, the histograms and every mask
 * cell by cell, and a counting clock checks the names and order of the eighteen timed stages.
 * Further tests check that fields outside the analysis keep their values, that a reused record
 * matches a fresh one and that an empty raster throws EAnalysisError. A decoded sample scan checks
 * the value ranges and mask relations of each map.
 */
#include "analysis/AnalysisError.h"
#include "analysis/ColorConversion.h"
#include "analysis/RecognizeImage.h"
#include "imaging/JpegCodec.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace fq {
namespace {

// A light grey bed of 800 x 1000 pixels with one "photo" on it: a checkerboard of 4-pixel
// squares in red (255, 0, 0) and dark blue (0, 0, 128) on pixels 200..599 x 300..699.
// The grid is 400 x 500 cells (ratio 0.5) and the photo covers cells 100..299 x 150..349.
TRaster BedWithPhoto() { return test::CheckerPhotoOnBed(800, 1000, 200, 300, 600, 700); }

bool InPhoto(int x, int y) { return x >= 100 && x < 300 && y >= 150 && y < 350; }
// At least two cells away from the photo: beyond the reach of its contrast.
bool FarFromPhoto(int x, int y) { return x < 97 || x >= 303 || y < 147 || y >= 353; }

TEST(RecognizeImageTest, BedAndPhotoAreToldApartByEveryMask) {
  TVisual visual;
  ASSERT_EQ(RecognizeImage(BedWithPhoto(), visual), std::nullopt);
  ASSERT_EQ(visual.rwidth, 400);
  ASSERT_EQ(visual.rheight, 500);
  EXPECT_EQ(visual.width, 800);
  EXPECT_EQ(visual.height, 1000);
  // 800 pixels to 400 cells gives ratio 0.5, as does 1000 to 500; invratio is its reciprocal.
  EXPECT_EQ(visual.ratio, 0.5);
  EXPECT_EQ(visual.invratio, 2.0);

  // The bed is grey (hue 212, saturation 0) of brightness 230 and covers 80 % of the
  // cells; the photo's red and blue halves have 10 % each, so even the all-cells hue
  // list (limit: half the top count) keeps only the bed.
  EXPECT_EQ(visual.chosen_hue, TValueList{212});
  EXPECT_EQ(visual.chosen_hue2, TValueList{212});
  EXPECT_EQ(visual.chosen_sat, TValueList{0});
  EXPECT_EQ(visual.chosen_bri3, TValueList{230});
  EXPECT_EQ(visual.chosen_bri, TValueList{230});
  EXPECT_EQ(visual.chosen_bri2, TValueList{230});
  // background_hue2 counts cells per hue index over all 200000 cells. The 200 x 200 photo splits
  // into 20000 each at indexes 0 and 170, leaving 160000 for the bed at 212.
  EXPECT_EQ(visual.background_hue2[0], 20000u);
  EXPECT_EQ(visual.background_hue2[170], 20000u);
  EXPECT_EQ(visual.background_hue2[212], 160000u);

  const std::vector<const TMapArray*> masks = {&visual.mask_background,  &visual.mask_background2,
                                               &visual.mask_background3, &visual.mask_background4,
                                               &visual.mask_background5, &visual.mask_saturation,
                                               &visual.mask_color};
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 400; ++x) {
      if (InPhoto(x, y)) {
        for (const TMapArray* mask : masks)
          ASSERT_EQ((*mask)[x][y], 1u) << "photo cell " << x << "," << y;
        // 5 is 3 * mask_background2 + mask_background + mask_background5 with all three at 1;
        // distant bed cells score 0.
        ASSERT_EQ(visual.mask_super[x][y], 5u) << x << "," << y;
      } else if (FarFromPhoto(x, y)) {
        for (const TMapArray* mask : masks)
          ASSERT_EQ((*mask)[x][y], 0u) << "bed cell " << x << "," << y;
        ASSERT_EQ(visual.mask_super[x][y], 0u) << x << "," << y;
        // map_entropy is 0 on the uniform bed away from the photo's edges.
        ASSERT_EQ(visual.map_entropy[x][y], 0u) << x << "," << y;
      }
    }
  // A bed cell beside the photo has the bed's brightness but the photo's contrast: the
  // texture rule takes it for photo.
  EXPECT_EQ(visual.mask_background[99][200], 1u);
  EXPECT_EQ(visual.mask_background5[99][200], 0u);
}

TEST(RecognizeImageTest, TimesTheEighteenStagesInOrder) {
  std::uint32_t now = 1000;
  // Each clock read adds 3, so an interval of 3 per stage means one read per stage, and the
  // leftover result must not survive the run.
  TStageProfiler profiler([&now] { return now += 3; });
  profiler.ProfileStage("left over from an earlier run");
  TVisual visual;
  // A plain 500 x 400 raster is enough here, since only the stage names and intervals are checked.
  ASSERT_EQ(RecognizeImage(test::SolidRaster(500, 400, 10, 20, 30), visual, profiler), std::nullopt);
  const std::vector<std::string> names = {
      "Array setup",
      "Shrink & HSV map",
      "Entropy map",
      "Denoise entropy map",
      "Low entropy colors and brightnesses collection",
      "Select most frequent color values",
      "Create mask based on top color values",
      "Select most frequent color values regardless entropy",
      "Create mask based on top color values regardless entropy",
      "Select most frequent sat values",
      "Create mask based on top sat values",
      "Collect common background brightnesses in LOW SAT areas",
      "Select most frequent bg bri in LOW SAT areas",
      "Collect common background brightnesses",
      "Select most frequent bg bri",
      "Select most frequent brightnesses",
      "Create mask, mask3 and mask5 based on top brightness lists",
      "Create combined mask",
  };
  ASSERT_EQ(profiler.Results().size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(profiler.Results()[i].name, names[i]);
    EXPECT_EQ(profiler.Results()[i].interval, 3u);
  }
}

TEST(RecognizeImageTest, LeavesTheFieldsOfOthersAlone) {
  TVisual visual;
  visual.filename = "scan.jpg";
  visual.selectedmap = 7;
  // dwidth, dheight, map_density and map_density_o are given values that RecognizeImage must keep.
  visual.dwidth = 3;
  visual.dheight = 4;
  visual.map_density.Resize(3, 4);
  visual.map_density.Fill(9);
  visual.map_density_o.Resize(3, 4);
  visual.map_density_o.Fill(8);
  const TVisual before = visual;
  ASSERT_EQ(RecognizeImage(test::TestPattern(640, 480), visual), std::nullopt);
  EXPECT_EQ(visual.filename, before.filename);
  EXPECT_EQ(visual.selectedmap, 7);
  EXPECT_EQ(visual.dwidth, 3);
  EXPECT_EQ(visual.dheight, 4);
  EXPECT_EQ(visual.map_density, before.map_density);
  EXPECT_EQ(visual.map_density_o, before.map_density_o);
}

// Compares the grid size, the ratio, every listed map and mask, the six histograms and the six
// chosen lists of two records.
void ExpectSameAnalysis(const TVisual& a, const TVisual& b) {
  EXPECT_EQ(a.rwidth, b.rwidth);
  EXPECT_EQ(a.rheight, b.rheight);
  EXPECT_EQ(a.ratio, b.ratio);
  for (TMapArray TVisual::*map :
       {&TVisual::map_brightness, &TVisual::map_color, &TVisual::map_saturation, &TVisual::map_entropy,
        &TVisual::map_entropy_ext, &TVisual::map_entropy_denoise, &TVisual::mask_background,
        &TVisual::mask_background2, &TVisual::mask_background3, &TVisual::mask_background4,
        &TVisual::mask_background5, &TVisual::mask_saturation, &TVisual::mask_color, &TVisual::mask_super})
    EXPECT_TRUE(a.*map == b.*map);
  EXPECT_EQ(a.background_hue, b.background_hue);
  EXPECT_EQ(a.background_hue2, b.background_hue2);
  EXPECT_EQ(a.background_sat, b.background_sat);
  EXPECT_EQ(a.background_bri, b.background_bri);
  EXPECT_EQ(a.background_bri2, b.background_bri2);
  EXPECT_EQ(a.background_bri3, b.background_bri3);
  EXPECT_EQ(a.chosen_hue, b.chosen_hue);
  EXPECT_EQ(a.chosen_hue2, b.chosen_hue2);
  EXPECT_EQ(a.chosen_sat, b.chosen_sat);
  EXPECT_EQ(a.chosen_bri, b.chosen_bri);
  EXPECT_EQ(a.chosen_bri2, b.chosen_bri2);
  EXPECT_EQ(a.chosen_bri3, b.chosen_bri3);
}

TEST(RecognizeImageTest, AUsedRecordGivesTheSameAnalysisAsAFreshOne) {
  const TRaster raster = test::TestPattern(900, 700);
  TVisual fresh;
  ASSERT_EQ(RecognizeImage(raster, fresh), std::nullopt);
  TVisual used;
  // The first run leaves maps and lists from another image of another size, and the second run
  // must replace all of them.
  ASSERT_EQ(RecognizeImage(BedWithPhoto(), used), std::nullopt);
  ASSERT_EQ(RecognizeImage(raster, used), std::nullopt);
  ExpectSameAnalysis(used, fresh);
}

TEST(RecognizeImageTest, AnEmptyRasterIsRefusedBeforeAnyMapIsMade) {
  TVisual visual;
  TStageProfiler profiler;
  // Nothing may be recorded or sized before the refusal: the profiler has no results and
  // map_brightness keeps width 0.
  EXPECT_THROW((void)RecognizeImage(TRaster(), visual, profiler), EAnalysisError);
  EXPECT_TRUE(profiler.Results().empty());
  EXPECT_EQ(visual.map_brightness.Width(), 0);
}

TEST(RecognizeImageTest, MessageOfABrokenStage) {
  // x and y are written as plain decimal numbers after a fixed prefix, zero included.
  EXPECT_EQ(ImagePreparationErrorText(12, 345), "Error during image preparation, shrink. x=12, y=345");
  EXPECT_EQ(ImagePreparationErrorText(0, 0), "Error during image preparation, shrink. x=0, y=0");
}

TEST(RecognizeImageTest, SampleScanKeepsTheInvariantsOfEveryMap) {
  const std::vector<std::uint8_t> bytes = test::ReadBytes(test::SamplesDir() / "sample1.jpg");
  const TRaster raster = DecodeJpeg(bytes);
  ASSERT_EQ(raster.Width(), 2550);
  ASSERT_EQ(raster.Height(), 3300);
  TVisual visual;
  ASSERT_EQ(RecognizeImage(raster, visual), std::nullopt);
  // 2550 pixels across become 400 cells, so the height is 3300 * 400 / 2550 = 517.6 cells, which
  // the grid turns into 518.
  ASSERT_EQ(visual.rwidth, 400);
  ASSERT_EQ(visual.rheight, 518); // 517.6
  const std::size_t cells = 400 * 518;

  // Every cell is counted once over all hues; each list is ascending, never empty, and
  // holds the most frequent value of its histogram.
  EXPECT_EQ(std::accumulate(visual.background_hue2.begin(), visual.background_hue2.end(), std::size_t{0}), cells);
  // Checks that a list is non-empty and ascending and that it holds the index of its histogram's
  // largest count; on a tie, max_element takes the first index.
  const auto checkList = [](const auto& histogram, const TValueList& list, const char* name) {
    ASSERT_FALSE(list.empty()) << name;
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end())) << name;
    const auto top = std::max_element(histogram.begin(), histogram.end()) - histogram.begin();
    EXPECT_TRUE(std::find(list.begin(), list.end(), static_cast<std::uint32_t>(top)) != list.end()) << name;
  };
  checkList(visual.background_hue, visual.chosen_hue, "chosen_hue");
  checkList(visual.background_hue2, visual.chosen_hue2, "chosen_hue2");
  checkList(visual.background_sat, visual.chosen_sat, "chosen_sat");
  checkList(visual.background_bri, visual.chosen_bri, "chosen_bri");
  checkList(visual.background_bri2, visual.chosen_bri2, "chosen_bri2");
  checkList(visual.background_bri3, visual.chosen_bri3, "chosen_bri3");

  for (int y = 0; y < visual.rheight; ++y)
    for (int x = 0; x < visual.rwidth; ++x) {
      ASSERT_LE(visual.map_brightness[x][y], 255u);
      ASSERT_LE(visual.map_color[x][y], 254u);
      ASSERT_LE(visual.map_saturation[x][y], 100u);
      ASSERT_LE(visual.map_entropy[x][y], 2040u);
      ASSERT_LE(visual.map_entropy_ext[x][y], 2040u);
      const std::uint32_t denoised = visual.map_entropy_denoise[x][y];
      // Denoising either zeroes a cell or keeps its map_entropy value unchanged.
      ASSERT_TRUE(denoised == 0 || denoised == visual.map_entropy[x][y]);
      for (const TMapArray* mask : {&visual.mask_background, &visual.mask_background2, &visual.mask_background3,
                                    &visual.mask_background4, &visual.mask_background5, &visual.mask_saturation,
                                    &visual.mask_color})
        ASSERT_LE((*mask)[x][y], 1u);
      // mask_background3 and mask_background4 do not enter the score, so a cell with m2 at 1, m1
      // at 0 and m5 at 1 holds 4.
      ASSERT_EQ(visual.mask_super[x][y],
                3 * visual.mask_background2[x][y] + visual.mask_background[x][y] + visual.mask_background5[x][y]);
    }
}

} // namespace
} // namespace fq
