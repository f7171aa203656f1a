/*
 * Checks the split record's defaults and labels, and the geometry helpers for bearings, angle
 * wrapping, point turning and the two conversions between a split's corners and its centre, size
 * and angle. Each test walks a table of hand-worked cases, using exact equality where the
 * arithmetic is exact and tight tolerances where trigonometry is involved. UpdateSplitCorners
 * builds rotpts from centre, size and angle. UpdateSplitFromCorners goes the other way: from
 * rotpts when its flag is false, or from the detected pts when it is true. In both directions it
 * leaves the corners themselves for the caller to rebuild.
 */
#include "detection/Frame.h"
#include "detection/SplitGeometry.h"
#include "support/TestSplit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace fq {
namespace {

// Used only where every input is a small integer, so the results should be exact up to rounding.
constexpr long double kTolerance = 1e-12L;

// A value-initialised TFrame must read as an unturned, unnamed split added by hand, with all of
// its corners at the origin.
TEST(SplitRecord, AppendedSplitReadsAsAddedByHandUnnamedUnturned) {
  TSplitList splits;
  splits.emplace_back();
  const TFrame& split = splits.back();
  EXPECT_EQ(split.method, 0);
  EXPECT_STREQ(MethodLabel(split.method), "added manually");
  EXPECT_EQ(split.nameinfo, fnUnknown);
  EXPECT_STREQ(FileNameResultText(split.nameinfo), "unknown");
  EXPECT_EQ(split.rotate, rotNone);
  EXPECT_STREQ(RotationText(split.rotate), "none");
  EXPECT_FALSE(split.fliphorz);
  EXPECT_FALSE(split.flipvert);
  EXPECT_FALSE(split.changed);
  EXPECT_EQ(split.order, 0);
  EXPECT_EQ(split.ScanDPI, 0);
  EXPECT_TRUE(split.filename.empty());
  EXPECT_EQ(split.width, 0);
  EXPECT_EQ(split.rotpts[3], TFPoint{});
}

TEST(SplitRecord, MethodLabelsForPassesClustersAndStrangers) {
  struct Case {
    std::int32_t method;
    const char* label;
  };
  // Code 12 falls in a gap and -1 lies below the range, and both must read "unknown" rather than
  // borrow a neighbour's label.
  const std::vector<Case> cases{{1, "background (bri gray)"}, {4, "combined"},       {6, "super 2 (ranged)"},
                                {10, "saturation inverse"},   {11, "top colors only"}, {98, "cluster bri"},
                                {99, "cluster col"},          {12, "unknown"},        {-1, "unknown"}};
  for (const Case& c : cases)
    EXPECT_STREQ(MethodLabel(c.method), c.label) << c.method;
}

// Bearings along the axes are nudged just past the axis; detection's acceptance of
// exactly axis-parallel photos depends on which side.
TEST(Bearing, AxisDirectionsLandJustBesideTheAxis) {
  struct Case {
    const char* what;
    long double x2, y2;
    long double low, high; // open interval the bearing must lie in
  };
  // Screen y grows downward, so "down" (0,10) lands just above 90 and "up" just below 270. "right"
  // lands just under 360, never at 0.
  const std::vector<Case> cases{
      {"right", 10, 0, 360 - 1e-5L, 360},  {"down", 0, 10, 90, 90 + 1e-5L},
      {"left", -10, 0, 180, 180 + 1e-5L},  {"up", 0, -10, 270 - 1e-5L, 270},
  };
  for (const Case& c : cases) {
    const long double b = Bearing(0, 0, c.x2, c.y2);
    EXPECT_GT(b, c.low) << c.what;
    EXPECT_LT(b, c.high) << c.what;
  }
  // Two identical points have no direction, and the expected result is exactly 0 rather than a
  // nudged value.
  EXPECT_EQ(Bearing(3.5L, -2, 3.5L, -2), 0.0L);
}

TEST(Bearing, DiagonalsGrowClockwiseOnScreen) {
  struct Case {
    long double x1, y1, x2, y2;
    long double expected;
  };
  // atan(1) = 45 degrees exactly; the ten-digit factor is within 1e-7 of it.
  const std::vector<Case> cases{
      {0, 0, 10, 10, 45},   {0, 0, -10, 10, 135},  {0, 0, -10, -10, 225},
      {0, 0, 10, -10, 315}, {5, 5, 5 + std::sqrt(3.0L), 6, 30}, {100, 100, 90, 90, 225},
  };
  // For (5,5) to (5+√3, 6), dx = √3 and dy = 1, so atan(1/√3) = 30. The last case goes from
  // (100,100) to (90,90), showing that only the difference counts.
  for (const Case& c : cases)
    EXPECT_NEAR(static_cast<double>(Bearing(c.x1, c.y1, c.x2, c.y2)), static_cast<double>(c.expected), 1e-6)
        << c.x2 << "," << c.y2;
}

TEST(NormalizeAngle, BringsAnglesIntoOneTurn) {
  struct Case {
    long double angle;
    long double expected;
  };
  // Every input and result is exactly representable, so exact equality holds. For example, -0.25
  // wraps to 359.75 and 720.5 to 0.5.
  const std::vector<Case> cases{{0, 0},       {359.5L, 359.5L}, {360, 0},     {720.5L, 0.5L},
                                {-30, 330},   {-720, 0},        {-0.25L, 359.75L}, {3600, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(NormalizeAngle(c.angle), c.expected) << static_cast<double>(c.angle);
}

TEST(NormalizeAngle, HugeAndNonFiniteAnglesEnd) {
  // Stepping by 360 from 1e30 would never change the value.
  const long double huge = NormalizeAngle(1e30L);
  // Only the range is checked, since the remainder of 1e30 by 360 is not a hand-worked value.
  EXPECT_GE(huge, 0);
  EXPECT_LT(huge, 360);
  EXPECT_EQ(NormalizeAngle(-360.0L * 1e6L), 0);
  // Infinities yield NaN instead of stepping forever.
  EXPECT_TRUE(std::isnan(NormalizeAngle(std::numeric_limits<long double>::infinity())));
  EXPECT_TRUE(std::isnan(NormalizeAngle(-std::numeric_limits<long double>::infinity())));
}

TEST(RotatePoint, PositiveAnglesTurnClockwiseOnScreen) {
  struct Case {
    long double angle;
    TFPoint expected;
  };
  const TFPoint centre{10, 20};
  const TFPoint east{15, 20};
  // The point starts 5 pixels right of centre. Turning +90 moves it to (10,25), below the centre
  // on screen. 450 lands where 90 does.
  const std::vector<Case> cases{{0, {15, 20}}, {90, {10, 25}}, {180, {5, 20}}, {-90, {10, 15}}, {450, {10, 25}}};
  for (const Case& c : cases) {
    const TFPoint p = RotatePoint(centre, east, c.angle);
    EXPECT_NEAR(static_cast<double>(p.X), static_cast<double>(c.expected.X), 1e-12) << static_cast<double>(c.angle);
    EXPECT_NEAR(static_cast<double>(p.Y), static_cast<double>(c.expected.Y), 1e-12) << static_cast<double>(c.angle);
  }
}

TEST(UpdateSplitCorners, CornersAtZeroAndNinetyDegrees) {
  struct Case {
    long double angle;
    std::array<TFPoint, 4> corners; // top-left, top-right, bottom-left, bottom-right
  };
  // Turning by 90 clockwise about (100, 50) maps (x, y) to (100 - (y - 50), 50 + (x - 100)).
  const std::vector<Case> cases{
      {0, {{{80, 40}, {120, 40}, {80, 60}, {120, 60}}}},
      {90, {{{110, 30}, {110, 70}, {90, 30}, {90, 70}}}},
  };
  for (const Case& c : cases) {
    TFrame split = test::SplitAt(100, 50, 40, 20, c.angle);
    split.rotpts = {}; // made afresh from centre, size and angle alone
    UpdateSplitCorners(split);
    for (std::size_t k = 0; k < 4; ++k) {
      SCOPED_TRACE("angle " + std::to_string(static_cast<double>(c.angle)) + " corner " + std::to_string(k));
      EXPECT_NEAR(static_cast<double>(split.rotpts[k].X), static_cast<double>(c.corners[k].X), 1e-12);
      EXPECT_NEAR(static_cast<double>(split.rotpts[k].Y), static_cast<double>(c.corners[k].Y), 1e-12);
      // Signs -1/+1 pick left/right and top/bottom, in the same order as rotpts, and must
      // reproduce the stored corner exactly.
      const TFPoint same = SplitCorner(split, k % 2 == 0 ? -1 : 1, k < 2 ? -1 : 1);
      EXPECT_EQ(same, split.rotpts[k]);
    }
  }
}

TEST(UpdateSplitFromCorners, FromRotatedCornersGivesBackCentreAndSize) {
  struct Case {
    long double angle;
    long double expansion;
  };
  const std::vector<Case> cases{{0, 0}, {12.5L, 0}, {-30, 0}, {45, 0}, {-89, 0}, {7, 1}, {-3, -5}};
  for (const Case& c : cases) {
    SCOPED_TRACE("angle " + std::to_string(static_cast<double>(c.angle)) + " expansion " +
                 std::to_string(static_cast<double>(c.expansion)));
    TFrame split = test::SplitAt(321.25L, 123.5L, 200, 80, c.angle);
    const auto corners = split.rotpts;
    UpdateSplitFromCorners(split, false, c.expansion);
    // Expansion is a percentage of both sides: 7 makes the width 214 and the height 85.6, while -5
    // gives 190 by 76.
    const long double f = 1 + c.expansion / 100;
    EXPECT_NEAR(static_cast<double>(split.centerpt.X), 321.25, 1e-9);
    EXPECT_NEAR(static_cast<double>(split.centerpt.Y), 123.5, 1e-9);
    EXPECT_NEAR(static_cast<double>(split.width), static_cast<double>(200 * f), 1e-9);
    EXPECT_NEAR(static_cast<double>(split.height), static_cast<double>(80 * f), 1e-9);
    EXPECT_EQ(split.rotangle, c.angle);
    EXPECT_EQ(split.rotpts, corners); // left for the caller to recompute
  }
}

TEST(UpdateSplitFromCorners, FromDetectedCornersUsesDiagonalMidpointsAndMeanSides) {
  // Corner cells (10,10) (209,10) (10,109) (209,109) at 2.5 pixels per cell, in the order
  // fitting from a top-left seed hands them over: bottom-right, bottom-left, top-right,
  // top-left. Sides 497.5 x 247.5 pixels, enlarged by 0.5 %.
  TFrame split;
  // Centre x is (522.5+25)/2 = 273.75 and centre y is (272.5+25)/2 = 148.75. Sides of 497.5 and
  // 247.5, times 1.005, give 499.9875 and 248.7375.
  split.pts = {{{522.5L, 272.5L}, {25, 272.5L}, {522.5L, 25}, {25, 25}}};
  split.rotangle = 1.5L;
  UpdateSplitFromCorners(split, true, 0.5L);
  EXPECT_NEAR(static_cast<double>(split.centerpt.X), 273.75, 1e-12);
  EXPECT_NEAR(static_cast<double>(split.centerpt.Y), 148.75, 1e-12);
  EXPECT_NEAR(static_cast<double>(split.width), 499.9875, 1e-12);
  EXPECT_NEAR(static_cast<double>(split.height), 248.7375, 1e-12);
  EXPECT_EQ(split.rotangle, 1.5L);
  // Detected corners set centre and size only; rotpts stays all zero.
  EXPECT_EQ(split.rotpts[0], TFPoint{});
}

TEST(UpdateSplitFromCorners, UnevenDetectedCornersTakeOneCoordinateFromEachDiagonal) {
  TFrame split;
  // pts[0]/pts[3] give the centre's x, pts[1]/pts[2] its y.
  split.pts = {{{0, 0}, {100, 4}, {2, 50}, {104, 56}}};
  // Centre x is (0+104)/2 = 52 and centre y is (4+50)/2 = 27. The spans along x, 100 and 102,
  // average to 101; those along y, 50 and 52, average to 51.
  UpdateSplitFromCorners(split, true, 0);
  EXPECT_NEAR(static_cast<double>(split.centerpt.X), 52, kTolerance);
  EXPECT_NEAR(static_cast<double>(split.centerpt.Y), 27, kTolerance);
  EXPECT_NEAR(static_cast<double>(split.width), (102 + 100) / 2.0, kTolerance);
  EXPECT_NEAR(static_cast<double>(split.height), (52 + 50) / 2.0, kTolerance);
}

} // namespace
} // namespace fq
