#include "analysis/DebugViews.h"

#include "analysis/Clusters.h"
#include "analysis/RecognizeImage.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace fq {
namespace {

constexpr int kGridWidth = 5;
constexpr int kGridHeight = 4;
constexpr int kDensityWidth = kGridWidth / DensityCell + 1;
constexpr int kDensityHeight = kGridHeight / DensityCell + 1;

// A record as a finished detection leaves it, every map zero: the analysis maps on a
// 5 x 4 grid, the density maps 2 x 2; and the two work maps of the run.
struct TRun {
  TVisual visual;
  TMapArray edgeMap{kGridWidth, kGridHeight};
  TMapArray takenMap{kGridWidth, kGridHeight};

  TRun() {
    visual.rwidth = kGridWidth;
    visual.rheight = kGridHeight;
    visual.dwidth = kDensityWidth;
    visual.dheight = kDensityHeight;
    for (TMapArray* map : {&visual.map_brightness, &visual.map_color, &visual.map_saturation, &visual.map_entropy,
                           &visual.map_entropy_ext, &visual.map_entropy_denoise, &visual.mask_background,
                           &visual.mask_background2, &visual.mask_background3, &visual.mask_background4,
                           &visual.mask_background5, &visual.mask_saturation, &visual.mask_color,
                           &visual.mask_super})
      map->Resize(kGridWidth, kGridHeight);
    visual.map_density_o.Resize(kDensityWidth, kDensityHeight);
    visual.map_density.Resize(kDensityWidth, kDensityHeight);
  }

  [[nodiscard]] TRaster Paint(int index) const { return PaintDebugView(index, visual, edgeMap, takenMap); }
};

// The map each entry of the list shows, in list order, as the view list describes it.
using TMapOf = std::function<TMapArray&(TRun&)>;
const std::vector<TMapOf>& MapsInListOrder() {
  static const std::vector<TMapOf> maps = {
      [](TRun& r) -> TMapArray& { return r.visual.map_brightness; },
      [](TRun& r) -> TMapArray& { return r.visual.map_color; },
      [](TRun& r) -> TMapArray& { return r.visual.map_saturation; },
      [](TRun& r) -> TMapArray& { return r.visual.map_entropy; },
      [](TRun& r) -> TMapArray& { return r.visual.map_entropy_ext; },
      [](TRun& r) -> TMapArray& { return r.visual.map_entropy_denoise; },
      [](TRun& r) -> TMapArray& { return r.visual.mask_background; },
      [](TRun& r) -> TMapArray& { return r.visual.mask_background2; },
      [](TRun& r) -> TMapArray& { return r.visual.mask_background3; },
      [](TRun& r) -> TMapArray& { return r.visual.mask_background5; },
      [](TRun& r) -> TMapArray& { return r.visual.mask_color; },
      [](TRun& r) -> TMapArray& { return r.visual.mask_background4; },
      [](TRun& r) -> TMapArray& { return r.visual.mask_saturation; },
      [](TRun& r) -> TMapArray& { return r.visual.mask_super; },
      [](TRun& r) -> TMapArray& { return r.edgeMap; },
      [](TRun& r) -> TMapArray& { return r.takenMap; },
      [](TRun& r) -> TMapArray& { return r.visual.map_density_o; },
      [](TRun& r) -> TMapArray& { return r.visual.map_density; },
  };
  return maps;
}

// Blue, green and red of one pixel.
struct TBgr {
  int blue, green, red;
  friend bool operator==(const TBgr&, const TBgr&) = default;
};
std::ostream& operator<<(std::ostream& out, const TBgr& p) {
  return out << "(b " << p.blue << ", g " << p.green << ", r " << p.red << ")";
}
TBgr PixelAt(const TRaster& raster, int x, int y) {
  const std::uint8_t* p = raster.Row(y) + 3 * x;
  return {p[0], p[1], p[2]};
}
TBgr Grey(int level) { return {level, level, level}; }

TEST(DebugViewsTest, ListTextsInOrder) {
  const std::vector<std::string> expected = {
      "map: brightness",         "map: color",
      "map: saturation",         "map: entropy",
      "map: entropy_ext",        "map: entropy_denoise",
      "mask: background (bri gray)", "mask: background2 (col)",
      "mask: background3 (bri)", "mask: background5 (bri2)",
      "mask: color no entropy",  "mask: combined",
      "mask: saturation",        "mask: super (ranged)",
      "edges",                   "taken",
      "density",                 "density used"};
  ASSERT_EQ(kDebugViewCount, 18);
  for (int i = 0; i < kDebugViewCount; ++i)
    EXPECT_EQ(kDebugViews[static_cast<std::size_t>(i)].name, expected[static_cast<std::size_t>(i)]) << "entry " << i;
  EXPECT_EQ(kCombinedMaskEntry, "BG4");
}

// A grey level is Trunc(255 x value / max) with only its low byte kept; the expected
// levels are worked out by hand from that rule.
TEST(DebugViewsTest, GreyLevelsOfEachKindOfView) {
  struct TCase {
    int view;
    std::uint32_t value;
    int grey;
  };
  const std::vector<TCase> cases = {
      {3, 100, 127},  // 127.5
      {3, 200, 255},  // the max is white
      {3, 300, 126},  // 382.5 -> 382, low byte 126
      {3, 0, 0},
      {3, 2040, 41},  // the largest entropy: 2601 = 0x0A29
      {4, 100, 127},  {5, 300, 126},
      {0, 255, 255},  {0, 128, 128},  {1, 212, 212},
      {2, 50, 127},   // 127.5
      {2, 100, 255},  {2, 1, 2},      // 2.55
      {13, 5, 255},   {13, 3, 153},   {13, 0, 0}, {13, 1, 51},
      {6, 1, 255},    {7, 1, 255},    {8, 1, 255}, {9, 1, 255}, {10, 1, 255}, {11, 1, 255}, {12, 1, 255},
      {14, 1, 255},   {15, 1, 255},   {11, 0, 0},
      {16, 36, 255},  {16, 18, 127},  {16, 1, 7}, // 7.08
      {17, 1, 7},     {17, 37, 6},    // 262.08 -> 262, low byte 6
      {0, 0xFFFFFFFFu, 255},          // 2^32 - 1, low byte 0xFF; a 32-bit product would give 0
  };
  for (const TCase& c : cases) {
    TRun run;
    MapsInListOrder()[static_cast<std::size_t>(c.view)](run)[1][1] = c.value;
    const TRaster picture = run.Paint(c.view);
    SCOPED_TRACE("view " + std::to_string(c.view) + ", value " + std::to_string(c.value));
    ASSERT_FALSE(picture.IsEmpty());
    EXPECT_EQ(PixelAt(picture, 1, 1), Grey(c.grey));
    EXPECT_EQ(PixelAt(picture, 0, 0), Grey(0));
  }
}

// Each entry shows its own map and no other: a white cell put into one map shows in
// that entry's picture only.
TEST(DebugViewsTest, EachEntryShowsItsOwnMap) {
  for (int source = 0; source < kDebugViewCount; ++source) {
    TRun run;
    MapsInListOrder()[static_cast<std::size_t>(source)](run)[1][0] =
        kDebugViews[static_cast<std::size_t>(source)].max;
    for (int view = 0; view < kDebugViewCount; ++view) {
      const TRaster picture = run.Paint(view);
      ASSERT_FALSE(picture.IsEmpty());
      EXPECT_EQ(PixelAt(picture, 1, 0), Grey(view == source ? 255 : 0))
          << "white cell in the map of entry " << source << ", painting entry " << view;
    }
  }
}

TEST(DebugViewsTest, PictureSizeIsTheGridOrTheDensityGrid) {
  TRun run;
  for (int view = 0; view < kDebugViewCount; ++view) {
    const TRaster picture = run.Paint(view);
    const bool density = view >= 16;
    EXPECT_EQ(picture.Width(), density ? kDensityWidth : kGridWidth) << "entry " << view;
    EXPECT_EQ(picture.Height(), density ? kDensityHeight : kGridHeight) << "entry " << view;
  }
}

TEST(DebugViewsTest, CombinedMaskEntryPaintsTheCombinedMaskInBlackAndWhite) {
  TRun run;
  run.visual.mask_background4[2][3] = 1;
  run.visual.mask_super[2][3] = 5; // another mask, not shown
  const TRaster picture = PaintCombinedMask(run.visual);
  ASSERT_EQ(picture.Width(), kGridWidth);
  ASSERT_EQ(picture.Height(), kGridHeight);
  for (int y = 0; y < kGridHeight; ++y)
    for (int x = 0; x < kGridWidth; ++x)
      EXPECT_EQ(PixelAt(picture, x, y), Grey(x == 2 && y == 3 ? 255 : 0)) << x << "," << y;
}

TEST(DebugViewsTest, NothingIsPaintedBeforeAnyDetection) {
  const TVisual fresh;
  const TMapArray none;
  for (int view = 0; view < kDebugViewCount; ++view)
    EXPECT_TRUE(PaintDebugView(view, fresh, none, none).IsEmpty()) << "entry " << view;
  EXPECT_TRUE(PaintCombinedMask(fresh).IsEmpty());

  // Analysed but the density maps not made yet (no cluster search ran).
  TRun analysed;
  analysed.visual.dwidth = 0;
  analysed.visual.dheight = 0;
  analysed.visual.map_density_o = TMapArray();
  EXPECT_TRUE(analysed.Paint(16).IsEmpty());
  EXPECT_FALSE(analysed.Paint(0).IsEmpty());
}

// A map narrower than the grid is taken for a density map; where it has no cell for a
// pixel of the density grid, the pixel stays black instead of reading past the map.
TEST(DebugViewsTest, PixelsBeyondAShortMapAreBlack) {
  TRun run;
  run.visual.dwidth = 3;
  run.visual.dheight = 3;
  run.visual.map_density_o.Resize(2, 1);
  run.visual.map_density_o.Fill(36);
  const TRaster picture = run.Paint(16);
  ASSERT_EQ(picture.Width(), 3);
  ASSERT_EQ(picture.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(PixelAt(picture, x, y), Grey(x < 2 && y < 1 ? 255 : 0)) << x << "," << y;
}

TEST(DebugViewsTest, RefusesAnUnknownEntryAndAMaximumOfZero) {
  const TRun run;
  EXPECT_THROW((void)run.Paint(-1), std::out_of_range);
  EXPECT_THROW((void)run.Paint(kDebugViewCount), std::out_of_range);
  EXPECT_THROW((void)PaintAnalysisMap(run.visual, 0, run.visual.map_entropy), std::invalid_argument);
}

// A light grey bed of 900 x 600 pixels with a red and dark blue checkerboard "photo" on
// pixels 300..599 x 150..449. The grid is 600 x 400 cells (2/3 cell per pixel), the photo
// covers cells 200..399 x 100..299 and density cells 66..133 x 33..99.
TRaster BedWithPhoto() { return test::CheckerPhotoOnBed(900, 600, 300, 150, 600, 450); }

// After an analysis and the cluster search of detection, the density views show the
// density grid: a third of the analysis grid each way, far smaller than the scan. The
// photo's inside is fully dense (36, white); in "density used" the grown cluster is
// set to 1, grey 7.
TEST(DebugViewsTest, DensityViewsAfterAClusterSearchAreTheSmallDensityGrid) {
  const TRaster scan = BedWithPhoto();
  TVisual visual;
  ASSERT_EQ(RecognizeImage(scan, visual), std::nullopt);
  ASSERT_EQ(visual.rwidth, 600);
  ASSERT_EQ(visual.rheight, 400);
  const TMapArray taken(visual.rwidth, visual.rheight);
  (void)FindClusters(visual, visual.mask_color, taken);
  const TMapArray edges(visual.rwidth, visual.rheight);

  const TRaster density = PaintDebugView(16, visual, edges, taken);
  const TRaster used = PaintDebugView(17, visual, edges, taken);
  const TRaster brightness = PaintDebugView(0, visual, edges, taken);
  for (const TRaster* picture : {&density, &used}) {
    EXPECT_EQ(picture->Width(), 201);
    EXPECT_EQ(picture->Height(), 134);
  }
  EXPECT_EQ(brightness.Width(), 600);
  EXPECT_EQ(brightness.Height(), 400);

  EXPECT_EQ(PixelAt(density, 100, 66), Grey(255));
  EXPECT_EQ(PixelAt(density, 20, 10), Grey(0));
  EXPECT_EQ(PixelAt(used, 100, 66), Grey(7));
  EXPECT_EQ(PixelAt(used, 20, 10), Grey(0));
  EXPECT_EQ(PixelAt(brightness, 20, 10), Grey(230));
}

} // namespace
} // namespace fq
