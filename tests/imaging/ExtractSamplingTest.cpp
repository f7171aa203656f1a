// The fixed-point sampling against the extraction written in doubles, on every path the
// processor can run; and what it reads of the scan.
#include "imaging/ExtractSplit.h"

#include "imaging/ExtractReference.h"
#include "support/RandomCorners.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fq {
namespace {

std::vector<TSamplingPath> Paths() {
  std::vector<TSamplingPath> paths;
  for (TSamplingPath path : {TSamplingPath::Scalar, TSamplingPath::Sse2, TSamplingPath::Avx2})
    if (SamplingPathAvailable(path))
      paths.push_back(path);
  return paths;
}

const char* PathName(TSamplingPath path) {
  switch (path) {
  case TSamplingPath::Scalar:
    return "scalar";
  case TSamplingPath::Sse2:
    return "SSE2";
  case TSamplingPath::Avx2:
    return "AVX2";
  default:
    return "best";
  }
}

TRaster NoiseScan(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  TRaster scan(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 3 * width; ++x)
      scan.Row(y)[x] = static_cast<std::uint8_t>(random() & 255);
  return scan;
}

// Soft gradients with a few hard edges, more like a photo than noise is.
TRaster PhotoLikeScan(int width, int height) {
  TRaster scan(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = scan.Row(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(128 + 120 * std::sin(x * 0.07 + y * 0.03));
      p[1] = static_cast<std::uint8_t>((x * 3 + y) / 3 % 256);
      p[2] = ((x / 17 + y / 13) % 2) != 0 ? 230 : 20;
    }
  return scan;
}

// Counts of the channels of two pictures of one size.
struct TDifference {
  std::int64_t channels = 0, differing = 0;
  int largest = 0;
};

TDifference Compare(const TRaster& a, const TRaster& b) {
  TDifference d;
  if (a.Width() != b.Width() || a.Height() != b.Height()) {
    d.largest = 256;
    return d;
  }
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < 3 * a.Width(); ++x) {
      const int diff = std::abs(a.Row(y)[x] - b.Row(y)[x]);
      d.largest = std::max(d.largest, diff);
      d.differing += diff != 0;
      ++d.channels;
    }
  return d;
}

std::string Describe(const TSplitCorners& corners, int w, int h, TFQAntiAlias mode, TRotations rotate, bool fliphorz,
                     bool flipvert, bool previewOnly, TSamplingPath path) {
  std::ostringstream text;
  text << "corners";
  for (const auto& c : corners)
    text << " (" << c[0] << "," << c[1] << ")";
  text << " size " << w << "x" << h << " mode " << int(mode) << " turn " << int(rotate) << " fliphorz " << fliphorz
       << " flipvert " << flipvert << " preview " << previewOnly << " path " << PathName(path);
  return text.str();
}

// Every turn, mirror and path of one split in one mode, held to the reference: equal for
// aaNone and aaBilinear (and for aaResample when exact), within 1 for aaResample
// otherwise. Adds the resample differences to `tally`.
void ExpectLikeReference(const TRaster& scan, const TRasterView& view, const TSplitCorners& corners, int w, int h,
                         TFQAntiAlias mode, bool previewOnly, bool exact, TDifference& tally) {
  for (TRotations rotate : {rotNone, rotRight, rotLeft, rot180})
    for (int mirrors = 0; mirrors < 4; ++mirrors) {
      const bool fliphorz = (mirrors & 1) != 0, flipvert = (mirrors & 2) != 0;
      const auto expected =
          test::ReferenceExtractSplit(scan, corners, w, h, fliphorz, flipvert, rotate, mode, previewOnly);
      for (TSamplingPath path : Paths()) {
        const auto bitmap = ExtractSplit(view, corners, w, h, fliphorz, flipvert, rotate, mode, previewOnly, path);
        ASSERT_EQ(bitmap.has_value(), expected.has_value());
        if (!bitmap)
          continue;
        const TDifference d = Compare(bitmap->raster, expected->raster);
        if (mode == aaResample && !exact) {
          ASSERT_LE(d.largest, 1) << Describe(corners, w, h, mode, rotate, fliphorz, flipvert, previewOnly, path);
          if (path == Paths().front()) {
            tally.channels += d.channels;
            tally.differing += d.differing;
          }
        } else {
          ASSERT_EQ(d.differing, 0) << Describe(corners, w, h, mode, rotate, fliphorz, flipvert, previewOnly, path);
        }
      }
    }
}

// Every path gives the very same pixels.
void ExpectPathsAgree(const TRaster& scan, const TSplitCorners& corners, int w, int h, TFQAntiAlias mode,
                      TRotations rotate, bool fliphorz, bool flipvert) {
  const auto first =
      ExtractSplit(ViewOf(scan), corners, w, h, fliphorz, flipvert, rotate, mode, false, TSamplingPath::Scalar);
  ASSERT_TRUE(first.has_value());
  for (TSamplingPath path : Paths()) {
    const auto other = ExtractSplit(ViewOf(scan), corners, w, h, fliphorz, flipvert, rotate, mode, false, path);
    ASSERT_TRUE(other.has_value());
    EXPECT_TRUE(SamePixels(other->raster, first->raster))
        << Describe(corners, w, h, mode, rotate, fliphorz, flipvert, false, path);
  }
}

TEST(ExtractSampling, ScalarAndSse2AreAlwaysThereAndBestAlways) {
  EXPECT_TRUE(SamplingPathAvailable(TSamplingPath::Best));
  EXPECT_TRUE(SamplingPathAvailable(TSamplingPath::Scalar));
#if defined(__x86_64__)
  EXPECT_TRUE(SamplingPathAvailable(TSamplingPath::Sse2));
  EXPECT_EQ(SamplingPathAvailable(TSamplingPath::Avx2), __builtin_cpu_supports("avx2") != 0);
#else
  EXPECT_FALSE(SamplingPathAvailable(TSamplingPath::Sse2));
  EXPECT_FALSE(SamplingPathAvailable(TSamplingPath::Avx2));
#endif
  std::printf("sampling paths here:");
  for (TSamplingPath path : Paths())
    std::printf(" %s", PathName(path));
  std::printf("\n");
}

TEST(ExtractSampling, MatchesTheWrittenFormulaOnRandomSplits) {
  std::mt19937 random(17);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  const TRaster noise = NoiseScan(150, 110, 5);
  const TRaster photo = PhotoLikeScan(150, 110);
  TDifference noiseTally, photoTally;
  for (int trial = 0; trial < 100; ++trial) {
    TSplitCorners corners{};
    int w = 0, h = 0;
    if (trial % 8 == 7) {
      // Any four points, the rectangle's shape lost.
      corners = test::RandomFourPoints(random, -40, 190, -40, 150);
      w = static_cast<int>(uniform(1, 70));
      h = static_cast<int>(uniform(1, 70));
    } else {
      // A skewed rectangle as the caller builds it, anywhere on or beside the scan,
      // sampled larger or smaller than it is.
      const test::TRandomRectangle rectangle = test::RandomSkewedRectangle(random, {-20, 170, -20, 130, 2, 80, 40});
      corners = rectangle.corners;
      const double scale = trial % 3 == 0 ? 1.0 : uniform(0.4, 1.8);
      w = std::max(1, static_cast<int>(std::nearbyint(rectangle.width * scale)));
      h = std::max(1, static_cast<int>(std::nearbyint(rectangle.height * scale)));
    }
    const bool previewOnly = trial % 10 == 4;
    for (TFQAntiAlias mode : {aaNone, aaBilinear, aaResample}) {
      ExpectLikeReference(noise, ViewOf(noise), corners, w, h, mode, previewOnly, false, noiseTally);
      ExpectLikeReference(photo, ViewOf(photo), corners, w, h, mode, previewOnly, false, photoTally);
      if (HasFatalFailure())
        return;
    }
  }
  ASSERT_GT(noiseTally.channels, 5'000'000);
  std::printf("aaResample channels differing from the doubles by 1: noise %.4f%% of %lld, photo-like %.4f%% of %lld\n",
              100.0 * static_cast<double>(noiseTally.differing) / static_cast<double>(noiseTally.channels),
              static_cast<long long>(noiseTally.channels),
              100.0 * static_cast<double>(photoTally.differing) / static_cast<double>(photoTally.channels),
              static_cast<long long>(photoTally.channels));
  // Differences only near a rounding tie: under one channel in a hundred.
  EXPECT_LT(noiseTally.differing * 100, noiseTally.channels);
  EXPECT_LT(photoTally.differing * 100, photoTally.channels);
}

TEST(ExtractSampling, PositionsOnWholeAndHalfPixelsGiveTheWrittenValuesExactly) {
  // Unturned splits whose steps are whole pixels, a 1:1 copy, or halves and quarters of a
  // pixel: every position, and so every aaResample weight, is exact.
  const TRaster scan = NoiseScan(90, 70, 9);
  struct Case {
    int x, y, boxWidth, boxHeight, w, h;
  };
  TDifference unused;
  for (const Case& c : {Case{10, 7, 40, 30, 40, 30},     // 1:1
                        Case{0, 0, 90, 70, 90, 70},      // the whole scan
                        Case{3, 5, 60, 40, 30, 20},      // two pixels a step
                        Case{11, 2, 75, 60, 25, 20},     // three
                        Case{20, 10, 30, 25, 60, 50},    // half a pixel
                        Case{5, 30, 20, 16, 80, 64},     // a quarter
                        Case{-15, -9, 40, 30, 40, 30},   // 1:1 off the top left
                        Case{70, 55, 40, 30, 80, 60},    // halves off the bottom right
                        Case{60, -5, 30, 30, 15, 15}}) { // whole steps off the top right
    const TSplitCorners corners{
        {{c.x, c.y}, {c.x + c.boxWidth, c.y}, {c.x, c.y + c.boxHeight}, {c.x + c.boxWidth, c.y + c.boxHeight}}};
    for (TFQAntiAlias mode : {aaNone, aaBilinear, aaResample}) {
      ExpectLikeReference(scan, ViewOf(scan), corners, c.w, c.h, mode, false, true, unused);
      if (HasFatalFailure())
        return;
    }
  }
}

TEST(ExtractSampling, PixelsChosenAtAndBesideTiesAreTheWrittenOnes) {
  // Steps that put positions exactly on halves (1.5, 0.5, 2.5), and steps with no exact
  // binary form (0.1, 0.3, 1/3) whose double products land a hair off a half, where the
  // fixed point alone would round the other way.
  const TRaster scan = NoiseScan(70, 60, 11);
  struct Case {
    TSplitCorners corners;
    int w, h;
  };
  TDifference unused;
  for (const Case& c : {
           Case{{{{7, 5}, {52, 5}, {7, 35}, {52, 35}}}, 30, 20},     // 1.5
           Case{{{{3, 4}, {43, 4}, {3, 54}, {43, 54}}}, 16, 20},     // 2.5
           Case{{{{10, 10}, {14, 10}, {10, 13}, {14, 13}}}, 40, 30}, // 0.1
           Case{{{{2, 2}, {11, 2}, {2, 11}, {11, 11}}}, 30, 30},     // 0.3
           Case{{{{6, 1}, {16, 1}, {6, 51}, {16, 51}}}, 30, 150},    // 1/3
           Case{{{{10, 10}, {40, 13}, {7, 40}, {37, 43}}}, 60, 60},  // skewed, halves and 0.05
           Case{{{{30, 3}, {60, 33}, {0, 33}, {30, 63}}}, 60, 60},   // 45 degrees, off the scan
       }) {
    for (TFQAntiAlias mode : {aaNone, aaBilinear}) {
      ExpectLikeReference(scan, ViewOf(scan), c.corners, c.w, c.h, mode, false, true, unused);
      if (HasFatalFailure())
        return;
    }
  }
}

TEST(ExtractSampling, EveryPathGivesTheSamePixelsOnAPhotoSizedSplit) {
  // Rows wider than a segment of the loops, skewed: positions stepped a long way.
  const TRaster scan = PhotoLikeScan(5200, 160);
  const TSplitCorners corners{{{20, 30}, {5120, 60}, {19, 130}, {5119, 160}}};
  for (TFQAntiAlias mode : {aaNone, aaBilinear, aaResample})
    for (TRotations rotate : {rotNone, rotRight})
      for (bool flipvert : {false, true}) {
        ExpectPathsAgree(scan, corners, 5100, 100, mode, rotate, false, flipvert);
        if (HasFatalFailure())
          return;
      }
  // And against the doubles.
  TDifference tally;
  for (TFQAntiAlias mode : {aaNone, aaBilinear, aaResample}) {
    const auto expected = test::ReferenceExtractSplit(scan, corners, 5100, 100, false, true, rotNone, mode, false);
    const auto bitmap = ExtractSplit(scan, corners, 5100, 100, false, true, rotNone, mode, false);
    ASSERT_TRUE(bitmap && expected);
    const TDifference d = Compare(bitmap->raster, expected->raster);
    EXPECT_LE(d.largest, mode == aaResample ? 1 : 0) << "mode " << int(mode);
  }
}

TEST(ExtractSampling, PositionsFarBeyondTheScanAreSampledAsWritten) {
  // Positions of hundreds of millions of pixels: on both sides of the reach that the
  // fixed point steps (2^29); a box one pixel wide and two million high; and a
  // shape whose mapping reaches a box's height above its own box (the column step of y
  // comes from the bottom edge, which climbs the whole box).
  const TRaster scan = NoiseScan(30, 20, 15);
  struct Case {
    TSplitCorners corners;
    int w, h;
  };
  const int big = 1'000'000'000, near = 130'000'000;
  TDifference unused;
  for (const Case& c : {
           Case{{{{-big, -big}, {big, -big}, {-big, big}, {big, big}}}, 9, 7},
           Case{{{{-near, -near}, {near, -near}, {-near, near}, {near, near}}}, 9, 7},
           Case{{{{-near + 3, -near}, {near, -near + 5}, {-near, near - 2}, {near - 7, near}}}, 40, 30},
           Case{{{{5, 5}, {6, 5}, {5, 30}, {6, 2'000'000}}}, 1, 600},
           Case{{{{5, 5}, {6, 5}, {5, 2'000'000}, {6, 5}}}, 600, 1},
       }) {
    for (TFQAntiAlias mode : {aaNone, aaBilinear, aaResample}) {
      ExpectLikeReference(scan, ViewOf(scan), c.corners, c.w, c.h, mode, false, false, unused);
      if (HasFatalFailure())
        return;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Reading outside the scan. The scan's bytes are placed against a page that may not be
// read, before its first byte or after its last: a read beyond them ends the test
// program.

class TGuardedPixels {
public:
  // width x height pixels, rows width * 3 bytes apart without padding, a copy of
  // `pixels`; atEnd puts the last byte against the guard page, else the first.
  TGuardedPixels(const TRaster& pixels, bool atEnd) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    FRowBytes = static_cast<std::size_t>(pixels.Width()) * 3;
    const std::size_t bytes = FRowBytes * static_cast<std::size_t>(pixels.Height());
    const std::size_t dataPages = (bytes + page - 1) / page;
    FMappedBytes = (dataPages + 2) * page;
    void* base = mmap(nullptr, FMappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
      throw std::bad_alloc();
    FBase = static_cast<std::uint8_t*>(base);
    if (mprotect(FBase, page, PROT_NONE) != 0 || mprotect(FBase + (dataPages + 1) * page, page, PROT_NONE) != 0)
      throw std::runtime_error("no guard pages");
    FData = atEnd ? FBase + (dataPages + 1) * page - bytes : FBase + page;
    for (int y = 0; y < pixels.Height(); ++y)
      std::memcpy(FData + static_cast<std::size_t>(y) * FRowBytes, pixels.Row(y), FRowBytes);
    FWidth = pixels.Width();
    FHeight = pixels.Height();
  }
  TGuardedPixels(const TGuardedPixels&) = delete;
  TGuardedPixels& operator=(const TGuardedPixels&) = delete;
  ~TGuardedPixels() { munmap(FBase, FMappedBytes); }

  [[nodiscard]] TRasterView View() const { return {FData, FWidth, FHeight, FRowBytes}; }

private:
  std::uint8_t* FBase = nullptr;
  std::uint8_t* FData = nullptr;
  std::size_t FMappedBytes = 0, FRowBytes = 0;
  int FWidth = 0, FHeight = 0;
};

TEST(ExtractSampling, ReadsNothingBeyondTheScanAtItsCorners) {
  // Width 37: rows of 111 bytes, so no row ends on a four-byte boundary either.
  const int width = 37, height = 23;
  const TRaster scan = NoiseScan(width, height, 13);
  std::vector<TSplitCorners> splits;
  for (const int cornerX : {0, width})
    for (const int cornerY : {0, height}) {
      const int sx = cornerX == 0 ? 1 : -1, sy = cornerY == 0 ? 1 : -1;
      auto at = [&](int inX, int inY) { return std::array<std::int32_t, 2>{cornerX + sx * inX, cornerY + sy * inY}; };
      // Boxes flush with the two edges (read in place), one reaching 6 beyond them
      // (copied), a one-pixel line along each edge, and a skewed split across the corner.
      splits.push_back({{at(0, 0), at(12, 0), at(0, 9), at(12, 9)}});
      // Upright and copied 1:1 (at 9 x 9): eight pixels of a row at a time reach the
      // corner pixel.
      const int left = cornerX == 0 ? 0 : width - 9, top = cornerY == 0 ? 0 : height - 9;
      splits.push_back({{{left, top}, {left + 9, top}, {left, top + 9}, {left + 9, top + 9}}});
      splits.push_back({{at(-6, -6), at(12, -6), at(-6, 9), at(12, 9)}});
      splits.push_back({{at(1, 0), at(1, 0), at(1, 9), at(1, 9)}});
      splits.push_back({{at(0, 1), at(12, 1), at(0, 1), at(12, 1)}});
      splits.push_back({{at(2, -3), at(14, 1), at(-1, 8), at(11, 12)}});
    }
  splits.push_back({{{0, 0}, {width, 0}, {0, height}, {width, height}}}); // the whole scan
  TDifference unused;
  for (const bool atEnd : {false, true}) {
    const TGuardedPixels guarded(scan, atEnd);
    for (const TSplitCorners& corners : splits)
      for (const auto& [w, h] : {std::pair{12, 9}, std::pair{9, 9}, std::pair{31, 17}, std::pair{5, 4}})
        for (TFQAntiAlias mode : {aaNone, aaBilinear, aaResample}) {
          ExpectLikeReference(scan, guarded.View(), corners, w, h, mode, false, false, unused);
          if (HasFatalFailure())
            return;
        }
  }
}

} // namespace
} // namespace fq
