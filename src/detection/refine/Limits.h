// The limits of refinement, each named once with what it means and its unit.
//
// Lengths are in inches of the scan, turned into raster pixels by the scan's scale
// (Px); colours in levels of 0..255 per channel; shares from 0 to 1; angles in degrees.
#pragma once

#include <algorithm>

namespace fq {

// The scale of every length of the refinement: the scan's resolution over 300 dpi, taken
// as at least that of a full 8.5-inch-wide bed so that a scan without a stored
// resolution is measured as one.
[[nodiscard]] inline double RefineScale(int imageDPI, int rasterWidth) {
  return std::max(static_cast<double>(imageDPI), rasterWidth / 8.5) / 300.0;
}

// A length on the scan. It is held in 300ths of an inch, rounded to a 64th of one, so
// that a length written in inches turns into the same pixels at every resolution
// whatever the inches' binary rounding.
struct TLength {
  double at300 = 0;
  // In raster pixels at scale k (see RefineScale).
  [[nodiscard]] constexpr double Px(double k) const { return at300 * k; }
};
[[nodiscard]] constexpr TLength Inches(double inches) {
  const double at300 = inches * 300;
  return {static_cast<double>(static_cast<long long>(at300 * 64 + (at300 < 0 ? -0.5 : 0.5))) / 64};
}

// Seam searches wider than kCoarseReach look first on every kCoarseStride-th sample
// along the lines; a place there scoring kCoarseFloor or more (below any score a seam is
// taken at, so the sparser sampling cannot lose one) is scored again on every sample
// within kFineReach.
inline constexpr TLength kCoarseReach = Inches(0.08);
inline constexpr int kCoarseStride = 4;
inline constexpr double kCoarseFloor = 0.4;
inline constexpr TLength kFineReach = Inches(0.03);

// The bed maps take a cell for bed only this far (plus a cell) outside every split: a
// print's shadow and a fitted split's few pixels off its edges stay out of the bed.
inline constexpr TLength kBedMapMargin = Inches(0.15);

} // namespace fq
