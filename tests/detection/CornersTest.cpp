#include "analysis/MaskAccess.h"
#include "detection/Corners.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

namespace fq {
namespace {

// A record with every mask sized to the grid and zero; mask_saturation 1 (so that code
// 10, its inverse, reads background everywhere) unless the code is 9.
TVisual Grid(int width, int height, std::int32_t code = 1) {
  TVisual visual;
  visual.rwidth = width;
  visual.rheight = height;
  visual.ratio = 1;
  visual.invratio = 1;
  for (TMapArray* mask : {&visual.mask_background, &visual.mask_background2, &visual.mask_background3,
                          &visual.mask_background4, &visual.mask_background5, &visual.mask_saturation,
                          &visual.mask_color, &visual.mask_super})
    mask->Resize(width, height);
  visual.mask_saturation.Fill(code == 9 ? 0 : 1);
  visual.selectedmap = code;
  return visual;
}

// Makes the cells of the rectangle [left, right) x [top, bottom) photo under the code
// of visual.selectedmap, writing the mask as the analysis would.
void PaintPhoto(TVisual& visual, int left, int top, int right, int bottom, std::uint32_t value = 1) {
  for (int x = left; x < std::min(right, visual.rwidth); ++x)
    for (int y = top; y < std::min(bottom, visual.rheight); ++y)
      SetMaskValue(visual, x, y, value);
}

TCalibrationParams Thresholds(long double corner, long double noCorner) {
  TCalibrationParams calibration;
  calibration.cornerThreshold = corner;
  calibration.noCornerThreshold = noCorner;
  return calibration;
}

const TCorner* CornerOfDir(const TCorners& corners, std::int32_t dir) {
  for (const TCorner& corner : corners)
    if (corner.dir == dir)
      return &corner;
  return nullptr;
}

TEST(Corners, NearnessReachesTwelveCellsOnBothAxes) {
  EXPECT_TRUE(CornersNear({10, 10}, {22, 22}));
  EXPECT_TRUE(CornersNear({10, 10}, {-2, -2}));
  EXPECT_FALSE(CornersNear({10, 10}, {23, 10}));
  EXPECT_FALSE(CornersNear({10, 10}, {10, -3}));
}

TEST(Corners, CaptureRectangleReachesIntoThePhotosSide) {
  struct Case {
    std::int32_t dir;
    TRect rect;
  };
  const std::vector<Case> cases{{1, {100 - 13, 50 - 13, 102, 52}},
                                {2, {99, 50 - 13, 100 + 14, 52}},
                                {3, {100 - 13, 49, 102, 50 + 14}},
                                {4, {99, 49, 100 + 14, 50 + 14}}};
  for (const Case& c : cases) {
    TCorner corner;
    corner.dir = c.dir;
    PlaceCorner(corner, 100, 50);
    EXPECT_EQ(corner.rect, c.rect) << c.dir;
    EXPECT_EQ(corner.x, 100);
    EXPECT_EQ(corner.y, 50);
    EXPECT_EQ(corner.pt, (TPoint{100, 50}));
  }
  // Right and bottom are exclusive.
  TCorner corner;
  corner.dir = 4;
  PlaceCorner(corner, 100, 50);
  EXPECT_TRUE(CaptureRectHolds(corner.rect, {99, 49}));
  EXPECT_TRUE(CaptureRectHolds(corner.rect, {113, 63}));
  EXPECT_FALSE(CaptureRectHolds(corner.rect, {114, 63}));
  EXPECT_FALSE(CaptureRectHolds(corner.rect, {98, 50}));
}

TEST(Corners, BadDirectionIsAnInternalErrorAndLeavesTheCorner) {
  TCorner corner;
  corner.dir = 5;
  corner.rect = {1, 2, 3, 4};
  EXPECT_THROW(PlaceCorner(corner, 10, 10), std::logic_error);
  EXPECT_EQ(corner.rect, (TRect{1, 2, 3, 4}));
  EXPECT_EQ(corner.x, 0);
}

TEST(Corners, CandidatesMergeIntoTheDensestLatestNeighbour) {
  TCorners corners;
  AddOrUpdateCorner(corners, 10, 10, 4, 1.0L);
  ASSERT_EQ(corners.size(), 1u);
  EXPECT_EQ(corners[0].objno, kCornerFree);
  EXPECT_FALSE(corners[0].isVirtual);

  AddOrUpdateCorner(corners, 11, 12, 4, 1.0L); // as dense: the later one wins
  ASSERT_EQ(corners.size(), 1u);
  EXPECT_EQ(corners[0].pt, (TPoint{11, 12}));
  AddOrUpdateCorner(corners, 12, 12, 4, 0.9L); // less dense: used up, no change
  ASSERT_EQ(corners.size(), 1u);
  EXPECT_EQ(corners[0].pt, (TPoint{11, 12}));
  EXPECT_EQ(corners[0].density, 1.0L);
  AddOrUpdateCorner(corners, 13, 12, 4, 1.2L);
  EXPECT_EQ(corners[0].pt, (TPoint{13, 12}));
  EXPECT_EQ(corners[0].density, 1.2L);
  EXPECT_EQ(corners[0].rect, (TRect{12, 11, 13 + 14, 12 + 14}));

  AddOrUpdateCorner(corners, 13, 12, 1, 1.0L); // another direction is another corner
  ASSERT_EQ(corners.size(), 2u);
  EXPECT_EQ(corners[1].dir, 1);

  // Thirteen cells away is not near, but inside the capture rectangle of the corner at
  // index 1 (it reaches 13 cells up and left of a bottom-right corner).
  AddOrUpdateCorner(corners, 0, 12, 1, 1.1L);
  ASSERT_EQ(corners.size(), 2u);
  EXPECT_EQ(corners[1].pt, (TPoint{0, 12}));

  // Neither near nor captured: a new corner.
  AddOrUpdateCorner(corners, 40, 12, 4, 1.0L);
  ASSERT_EQ(corners.size(), 3u);
  EXPECT_EQ(corners[2].pt, (TPoint{40, 12}));
}

TEST(Corners, QuadrantsCountThePhotoCellsOfEachCode) {
  struct Case {
    std::int32_t code;
    std::uint32_t photo;    // a mask value that counts
    std::uint32_t notPhoto; // one that does not
  };
  const std::vector<Case> cases{{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0},  {6, 3, 2},
                                {7, 4, 3}, {8, 5, 4}, {9, 1, 0}, {10, 0, 1}, {11, 1, 0}};
  for (const Case& c : cases) {
    TVisual visual = Grid(30, 30);
    visual.selectedmap = c.code;
    const TMapArray edgeMap(30, 30);
    TMapArray* mask = nullptr;
    switch (c.code) {
    case 1: mask = &visual.mask_background; break;
    case 2: mask = &visual.mask_background2; break;
    case 3: mask = &visual.mask_background3; break;
    case 4: mask = &visual.mask_background4; break;
    case 5: mask = &visual.mask_background5; break;
    case 6:
    case 7:
    case 8: mask = &visual.mask_super; break;
    case 9:
    case 10: mask = &visual.mask_saturation; break;
    default: mask = &visual.mask_color; break;
    }
    mask->Fill(c.notPhoto);
    for (int x = 10; x < 14; ++x)
      for (int y = 10; y < 15; ++y)
        mask->At(x, y) = c.photo;
    // The block of 4 x 5 photo cells lies in the down-right quadrant of (10, 10) and
    // the up-left quadrant of (13, 14).
    EXPECT_EQ(QuadrantDensity(visual, edgeMap, 10, 10, +1, +1), 20.0L / 50) << c.code;
    EXPECT_EQ(QuadrantDensity(visual, edgeMap, 13, 14, -1, -1), 20.0L / 50) << c.code;
    EXPECT_EQ(QuadrantDensity(visual, edgeMap, 10, 10, -1, -1), 1.0L / 50) << c.code;
    EXPECT_EQ(QuadrantDensity(visual, edgeMap, 20, 20, +1, +1), 0) << c.code;
  }
}

TEST(Corners, EdgeCellsCountAsPhotoOnlyUnderCodesTwoThreeAndFive) {
  for (std::int32_t code = 1; code <= 11; ++code) {
    TVisual visual = Grid(30, 30);
    visual.selectedmap = code;
    if (code == 9)
      visual.mask_saturation.Fill(0); // background for code 9 as well
    TMapArray edgeMap(30, 30);
    edgeMap.At(5, 5) = 1;
    edgeMap.At(6, 7) = 1;
    const bool counts = code == 2 || code == 3 || code == 5;
    EXPECT_EQ(QuadrantDensity(visual, edgeMap, 5, 5, +1, +1), counts ? 2.0L / 50 : 0) << code;
  }
  // An unknown code counts nothing, though its view reads mask_background.
  TVisual visual = Grid(30, 30);
  visual.mask_background.Fill(1);
  visual.selectedmap = 12;
  EXPECT_EQ(QuadrantDensity(visual, TMapArray(30, 30), 5, 5, +1, +1), 0);
}

TEST(Corners, QuadrantsPastTheMapEdgeCountOnlyCellsInside) {
  TVisual visual = Grid(20, 20);
  visual.mask_background.Fill(1);
  visual.selectedmap = 1;
  const TMapArray edgeMap(20, 20);
  EXPECT_EQ(QuadrantDensity(visual, edgeMap, 0, 0, -1, -1), 1.0L / 50);
  EXPECT_EQ(QuadrantDensity(visual, edgeMap, 0, 0, +1, +1), 64.0L / 50);
  EXPECT_EQ(QuadrantDensity(visual, edgeMap, 19, 2, +1, -1), 3.0L / 50);
  EXPECT_EQ(QuadrantDensity(visual, edgeMap, 17, 19, +1, +1), 3.0L / 50);
}

// A view that is photo everywhere inside the border band looks like one photo covering
// the map: its edge cells run along the inner edge of the band, with a corner near each
// of the band's inner corners.
TEST(Corners, FullViewGivesFourCornersAtTheBandsInnerCorners) {
  constexpr int width = 60;
  constexpr int height = 45;
  TVisual visual = Grid(width, height);
  visual.mask_background.Fill(1);
  visual.selectedmap = 1;
  TMapArray edgeMap;
  TCorners corners;
  FindCorners(visual, 1, TCalibrationParams{}, edgeMap, corners);

  ASSERT_EQ(corners.size(), 4u);
  struct Expected {
    std::int32_t dir;
    int x, y;
  };
  // Photo cells run from 2 to width - 3 and height - 3 (b = 1 clears two on each side).
  for (const Expected& e : {Expected{4, 2, 2}, Expected{3, width - 3, 2}, Expected{2, 2, height - 3},
                            Expected{1, width - 3, height - 3}}) {
    const TCorner* corner = CornerOfDir(corners, e.dir);
    ASSERT_NE(corner, nullptr) << e.dir;
    EXPECT_LE(std::abs(corner->x - e.x), 1) << e.dir;
    EXPECT_LE(std::abs(corner->y - e.y), 1) << e.dir;
    EXPECT_EQ(corner->objno, kCornerFree);
  }
  // Edge cells: the 3 x 3 blocks centred one and two cells from the photo's border, so
  // the four outermost cells on each side (the band's near the map's corners aside).
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) {
      const int fromSideX = std::min(x, width - 1 - x);
      const int fromSideY = std::min(y, height - 1 - y);
      if (std::min(fromSideX, fromSideY) >= 4) {
        EXPECT_EQ(edgeMap.At(x, y), 0u) << x << "," << y;
      } else if (std::max(fromSideX, fromSideY) >= 4) {
        EXPECT_EQ(edgeMap.At(x, y), 1u) << x << "," << y;
      }
    }
}

// With b = 1 the two outermost rows and columns read as background from then on; each
// code writes background its own way.
TEST(Corners, BorderBandIsWrittenBackgroundIntoTheMask) {
  struct Case {
    std::int32_t code;
    int border;
  };
  for (const Case& c : {Case{1, 1}, Case{6, 1}, Case{10, 1}, Case{11, 2}}) {
    TVisual visual = Grid(20, 16);
    visual.selectedmap = c.code;
    PaintPhoto(visual, 0, 0, 20, 16, c.code == 6 ? 5 : 1);
    TMapArray edgeMap;
    TCorners corners;
    FindCorners(visual, c.border, TCalibrationParams{}, edgeMap, corners);
    for (int x = 0; x < 20; ++x)
      for (int y = 0; y < 16; ++y) {
        const bool inBand = x <= c.border || y <= c.border || x >= 19 - c.border || y >= 15 - c.border;
        EXPECT_EQ(MaskValue(visual, x, y), inBand ? 0u : 1u) << c.code << " at " << x << "," << y;
      }
    if (c.code == 10) {
      EXPECT_EQ(visual.mask_saturation.At(0, 0), 1u);
    }
    if (c.code == 6) {
      EXPECT_EQ(visual.mask_super.At(0, 0), 0u);
    }
  }
}

// For the codes whose quadrants read only the mask, an axis-parallel block gives one
// corner per direction on (or one cell inside) each of its corner cells, with a full
// quadrant.
TEST(Corners, BlockGivesOneFullCornerPerDirection) {
  constexpr int left = 20, top = 15, right = 70, bottom = 55; // exclusive right and bottom
  for (std::int32_t code : {1, 4, 6, 7, 8, 9, 10, 11}) {
    TVisual visual = Grid(100, 80, code);
    PaintPhoto(visual, left, top, right, bottom, code >= 6 && code <= 8 ? static_cast<std::uint32_t>(code - 3) : 1);
    TMapArray edgeMap;
    TCorners corners;
    FindCorners(visual, 1, TCalibrationParams{}, edgeMap, corners);
    ASSERT_EQ(corners.size(), 4u) << code;
    struct Expected {
      std::int32_t dir;
      int x, y, inwardX, inwardY;
    };
    for (const Expected& e : {Expected{4, left, top, +1, +1}, Expected{3, right - 1, top, -1, +1},
                              Expected{2, left, bottom - 1, +1, -1}, Expected{1, right - 1, bottom - 1, -1, -1}}) {
      const TCorner* corner = CornerOfDir(corners, e.dir);
      ASSERT_NE(corner, nullptr) << code << " dir " << e.dir;
      EXPECT_TRUE(corner->x == e.x || corner->x == e.x + e.inwardX) << code << " dir " << e.dir << " x " << corner->x;
      EXPECT_TRUE(corner->y == e.y || corner->y == e.y + e.inwardY) << code << " dir " << e.dir << " y " << corner->y;
      EXPECT_EQ(corner->density, 64.0L / 50) << code;
    }
  }
}

// Under codes 2, 3 and 5 the edge band counts as photo: it widens the block by two cells
// on every side except at the corners, so each corner is found one cell outside the
// block, diagonally.
TEST(Corners, EdgeBandMovesBlockCornersOutwardUnderCodesTwoThreeAndFive) {
  for (std::int32_t code : {2, 3, 5}) {
    TVisual visual = Grid(100, 80, code);
    PaintPhoto(visual, 20, 15, 70, 55);
    TMapArray edgeMap;
    TCorners corners;
    FindCorners(visual, 1, TCalibrationParams{}, edgeMap, corners);
    ASSERT_EQ(corners.size(), 4u) << code;
    struct Expected {
      std::int32_t dir;
      TPoint pt;
    };
    for (const Expected& e : {Expected{4, {19, 14}}, Expected{3, {70, 14}}, Expected{2, {19, 55}},
                              Expected{1, {70, 55}}}) {
      const TCorner* corner = CornerOfDir(corners, e.dir);
      ASSERT_NE(corner, nullptr) << code << " dir " << e.dir;
      EXPECT_EQ(corner->pt, e.pt) << code << " dir " << e.dir;
      EXPECT_EQ(corner->density, 64.0L / 50) << code;
    }
  }
}

// An 8 x 8 block: only its top-left cell sees a full down-right quadrant (64/50), and
// its up-right quadrant holds the block's top row (8/50).
TEST(Corners, ThresholdsFullQuadrantAtLeastOthersStrictlyBelow) {
  struct Case {
    long double corner;
    long double noCorner;
    bool found;
  };
  const std::vector<Case> cases{{128.0L / 100, 17.0L / 100, true},
                                {129.0L / 100, 17.0L / 100, false},
                                {128.0L / 100, 16.0L / 100, false}};
  for (const Case& c : cases) {
    TVisual visual = Grid(40, 40);
    visual.selectedmap = 1;
    PaintPhoto(visual, 10, 10, 18, 18);
    TMapArray edgeMap;
    TCorners corners;
    FindCorners(visual, 1, Thresholds(c.corner, c.noCorner), edgeMap, corners);
    const TCorner* corner = CornerOfDir(corners, 4);
    EXPECT_EQ(corner != nullptr, c.found) << static_cast<double>(c.corner) << " " << static_cast<double>(c.noCorner);
    if (corner != nullptr) {
      EXPECT_EQ(corner->pt, (TPoint{10, 10}));
    }
  }
}

// The pass reads the quadrants from running sums; the cells it counts are those of
// QuadrantDensity, visited in the same order. Random blobs, every code.
TEST(Corners, PassFindsWhatTheCellByCellScanFinds) {
  std::minstd_rand random(11);
  std::size_t total = 0;
  for (std::int32_t code = 1; code <= 11; ++code) {
    TVisual visual = Grid(90, 70, code);
    for (int blob = 0; blob < 6; ++blob) {
      const int x = static_cast<int>(random() % 70);
      const int y = static_cast<int>(random() % 50);
      const std::uint32_t value = code >= 6 && code <= 8 ? static_cast<std::uint32_t>(random() % 6) : 1;
      PaintPhoto(visual, x, y, x + 5 + static_cast<int>(random() % 30), y + 5 + static_cast<int>(random() % 30), value);
    }
    // Specks of every value a mask may hold, 2 and above included.
    for (int speck = 0; speck < 150; ++speck)
      SetMaskValue(visual, static_cast<int>(random() % 90), static_cast<int>(random() % 70), random() % 7);

    TMapArray edgeMap;
    TCorners corners;
    const TCalibrationParams calibration = Thresholds(0.6L, 0.4L);
    FindCorners(visual, 1, calibration, edgeMap, corners);

    // Edge cells: every cell of a 3 x 3 block (centred off the map's edge) whose view
    // sums to 3 .. 6, read cell by cell.
    TMapArray expectedEdges(90, 70);
    for (int cx = 1; cx + 1 < 90; ++cx)
      for (int cy = 1; cy + 1 < 70; ++cy) {
        std::uint32_t sum = 0;
        for (int dx = -1; dx <= 1; ++dx)
          for (int dy = -1; dy <= 1; ++dy)
            sum += MaskValue(visual, cx + dx, cy + dy) != 0 ? 1 : 0;
        if (sum >= 3 && sum <= 6)
          for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
              expectedEdges.At(cx + dx, cy + dy) = 1;
      }
    ASSERT_EQ(edgeMap, expectedEdges) << code;

    TCorners expected;
    for (int x = 0; x < 90; ++x)
      for (int y = 0; y < 70; ++y) {
        if (edgeMap.At(x, y) != 1)
          continue;
        const long double a = QuadrantDensity(visual, edgeMap, x, y, -1, -1);
        const long double b = QuadrantDensity(visual, edgeMap, x, y, +1, -1);
        const long double c = QuadrantDensity(visual, edgeMap, x, y, -1, +1);
        const long double d = QuadrantDensity(visual, edgeMap, x, y, +1, +1);
        const long double tc = calibration.cornerThreshold;
        const long double tn = calibration.noCornerThreshold;
        if (a >= tc && b < tn && c < tn && d < tn)
          AddOrUpdateCorner(expected, x, y, 1, a);
        if (b >= tc && a < tn && c < tn && d < tn)
          AddOrUpdateCorner(expected, x, y, 2, b);
        if (c >= tc && a < tn && b < tn && d < tn)
          AddOrUpdateCorner(expected, x, y, 3, c);
        if (d >= tc && a < tn && b < tn && c < tn)
          AddOrUpdateCorner(expected, x, y, 4, d);
      }
    ASSERT_EQ(corners.size(), expected.size()) << code;
    total += corners.size();
    for (std::size_t i = 0; i < corners.size(); ++i) {
      EXPECT_EQ(corners[i].pt, expected[i].pt) << code << " corner " << i;
      EXPECT_EQ(corners[i].dir, expected[i].dir) << code << " corner " << i;
      EXPECT_EQ(corners[i].density, expected[i].density) << code << " corner " << i;
    }
  }
  EXPECT_GT(total, 20u);
}

} // namespace
} // namespace fq
