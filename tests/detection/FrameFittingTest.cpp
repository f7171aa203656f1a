#include "detection/FrameFitting.h"
#include "detection/TakenMap.h"
#include "support/TestSplit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace fq {
namespace {

TCorner CornerAt(std::int32_t dir, int x, int y) {
  TCorner corner;
  corner.dir = dir;
  PlaceCorner(corner, x, y);
  return corner;
}

// A fitting run on a grid of gridWidth x gridHeight cells, invratio raster pixels each.
struct TFittingFixture {
  TFittingFixture(int gridWidth, int gridHeight, double invratio, int rasterWidth, int rasterHeight)
      : FRasterWidth(rasterWidth), FRasterHeight(rasterHeight) {
    visual.rwidth = gridWidth;
    visual.rheight = gridHeight;
    visual.invratio = invratio;
    visual.ratio = 1 / invratio;
    visual.selectedmap = 4;
    takenMap.Resize(gridWidth, gridHeight);
  }

  [[nodiscard]] TFitContext Context() {
    return TFitContext{visual, takenMap, splits, 4, 300, calibration, FRasterWidth, FRasterHeight};
  }

  TVisual visual;
  TMapArray takenMap;
  TSplitList splits;
  TCalibrationParams calibration;

private:
  int FRasterWidth;
  int FRasterHeight;
};

// The four corners of an axis-parallel photo, listed top-left first.
TCorners RectangleCorners(int left, int top, int right, int bottom) {
  return {CornerAt(kCornerTopLeft, left, top), CornerAt(kCornerTopRight, right, top),
          CornerAt(kCornerBottomLeft, left, bottom), CornerAt(kCornerBottomRight, right, bottom)};
}

TEST(FrameFitting, CornersOfAPhotoBecomeASplitInRasterPixels) {
  TFittingFixture run(400, 300, 2.5, 1000, 750);
  TCorners corners = RectangleCorners(10, 10, 209, 109);
  FitSplitsFromCorners(corners, run.Context());

  ASSERT_EQ(run.splits.size(), 1u);
  const TFrame& split = run.splits[0];
  EXPECT_NEAR(static_cast<double>(split.centerpt.X), 268.75, 1e-9);
  EXPECT_NEAR(static_cast<double>(split.centerpt.Y), 143.75, 1e-9);
  EXPECT_NEAR(static_cast<double>(split.width), 499.9875, 1e-9);
  EXPECT_NEAR(static_cast<double>(split.height), 248.7375, 1e-9);
  EXPECT_LE(std::fabs(split.rotangle), 1e-6L);
  // pts as found, from the seed: P0 the diagonal corner, P1 vertical, P2 horizontal, P3 the seed.
  EXPECT_EQ(split.pts[0], (TFPoint{522.5L, 272.5L}));
  EXPECT_EQ(split.pts[3], (TFPoint{25, 25}));
  EXPECT_EQ(split.method, 4);
  EXPECT_EQ(split.ScanDPI, 300);
  // Readied, not named: the name comes once the splits are in reading order.
  EXPECT_EQ(split.order, 0);
  EXPECT_EQ(split.rotate, rotNone);
  EXPECT_FALSE(split.changed);
  EXPECT_EQ(split.filename, "");
  EXPECT_EQ(split.nameinfo, fnUnknown);
  EXPECT_NEAR(static_cast<double>(split.rotpts[0].X), 268.75 - 499.9875 / 2, 1e-6);
  for (const TCorner& corner : corners)
    EXPECT_EQ(corner.objno, 0);
  // The split is now taken: its inside, not far outside.
  EXPECT_EQ(run.takenMap.At(100, 60), 1u);
  EXPECT_EQ(run.takenMap.At(300, 200), 0u);
}

// With the top-right corner listed first the photo is never fitted: its seed's
// traversal meets an exactly horizontal edge whose bearing lies just below 360, the
// angle comes out near 90 and the split is dropped with its corners consumed.
TEST(FrameFitting, AxisParallelPhotoSeededAtItsBottomRightIsDropped) {
  TFittingFixture run(400, 300, 2.5, 1000, 750);
  TCorners corners = RectangleCorners(10, 10, 209, 109);
  // f = top-left, c = top-right, h = bottom-left, s = bottom-right.
  EXPECT_FALSE(FitSplit(corners, 0, 1, 2, 3, run.Context()));
  EXPECT_TRUE(run.splits.empty());
  for (const TCorner& corner : corners)
    EXPECT_EQ(corner.objno, 0);
  EXPECT_EQ(run.takenMap.At(100, 60), 0u);

  // In a pass that tries the bottom-right corner first, the photo is lost.
  TFittingFixture pass(400, 300, 2.5, 1000, 750);
  TCorners seededRight = RectangleCorners(10, 10, 209, 109);
  std::swap(seededRight[0], seededRight[3]);
  FitSplitsFromCorners(seededRight, pass.Context());
  EXPECT_TRUE(pass.splits.empty());
  for (const TCorner& corner : seededRight)
    EXPECT_EQ(corner.objno, 0);
}

TEST(FrameFitting, CornersOffTheCircleAreNoPhotoAndStayFree) {
  struct Case {
    const char* what;
    TCorners corners;
    bool kept;
  };
  const std::vector<Case> cases{
      {"rectangle", RectangleCorners(10, 10, 209, 109), true},
      {"one corner a cell off", {CornerAt(4, 10, 10), CornerAt(3, 209, 11), CornerAt(2, 10, 109), CornerAt(1, 209, 109)},
       true},
      {"trapezoid", {CornerAt(4, 10, 10), CornerAt(3, 209, 10), CornerAt(2, 50, 109), CornerAt(1, 169, 109)}, false},
  };
  for (const Case& c : cases) {
    TFittingFixture run(400, 300, 2.5, 1000, 750);
    TCorners corners = c.corners;
    EXPECT_EQ(FitSplit(corners, 3, 2, 1, 0, run.Context()), c.kept) << c.what;
    EXPECT_EQ(run.splits.size(), c.kept ? 1u : 0u) << c.what;
    for (const TCorner& corner : corners)
      EXPECT_EQ(corner.objno, c.kept ? 0 : kCornerFree) << c.what;
  }
}

TEST(FrameFitting, MissingPartnerFitsNothing) {
  TFittingFixture run(400, 300, 2.5, 1000, 750);
  TCorners corners = RectangleCorners(10, 10, 209, 109);
  EXPECT_FALSE(FitSplit(corners, -1, 2, 1, 0, run.Context()));
  EXPECT_FALSE(FitSplit(corners, 3, -1, 1, 0, run.Context()));
  EXPECT_TRUE(run.splits.empty());
  EXPECT_EQ(corners[0].objno, kCornerFree);
}

// Raster pixels = cells here (invratio 1) and no auto expand, so the sizes are exact.
TEST(FrameFitting, SizeShapeAndAreaLimits) {
  struct Case {
    const char* what;
    int width, height; // of the corner rectangle, in cells = raster pixels
    bool kept;
  };
  const std::vector<Case> cases{
      {"side ratio 3", 300, 100, false},   {"side ratio 2.5", 250, 100, true},
      {"upright ratio 2.5", 100, 250, true}, {"upright ratio 3", 100, 300, false},
      {"under 2 % of the raster", 60, 60, false}, // 3600 of 240000 pixels: 1.5 %
      {"over 70 % of the raster", 580, 380, false},
  };
  for (const Case& c : cases) {
    TFittingFixture run(600, 400, 1.0, 600, 400);
    run.calibration.autoExpand = 0;
    TCorners corners = RectangleCorners(10, 10, 10 + c.width, 10 + c.height);
    EXPECT_EQ(FitSplit(corners, 3, 2, 1, 0, run.Context()), c.kept) << c.what;
    if (c.kept) {
      ASSERT_EQ(run.splits.size(), 1u);
      EXPECT_EQ(run.splits[0].width, c.width) << c.what;
      EXPECT_EQ(run.splits[0].height, c.height) << c.what;
    }
  }
}

TEST(FrameFitting, SecondFitOnATakenPhotoIsDropped) {
  TFittingFixture run(400, 300, 2.5, 1000, 750);
  TCorners first = RectangleCorners(10, 10, 209, 109);
  EXPECT_TRUE(FitSplit(first, 3, 2, 1, 0, run.Context()));
  TCorners again = RectangleCorners(12, 12, 207, 111);
  EXPECT_FALSE(FitSplit(again, 3, 2, 1, 0, run.Context()));
  EXPECT_EQ(run.splits.size(), 1u);
  for (const TCorner& corner : again)
    EXPECT_EQ(corner.objno, 1); // the index the dropped split had
  // Beside it, nothing overlaps.
  TCorners beside = RectangleCorners(220, 150, 390, 290);
  EXPECT_TRUE(FitSplit(beside, 3, 2, 1, 0, run.Context()));
  EXPECT_EQ(run.splits.size(), 2u);
}

TEST(FrameFitting, SkewBeyondTheAngleThresholdIsDropped) {
  // A photo skewed by about 5.7 degrees (rise 20 over 200 cells).
  TCorners corners{CornerAt(4, 20, 10), CornerAt(3, 219, 30), CornerAt(2, 10, 110), CornerAt(1, 209, 130)};
  for (const int threshold : {8, 4}) {
    TFittingFixture run(400, 300, 2.5, 1000, 750);
    run.calibration.angleThreshold = threshold;
    TCorners pass = corners;
    FitSplitsFromCorners(pass, run.Context());
    if (threshold == 8) {
      ASSERT_EQ(run.splits.size(), 1u);
      EXPECT_NEAR(static_cast<double>(run.splits[0].rotangle), std::atan2(20.0, 199.0) * 180 / std::numbers::pi, 0.1);
    } else {
      EXPECT_TRUE(run.splits.empty()) << "the partner search finds no partners beyond 4 degrees";
    }
  }
}

TEST(FrameFitting, PartnerSearchNearestFreeWithinTheBearingWindow) {
  TCorners corners{CornerAt(4, 100, 100),  // 0: origin
                   CornerAt(3, 130, 101),  // 1: bearing ~1.9, distance ~30
                   CornerAt(3, 120, 99),   // 2: bearing ~357, distance ~20: nearest
                   CornerAt(3, 110, 103),  // 3: bearing ~16.7: outside the window
                   CornerAt(2, 105, 100),  // 4: other direction
                   CornerAt(3, 120, 101)}; // 5: as near as 2, later: wins ties
  EXPECT_EQ(FindPartnerCorner(corners, 3, 0, 0, 8), 5);
  corners[5].objno = 0; // consumed corners are not partners
  EXPECT_EQ(FindPartnerCorner(corners, 3, 0, 0, 8), 2);
  EXPECT_EQ(FindPartnerCorner(corners, 3, 0, 90, 8), -1);
  // A threshold of 0 makes the window a single wrapped value: every bearing passes.
  EXPECT_EQ(FindPartnerCorner(corners, 3, 0, 90, 0), 3);
  // The window wraps at 360: 355 +- 8 holds 1.9 and 357.
  EXPECT_EQ(FindPartnerCorner(corners, 3, 0, 355, 8), 2);
}

TEST(FrameFitting, TakenScoreCountsOccupiedSamplesPerRow) {
  // A split of 10 x 5 cells at ratio 1, its first corner on cell (10, 20).
  TVisual visual;
  visual.rwidth = 40;
  visual.rheight = 40;
  visual.ratio = 1;
  visual.invratio = 1;
  const TFrame split = test::SplitAt(15, 22.5L, 10, 5);

  struct Case {
    const char* what;
    std::vector<int> takenColumns;
    int limit;
    int score;
  };
  const std::vector<Case> cases{
      {"nothing taken", {}, 500, 0},
      {"one column: one sample per row", {12}, -1, 100},
      {"two columns", {12, 14}, -1, 200},
      {"two columns, limit reached after two rows", {12, 14}, 4, 100},
      {"column beside the split", {30}, -1, 0},
      {"column just right of the last sample", {21}, 500, 0},
      {"limit 0 is reached by the first row", {}, 0, 100},
  };
  for (const Case& c : cases) {
    TMapArray taken(40, 40);
    for (const int x : c.takenColumns)
      for (int y = 0; y < 40; ++y)
        taken.At(x, y) = 1;
    EXPECT_EQ(TakenScore(split, c.limit, visual, taken), c.score) << c.what;
  }
  // Half the rows: 3 of the 6 sampled rows (0..5) hold one occupied sample.
  TMapArray half(40, 40);
  for (int y = 20; y < 23; ++y)
    half.At(12, y) = 1;
  EXPECT_EQ(TakenScore(split, -1, visual, half), 50);

  // MarkTaken paints the same 11 x 6 samples, and nothing else.
  TMapArray marked(40, 40);
  MarkTaken(split, visual, marked);
  int count = 0;
  for (const std::uint32_t cell : marked.Cells())
    count += static_cast<int>(cell);
  EXPECT_EQ(count, 11 * 6);
  EXPECT_EQ(marked.At(10, 20), 1u);
  EXPECT_EQ(marked.At(20, 25), 1u);
  EXPECT_EQ(marked.At(21, 25), 0u);
  EXPECT_EQ(TakenScore(split, -1, visual, marked), 1100);
}

TEST(FrameFitting, TakenScoreClampsSamplesOutsideTheMap) {
  TVisual visual;
  visual.rwidth = 10;
  visual.rheight = 10;
  visual.ratio = 1;
  visual.invratio = 1;
  // Entirely left of the map: every sample lands in column 0.
  const TFrame split = test::SplitAt(-10, 5, 4, 2);
  TMapArray taken(10, 10);
  for (int y = 0; y < 10; ++y)
    taken.At(0, y) = 1;
  EXPECT_EQ(TakenScore(split, -1, visual, taken), 500);
}

} // namespace
} // namespace fq
