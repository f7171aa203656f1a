#include "imaging/ExtractSplit.h"

#include "support/RandomCorners.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fq {
namespace {

using Pixel = std::array<int, 3>; // blue, green, red

Pixel At(const TRaster& raster, int x, int y) {
  const std::uint8_t* p = raster.Row(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

void Put(TRaster& raster, int x, int y, Pixel value) {
  std::uint8_t* p = raster.Row(y) + 3 * x;
  for (int k = 0; k < 3; ++k)
    p[k] = static_cast<std::uint8_t>(value[k]);
}

constexpr Pixel kWhite{255, 255, 255};

// A scan whose every pixel tells where it is (up to 4096 x 4096), so that an extracted
// pixel names the scan pixel it was taken from.
TRaster CoordinateScan(int width, int height) {
  TRaster scan(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      Put(scan, x, y, {x & 255, y & 255, ((x >> 8) & 15) | ((y >> 8) << 4)});
  return scan;
}

TRaster NoiseScan(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  TRaster scan(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 3 * width; ++x)
      scan.Row(y)[x] = static_cast<std::uint8_t>(random() & 255);
  return scan;
}

// Corners of an axis-parallel rectangle: top-left, top-right, bottom-left, bottom-right.
TSplitCorners Rect(int x, int y, int width, int height) {
  return {{{x, y}, {x + width, y}, {x, y + height}, {x + width, y + height}}};
}

// ---------------------------------------------------------------------------------------
// The mapping of a 200 x 100 split at (100, 50): for every turn and mirror, the scan
// pixel that each output pixel must show, worked out from what the turn means to the
// user (rotRight turns the photo clockwise, fliphorz swaps its top and bottom, flipvert
// its left and right).

struct MappingCase {
  std::string name;
  TRotations rotate;
  bool fliphorz, flipvert;
  int width, height;                              // of the result
  std::function<std::pair<int, int>(int, int)> source; // output (c, r) -> scan (x, y)
};

class ExtractSplitMapping : public testing::TestWithParam<MappingCase> {};

TEST_P(ExtractSplitMapping, EveryPixelComesFromTheExpectedScanPixel) {
  const MappingCase& c = GetParam();
  const TRaster scan = CoordinateScan(400, 250);
  const auto bitmap = ExtractSplit(scan, Rect(100, 50, 200, 100), 200, 100, c.fliphorz, c.flipvert, c.rotate,
                                   aaNone, false);
  ASSERT_TRUE(bitmap.has_value());
  ASSERT_EQ(bitmap->raster.Width(), c.width);
  ASSERT_EQ(bitmap->raster.Height(), c.height);
  EXPECT_EQ(bitmap->OutWidth, 200);
  EXPECT_EQ(bitmap->OutHeight, 100);
  int wrong = 0;
  for (int r = 0; r < c.height; ++r)
    for (int col = 0; col < c.width; ++col) {
      const auto [x, y] = c.source(col, r);
      if (At(bitmap->raster, col, r) != At(scan, x, y) && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << col << "," << r << " should be scan " << x << "," << y;
    }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Turns, ExtractSplitMapping,
    testing::Values(
        MappingCase{"none", rotNone, false, false, 200, 100, [](int q, int s) { return std::pair{100 + q, 50 + s}; }},
        // The photo's top-left pixel lands top right; the bitmap's columns walk up the photo.
        MappingCase{"right", rotRight, false, false, 100, 200,
                    [](int c, int r) { return std::pair{100 + r, 149 - c}; }},
        MappingCase{"left", rotLeft, false, false, 100, 200, [](int c, int r) { return std::pair{299 - r, 50 + c}; }},
        MappingCase{"half", rot180, false, false, 200, 100, [](int q, int s) { return std::pair{299 - q, 149 - s}; }},
        MappingCase{"fliphorz", rotNone, true, false, 200, 100,
                    [](int q, int s) { return std::pair{100 + q, 149 - s}; }},
        MappingCase{"flipvert", rotNone, false, true, 200, 100,
                    [](int q, int s) { return std::pair{299 - q, 50 + s}; }},
        MappingCase{"both_mirrors_are_half_a_turn", rotNone, true, true, 200, 100,
                    [](int q, int s) { return std::pair{299 - q, 149 - s}; }},
        // Turned right, then top and bottom swapped.
        MappingCase{"right_fliphorz", rotRight, true, false, 100, 200,
                    [](int c, int r) { return std::pair{299 - r, 149 - c}; }},
        // Half a turn undone by both mirrors.
        MappingCase{"half_both_mirrors", rot180, true, true, 200, 100,
                    [](int q, int s) { return std::pair{100 + q, 50 + s}; }}),
    [](const testing::TestParamInfo<MappingCase>& param) { return param.param.name; });

TEST(ExtractSplit, ASkewedSplitIsStraightened) {
  // A 40 x 30 rectangle turned so that its top edge runs 3 right and 4 down per 5: its
  // corners are whole pixels, and output pixel (q, s) lies at (10 + 0.8q - 0.6s,
  // 20 + 0.6q + 0.8s) on the scan.
  const TRaster scan = CoordinateScan(80, 80);
  const TSplitCorners corners{{{28, 20}, {60, 44}, {10, 44}, {42, 68}}};
  const auto bitmap = ExtractSplit(scan, corners, 40, 30, false, false, rotNone, aaNone, false);
  ASSERT_TRUE(bitmap.has_value());
  for (int s = 0; s < 30; ++s)
    for (int q = 0; q < 40; ++q) {
      const int x = static_cast<int>(std::nearbyint(28 + 0.8 * q - 0.6 * s));
      const int y = static_cast<int>(std::nearbyint(20 + 0.6 * q + 0.8 * s));
      ASSERT_EQ(At(bitmap->raster, q, s), At(scan, x, y)) << q << "," << s;
    }
}

TEST(ExtractSplit, ATurnedPictureIsTheUprightOneTurned) {
  // A split as the program cuts it out: 1000.4 x 700.3 turned 3 degrees about (700, 550),
  // corners and sides rounded, so that 1000 samples span a top edge of 999 pixels and 700
  // a left edge of 699 or 700. A turn only moves the upright picture's pixels.
  const TRaster scan = CoordinateScan(1400, 1100);
  const TSplitCorners corners{{{219, 174}, {1218, 227}, {182, 873}, {1181, 926}}};
  struct Case {
    TRotations rotate;
    std::function<std::pair<int, int>(int, int, int, int)> upright; // turned (x, y), upright w x h -> (x, y)
  };
  for (const Case& c : {Case{rotRight, [](int x, int y, int, int h) { return std::pair{y, h - 1 - x}; }},
                        Case{rotLeft, [](int x, int y, int w, int) { return std::pair{w - 1 - y, x}; }},
                        Case{rot180, [](int x, int y, int w, int h) { return std::pair{w - 1 - x, h - 1 - y}; }}})
    for (TFQAntiAlias mode : {aaNone, aaBilinear})
      for (bool previewOnly : {false, true}) {
        SCOPED_TRACE("turn " + std::to_string(int(c.rotate)) + " mode " + std::to_string(int(mode)) +
                     (previewOnly ? " preview" : ""));
        const auto upright = ExtractSplit(scan, corners, 1000, 700, false, false, rotNone, mode, previewOnly);
        const auto turned = ExtractSplit(scan, corners, 1000, 700, false, false, c.rotate, mode, previewOnly);
        ASSERT_TRUE(upright && turned);
        const int w = upright->raster.Width(), h = upright->raster.Height();
        const bool quarter = c.rotate != rot180;
        ASSERT_EQ(turned->raster.Width(), quarter ? h : w);
        ASSERT_EQ(turned->raster.Height(), quarter ? w : h);
        int wrong = 0;
        for (int y = 0; y < turned->raster.Height(); ++y)
          for (int x = 0; x < turned->raster.Width(); ++x) {
            const auto [ux, uy] = c.upright(x, y, w, h);
            if (At(turned->raster, x, y) != At(upright->raster, ux, uy) && ++wrong <= 3)
              ADD_FAILURE() << "turned " << x << "," << y << " is not upright " << ux << "," << uy;
          }
        EXPECT_EQ(wrong, 0);
      }
}

// ---------------------------------------------------------------------------------------
// Overhanging the scan.

TEST(ExtractSplit, ColumnsBeyondTheLeftEdgeComeOutWhiteInEveryMode) {
  const TRaster scan = test::SolidRaster(200, 100, 10, 20, 30);
  struct Case {
    TFQAntiAlias mode;
    int firstScanColumn; // columns before it white, the rest the scan's colour
  };
  // The split starts 20 pixels left of the scan. The 2 x 2 modes blend column 19 from
  // the last white and the first scan column.
  for (const Case c : {Case{aaNone, 20}, Case{aaBilinear, 20}, Case{aaResample, 20}}) {
    const auto bitmap = ExtractSplit(scan, Rect(-20, 10, 100, 50), 100, 50, false, false, rotNone, c.mode, false);
    ASSERT_TRUE(bitmap.has_value());
    for (int s = 0; s < 50; ++s) {
      for (int q = 0; q < 19; ++q)
        ASSERT_EQ(At(bitmap->raster, q, s), kWhite) << "mode " << int(c.mode) << " at " << q << "," << s;
      if (c.mode == aaNone)
        ASSERT_EQ(At(bitmap->raster, 19, s), kWhite);
      else // a half of each
        ASSERT_EQ(At(bitmap->raster, 19, s), (Pixel{132, 138, 142})) << "mode " << int(c.mode);
      for (int q = c.firstScanColumn; q < 100; ++q)
        ASSERT_EQ(At(bitmap->raster, q, s), (Pixel{10, 20, 30})) << "mode " << int(c.mode) << " at " << q << "," << s;
    }
  }
}

TEST(ExtractSplit, ASplitWhollyOffTheScanIsWhite) {
  const TRaster scan = CoordinateScan(50, 50);
  for (const TSplitCorners& corners :
       {Rect(2'000'000'000, 5, 40, 30), Rect(-2'000'000'000, -2'000'000'000, 40, 30), Rect(10, 60, 40, 30)}) {
    for (TFQAntiAlias mode : {aaNone, aaBilinear, aaResample}) {
      const auto bitmap = ExtractSplit(scan, corners, 40, 30, false, false, rotNone, mode, false);
      ASSERT_TRUE(bitmap.has_value());
      for (int s = 0; s < 30; ++s)
        for (int q = 0; q < 40; ++q)
          ASSERT_EQ(At(bitmap->raster, q, s), kWhite) << "mode " << int(mode) << " at " << q << "," << s;
    }
  }
}

TEST(ExtractSplit, AHugeBoxAroundASmallScanTakesNoHugeBuffer) {
  // A box of 2e9 x 2e9 pixels would be refused as a raster; only the part on the scan is
  // held. The 8 x 8 samples lie 2.5e8 apart, and sample (4, 4) falls on scan pixel (0, 0).
  const TRaster scan = CoordinateScan(30, 20);
  const TSplitCorners corners{
      {{-1'000'000'000, -1'000'000'000}, {1'000'000'000, -1'000'000'000}, {-1'000'000'000, 1'000'000'000},
       {1'000'000'000, 1'000'000'000}}};
  const auto bitmap = ExtractSplit(scan, corners, 8, 8, false, false, rotNone, aaNone, false);
  ASSERT_TRUE(bitmap.has_value());
  for (int s = 0; s < 8; ++s)
    for (int q = 0; q < 8; ++q)
      EXPECT_EQ(At(bitmap->raster, q, s), (q == 4 && s == 4) ? At(scan, 0, 0) : kWhite) << q << "," << s;
}

TEST(ExtractSplit, AnOutputOverTheRasterLimitIsRefusedBeforeSampling) {
  const TRaster scan = CoordinateScan(10, 10);
  EXPECT_THROW((void)ExtractSplit(scan, Rect(0, 0, 5, 5), 50'000, 50'000, false, false, rotNone, aaNone, false),
               std::invalid_argument);
}

// ---------------------------------------------------------------------------------------
// Sizes.

TEST(ExtractSplit, NothingForAnEmptyOrNegativeSize) {
  const TRaster scan = CoordinateScan(50, 50);
  struct Case {
    int w, h;
    bool previewOnly;
  };
  for (const Case c : {Case{0, 10, false}, Case{10, 0, false}, Case{0, 0, false}, Case{-5, 10, false},
                       Case{10, -5, false}, Case{0, 10, true}, Case{10, 0, true},
                       // A preview 250 high would be Round(0.25) = 0 wide.
                       Case{1, 1000, true}}) {
    EXPECT_FALSE(ExtractSplit(scan, Rect(5, 5, 20, 20), c.w, c.h, false, false, rotNone, aaResample, c.previewOnly))
        << c.w << "x" << c.h << (c.previewOnly ? " preview" : "");
  }
}

TEST(ExtractSplit, PreviewOnlySamplesStraightAtPreviewSize) {
  // 2000 x 1000 previews at 500 x 250: every fourth scan pixel, the true size kept.
  const TRaster scan = CoordinateScan(2000, 1000);
  const auto bitmap = ExtractSplit(scan, Rect(0, 0, 2000, 1000), 2000, 1000, false, false, rotNone, aaNone, true);
  ASSERT_TRUE(bitmap.has_value());
  ASSERT_EQ(bitmap->raster.Width(), 500);
  ASSERT_EQ(bitmap->raster.Height(), 250);
  EXPECT_EQ(bitmap->OutWidth, 2000);
  EXPECT_EQ(bitmap->OutHeight, 1000);
  for (int s = 0; s < 250; ++s)
    for (int q = 0; q < 500; ++q)
      ASSERT_EQ(At(bitmap->raster, q, s), At(scan, 4 * q, 4 * s)) << q << "," << s;
}

TEST(ExtractSplit, PreviewOnlySizesFollowTheTurn) {
  const TRaster scan = CoordinateScan(20, 20);
  struct Case {
    int w, h;
    TRotations rotate;
    int width, height;
  };
  for (const Case c : {Case{2000, 1000, rotNone, 500, 250}, Case{3000, 1000, rotNone, 700, 233},
                       Case{2000, 1000, rotRight, 250, 500}, Case{3000, 1000, rotLeft, 233, 700},
                       Case{2000, 1000, rot180, 500, 250}}) {
    const auto bitmap = ExtractSplit(scan, Rect(0, 0, 20, 10), c.w, c.h, false, false, c.rotate, aaNone, true);
    ASSERT_TRUE(bitmap.has_value());
    EXPECT_EQ(bitmap->raster.Width(), c.width) << c.w << "x" << c.h << " turn " << int(c.rotate);
    EXPECT_EQ(bitmap->raster.Height(), c.height) << c.w << "x" << c.h << " turn " << int(c.rotate);
    EXPECT_EQ(bitmap->OutWidth, c.w);
    EXPECT_EQ(bitmap->OutHeight, c.h);
  }
}

TEST(PreviewSize, TwoHundredFiftyHighOrSevenHundredWideRoundedTiesToEven) {
  struct Case {
    int w, h, pw, ph;
  };
  for (const Case c : {
           Case{2000, 1000, 500, 250}, Case{1000, 1000, 250, 250}, Case{3000, 1000, 700, 233},
           Case{2800, 1000, 700, 250}, // exactly 700: not capped
           Case{2803, 1000, 700, 250}, // 700.75 rounds to 701, capped: 700 / 701 * 250 = 249.64
           Case{1, 4, 62, 250},        // 62.5
           Case{3, 4, 188, 250},       // 187.5
           Case{8, 1, 700, 88},        // 2000 wide uncapped: 87.5
           Case{56, 5, 700, 62},       // 2800 wide uncapped: 62.5
           Case{16, 1, 700, 44},       // 4000 wide uncapped: 43.75
           Case{1, 1000, 0, 250},      // 0.25: no width
           Case{0, 100, 0, 0}, Case{100, 0, 0, 0}, Case{-4, 10, 0, 0}, Case{10, -4, 0, 0},
           Case{2'000'000'000, 1, 700, 0}, // no overflow in the uncapped width
       }) {
    const auto [pw, ph] = PreviewSize(c.w, c.h);
    EXPECT_EQ(pw, c.pw) << c.w << "x" << c.h;
    EXPECT_EQ(ph, c.ph) << c.w << "x" << c.h;
  }
}

// ---------------------------------------------------------------------------------------
// The sampling modes.

TEST(ExtractSplit, BilinearIsTheRoundedMeanOfTheBlockTiesToEven) {
  // One output pixel over a 2 x 2 scan: blue 10+20+30+41 = 101 / 4 = 25.25, green
  // 102 / 4 = 25.5 to 26, red 106 / 4 = 26.5 to 26; and 10+20+30+40 gives 25.
  TRaster scan(2, 2);
  Put(scan, 0, 0, {10, 10, 10});
  Put(scan, 1, 0, {20, 20, 20});
  Put(scan, 0, 1, {30, 30, 30});
  Put(scan, 1, 1, {41, 42, 46});
  auto bitmap = ExtractSplit(scan, Rect(0, 0, 2, 2), 1, 1, false, false, rotNone, aaBilinear, false);
  ASSERT_TRUE(bitmap.has_value());
  EXPECT_EQ(At(bitmap->raster, 0, 0), (Pixel{25, 26, 26}));
  Put(scan, 1, 1, {40, 40, 40});
  bitmap = ExtractSplit(scan, Rect(0, 0, 2, 2), 1, 1, false, false, rotNone, aaBilinear, false);
  ASSERT_TRUE(bitmap.has_value());
  EXPECT_EQ(At(bitmap->raster, 0, 0), (Pixel{25, 25, 25}));
}

// A scan whose blue is 10 times the column and whose green is 255, the same on every
// row, so that a sample shows the horizontal weights alone.
TRaster ColumnRamp() {
  TRaster scan(26, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 26; ++x)
      Put(scan, x, y, {10 * x, 255, 0});
  return scan;
}

TEST(ExtractSplit, ResampleWeighsTheTwoColumnsAroundHalfAPixelOn) {
  // Corners with the top edge from column 10 to 10 + span over w outputs put output
  // column q at fx = 10 + q * span / w; the bottom edge runs to 20 so that the box is
  // wide enough for every sample to find its right-hand neighbour.
  struct Case {
    int span, w;
    std::vector<int> blue; // per output column
  };
  for (const Case& c : {
           // fx 10.0: columns 10 and 11 half each; 10.4: 0.1 and 0.9; 10.8 -> 11.3:
           // columns 11 and 12 by 0.7 and 0.3; 11.2 -> 11.7: 0.3 and 0.7.
           Case{2, 5, {105, 109, 113, 117, 121}},
           // fx 10.5 is the position 11.0, column 11 alone; likewise 11.5 is column 12.
           Case{2, 4, {105, 110, 115, 120}},
       }) {
    const TRaster scan = ColumnRamp();
    const TSplitCorners corners{{{10, 0}, {10 + c.span, 0}, {10, 2}, {20, 2}}};
    const auto bitmap = ExtractSplit(scan, corners, c.w, 1, false, false, rotNone, aaResample, false);
    ASSERT_TRUE(bitmap.has_value());
    for (int q = 0; q < c.w; ++q)
      EXPECT_EQ(At(bitmap->raster, q, 0), (Pixel{c.blue[static_cast<std::size_t>(q)], 255, 0}))
          << "span " << c.span << "/" << c.w << " column " << q;
  }
}

TEST(ExtractSplit, ResampleBeforeTheBoxReadsItsFirstRowUnweighted) {
  // The column step of y comes from the bottom edge, which climbs 8 rows over the
  // width: output (9, 0) samples at fy = -7.2, above the box. It reads row 0 alone; the
  // weights 1.7 and -0.7 of a fraction taken below zero would make 0 - 140 of it.
  TRaster scan = test::SolidRaster(12, 12, 200, 200, 200);
  for (int x = 0; x < 12; ++x)
    Put(scan, x, 0, {0, 0, 0});
  const TSplitCorners corners{{{0, 0}, {10, 0}, {0, 10}, {10, 2}}};
  const auto bitmap = ExtractSplit(scan, corners, 10, 10, false, false, rotNone, aaResample, false);
  ASSERT_TRUE(bitmap.has_value());
  EXPECT_EQ(At(bitmap->raster, 9, 0), (Pixel{0, 0, 0}));
}

TEST(ExtractSplit, TooSmallABoxForABlockFallsBackToTheNearestPixel) {
  // A box one column wide (all corners on x = 5): the 2 x 2 modes sample like aaNone.
  const TRaster scan = NoiseScan(20, 20, 7);
  const TSplitCorners line{{{5, 2}, {5, 2}, {5, 12}, {5, 12}}};
  const auto nearest = ExtractSplit(scan, line, 3, 10, false, false, rotNone, aaNone, false);
  ASSERT_TRUE(nearest.has_value());
  for (int s = 0; s < 10; ++s)
    for (int q = 0; q < 3; ++q)
      ASSERT_EQ(At(nearest->raster, q, s), At(scan, 5, 2 + s)) << q << "," << s;
  for (TFQAntiAlias mode : {aaBilinear, aaResample}) {
    const auto bitmap = ExtractSplit(scan, line, 3, 10, false, false, rotNone, mode, false);
    ASSERT_TRUE(bitmap.has_value());
    EXPECT_TRUE(SamePixels(bitmap->raster, nearest->raster)) << "mode " << int(mode);
  }
}

// ---------------------------------------------------------------------------------------
// Against the extraction written out pixel by pixel, the slow and literal way: the whole
// box copied, and every position computed from q and s afresh.

TRaster LiteralExtract(const TRaster& scan, const TSplitCorners& corners, int w, int h, bool fliphorz,
                       bool flipvert, TRotations rotate, TFQAntiAlias mode, bool previewOnly) {
  bool transpose = false;
  if (rotate == rot180) {
    fliphorz = !fliphorz;
    flipvert = !flipvert;
  } else if (rotate == rotRight) {
    transpose = true;
    flipvert = !flipvert;
  } else if (rotate == rotLeft) {
    transpose = true;
    fliphorz = !fliphorz;
  }
  std::int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  for (const auto& c : corners) {
    left = std::min<std::int64_t>(left, c[0]);
    right = std::max<std::int64_t>(right, c[0]);
    top = std::min<std::int64_t>(top, c[1]);
    bottom = std::max<std::int64_t>(bottom, c[1]);
  }
  const std::int64_t bw = std::max<std::int64_t>(1, right - left);
  const std::int64_t bh = std::max<std::int64_t>(1, bottom - top);
  std::vector<Pixel> box(static_cast<std::size_t>(bw * bh), kWhite);
  for (std::int64_t r = 0; r < bh; ++r)
    for (std::int64_t c = 0; c < bw; ++c)
      if (top + r >= 0 && top + r < scan.Height() && left + c >= 0 && left + c < scan.Width())
        box[static_cast<std::size_t>(r * bw + c)] = At(scan, static_cast<int>(left + c), static_cast<int>(top + r));
  auto P = [&](std::int64_t r, std::int64_t c) { return box[static_cast<std::size_t>(r * bw + c)]; };
  const std::int64_t x0 = corners[0][0] - left, x1 = corners[1][0] - left, x2 = corners[2][0] - left;
  const std::int64_t y0 = corners[0][1] - top, y2 = corners[2][1] - top, y3 = corners[3][1] - top;
  if (previewOnly)
    std::tie(w, h) = PreviewSize(w, h);
  const double dxc = static_cast<double>(x1 - x0) / w;
  const double dxr = static_cast<double>(x2 - x0) / h;
  const double dyc = static_cast<double>(y3 - y2) / w;
  const double dyr = static_cast<double>(y2 - y0) / h;
  if (transpose)
    std::swap(w, h);
  if (mode != aaNone && (bw < 2 || bh < 2))
    mode = aaNone;
  TRaster out(w, h);
  for (int s = 0; s < h; ++s)
    for (int q = 0; q < w; ++q) {
      double fx, fy;
      if (!transpose) {
        fx = q * dxc + s * dxr + static_cast<double>(x0);
        fy = s * dyr + q * dyc + static_cast<double>(y0);
      } else {
        fx = q * dxr + s * dxc + static_cast<double>(x0);
        fy = q * dyr + s * dyc + static_cast<double>(y0);
      }
      Pixel value{};
      if (mode == aaNone) {
        const auto c = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::nearbyint(fx)), 0, bw - 1);
        const auto r = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::nearbyint(fy)), 0, bh - 1);
        value = P(r, c);
      } else if (mode == aaBilinear) {
        const auto c = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::nearbyint(fx)), 0, bw - 2);
        const auto r = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::nearbyint(fy)), 0, bh - 2);
        for (int k = 0; k < 3; ++k)
          value[k] = std::min(255, static_cast<int>(std::nearbyint(
                                       0.25 * (P(r, c)[k] + P(r, c + 1)[k] + P(r + 1, c)[k] + P(r + 1, c + 1)[k]))));
      } else {
        // Interpolation at (fx + 0.5, fy + 0.5): the block at the whole part of it with
        // a = 1 - Frac(fx + 0.5); outside the box the edge pixel alone.
        auto axis = [](double f, std::int64_t size, std::int64_t& index, double& weight) {
          const double u = f + 0.5;
          const auto whole = static_cast<std::int64_t>(std::floor(u));
          if (whole < 0) {
            index = 0;
            weight = 1;
          } else if (whole > size - 2) {
            index = size - 2;
            weight = 0;
          } else {
            index = whole;
            weight = 1 - (u - std::trunc(u));
          }
        };
        std::int64_t c = 0, r = 0;
        double a = 0, b = 0;
        axis(fx, bw, c, a);
        axis(fy, bh, r, b);
        for (int k = 0; k < 3; ++k)
          value[k] = std::min(255, static_cast<int>(std::nearbyint(
                                       P(r, c)[k] * a * b + P(r, c + 1)[k] * (1 - a) * b +
                                       P(r + 1, c)[k] * a * (1 - b) + P(r + 1, c + 1)[k] * (1 - a) * (1 - b))));
      }
      Put(out, flipvert ? w - 1 - q : q, fliphorz ? h - 1 - s : s, value);
    }
  return out;
}

// The largest difference of one channel between two pictures of the same size; 256 when
// the sizes differ.
int LargestDifference(const TRaster& a, const TRaster& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height())
    return 256;
  int largest = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < 3 * a.Width(); ++x)
      largest = std::max(largest, std::abs(a.Row(y)[x] - b.Row(y)[x]));
  return largest;
}

TEST(ExtractSplit, MatchesTheLiteralExtractionOnRandomSplits) {
  const TRaster scan = NoiseScan(61, 43, 1);
  std::mt19937 random(2024);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  int compared = 0;
  for (int trial = 0; trial < 120; ++trial) {
    TSplitCorners corners{};
    int w = 0, h = 0;
    if (trial % 6 == 5) {
      // Any four points, the rectangle's shape lost.
      corners = test::RandomFourPoints(random, -30, 90, -30, 70);
      w = static_cast<int>(uniform(1, 50));
      h = static_cast<int>(uniform(1, 50));
    } else {
      // A skewed rectangle as the caller builds it; many reach over the scan's edges.
      const test::TRandomRectangle rectangle = test::RandomSkewedRectangle(random, {-10, 70, -10, 55, 1, 55, 35});
      corners = rectangle.corners;
      w = static_cast<int>(std::nearbyint(rectangle.width));
      h = static_cast<int>(std::nearbyint(rectangle.height));
      if (w == 0 || h == 0)
        continue;
    }
    const bool previewOnly = trial % 20 == 3;
    for (TFQAntiAlias mode : {aaNone, aaBilinear, aaResample})
      for (TRotations rotate : {rotNone, rotRight, rotLeft, rot180})
        for (int mirrors = 0; mirrors < 4; ++mirrors) {
          const bool fliphorz = (mirrors & 1) != 0, flipvert = (mirrors & 2) != 0;
          const auto bitmap = ExtractSplit(scan, corners, w, h, fliphorz, flipvert, rotate, mode, previewOnly);
          ASSERT_TRUE(bitmap.has_value());
          const TRaster expected = LiteralExtract(scan, corners, w, h, fliphorz, flipvert, rotate, mode, previewOnly);
          // aaResample weighs in fixed point: within one level of the doubles.
          ASSERT_TRUE(mode == aaResample ? LargestDifference(bitmap->raster, expected) <= 1
                                         : SamePixels(bitmap->raster, expected))
              << "trial " << trial << " mode " << int(mode) << " turn " << int(rotate) << " mirrors " << mirrors
              << " size " << w << "x" << h << " corners (" << corners[0][0] << "," << corners[0][1] << ") ("
              << corners[1][0] << "," << corners[1][1] << ") (" << corners[2][0] << "," << corners[2][1] << ") ("
              << corners[3][0] << "," << corners[3][1] << ")";
          ++compared;
        }
  }
  EXPECT_GT(compared, 4000);
}

TEST(ExtractSplit, TwoThreadsOnOneScanGetWhatOneGets) {
  const TRaster scan = NoiseScan(400, 300, 3);
  const TSplitCorners corners{{{52, 30}, {340, 40}, {42, 270}, {330, 280}}};
  const auto alone = ExtractSplit(scan, corners, 288, 240, false, true, rotRight, aaResample, false);
  ASSERT_TRUE(alone.has_value());
  std::vector<std::optional<TFQBitmap>> results(2);
  {
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < 5; ++i)
          results[t] = ExtractSplit(scan, corners, 288, 240, false, true, rotRight, aaResample, false);
      });
    for (auto& thread : threads)
      thread.join();
  }
  for (const auto& result : results) {
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(SamePixels(result->raster, alone->raster));
  }
}

// ---------------------------------------------------------------------------------------
// The preview picture.

TEST(PreviewImage, HalvingTakesTheRoundedMeanOfEachBlock) {
  // 1000 x 500 previews at 500 x 250: each preview pixel is the mean of a 2 x 2 block.
  // Blue: 0, 2, 4, 7 plus 8 per block column k: 3.25 + 8k. Green: 101, 100, 102, 100:
  // 100.75. Red: 10, 11 or 11, 12 by turns: 10.5 and 11.5, ties to even.
  TRaster source(1000, 500);
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 1000; ++x) {
      const int k = (x / 2) % 16;
      Put(source, x, y,
          {(x % 2) * 2 + (y % 2) * 4 + (x % 2 == 1 && y % 2 == 1 ? 1 : 0) + 8 * k,
           x % 2 == 0 ? 101 + (y % 2) : 100, 10 + (x % 2) + ((x / 2) % 2)});
    }
  const TRaster preview = PreviewImage(source);
  ASSERT_EQ(preview.Width(), 500);
  ASSERT_EQ(preview.Height(), 250);
  for (int y = 0; y < 250; ++y)
    for (int x = 0; x < 500; ++x) {
      const int k = x % 16;
      ASSERT_EQ(At(preview, x, y), (Pixel{3 + 8 * k, 101, x % 2 == 0 ? 10 : 12})) << x << "," << y;
    }
}

TEST(PreviewImage, ThreeToTwoSharesTheMiddlePixelByHalves) {
  // 1050 x 375 previews at 700 x 250. Across: 0, 90, 180 become (0 + 45) / 1.5 = 30 and
  // (45 + 180) / 1.5 = 150. Down: 30, 60, 240 become 40 and 180. Red stays 77.
  TRaster source(1050, 375);
  const int across[3] = {0, 90, 180};
  const int down[3] = {30, 60, 240};
  for (int y = 0; y < 375; ++y)
    for (int x = 0; x < 1050; ++x)
      Put(source, x, y, {across[x % 3], down[y % 3], 77});
  const TRaster preview = PreviewImage(source);
  ASSERT_EQ(preview.Width(), 700);
  ASSERT_EQ(preview.Height(), 250);
  for (int y = 0; y < 250; ++y)
    for (int x = 0; x < 700; ++x)
      ASSERT_EQ(At(preview, x, y), (Pixel{x % 2 == 0 ? 30 : 150, y % 2 == 0 ? 40 : 180, 77})) << x << "," << y;
}

TEST(PreviewImage, AUniformPictureStaysUniformAtAnyScale) {
  struct Case {
    int w, h, pw, ph;
  };
  for (const Case c : {Case{1234, 567, 544, 250}, Case{5000, 300, 700, 42}, Case{13, 7, 464, 250},
                       Case{250, 250, 250, 250}, Case{1, 1, 250, 250}, Case{3, 1000, 1, 250}}) {
    const TRaster source = test::SolidRaster(c.w, c.h, 17, 128, 255);
    const TRaster preview = PreviewImage(source);
    ASSERT_EQ(preview.Width(), c.pw) << c.w << "x" << c.h;
    ASSERT_EQ(preview.Height(), c.ph) << c.w << "x" << c.h;
    EXPECT_TRUE(SamePixels(preview, test::SolidRaster(c.pw, c.ph, 17, 128, 255))) << c.w << "x" << c.h;
  }
}

TEST(PreviewImage, EnlargingRepeatsPixelsAndBlendsWhereTheyMeet) {
  // 4 x 2 grows to 500 x 250: each source pixel covers 125 x 125 preview pixels
  // exactly, so no preview pixel straddles two.
  TRaster source(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      Put(source, x, y, {40 * x, 100 * y, 7});
  const TRaster preview = PreviewImage(source);
  ASSERT_EQ(preview.Width(), 500);
  ASSERT_EQ(preview.Height(), 250);
  for (int y = 0; y < 250; ++y)
    for (int x = 0; x < 500; ++x)
      ASSERT_EQ(At(preview, x, y), (Pixel{40 * (x / 125), 100 * (y / 125), 7})) << x << "," << y;

  // 2 x 3 grows to 167 x 250 (166.67), and the two source columns meet inside preview
  // column 83.
  TRaster narrow(2, 3);
  for (int y = 0; y < 3; ++y) {
    Put(narrow, 0, y, {0, 0, 0});
    Put(narrow, 1, y, {250, 250, 250});
  }
  const TRaster tall = PreviewImage(narrow);
  ASSERT_EQ(tall.Width(), 167);
  ASSERT_EQ(tall.Height(), 250);
  // Preview column 83 spans source [166/167, 168/167): half in each column.
  EXPECT_EQ(At(tall, 83, 0), (Pixel{125, 125, 125}));
  EXPECT_EQ(At(tall, 82, 0), (Pixel{0, 0, 0}));
  EXPECT_EQ(At(tall, 84, 0), (Pixel{250, 250, 250}));
}

TEST(PreviewImage, AnEmptyPictureHasAnEmptyPreview) {
  EXPECT_TRUE(PreviewImage(TRaster()).IsEmpty());
}

} // namespace
} // namespace fq
