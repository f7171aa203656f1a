// The limits of refinement, each named once with what it means and its unit.
//
// Lengths are in inches of the scan, turned into raster pixels by the scan's scale
// (Px); colours in levels of 0..255 per channel; shares from 0 to 1; angles in degrees.
#pragma once

#include <algorithm>

namespace fq {

// The walks and profiles sample a print's edge at steps of a 300th of an inch. On a scan
// of few dots per inch (a copy shrunk for the web) those steps crowd into the one pixel of
// blur an edge has, and its step is lost among them; a scan of fewer dots per inch than
// this is refined as one of this many, its limits in inches taken that much smaller. 75
// did best over copies shrunk to 30-150 dpi, of prints apart and of album pages alike.
inline constexpr double kFewestRefineDPI = 75;

// The scale of every length of the refinement: the scan's resolution over 300 dpi, taken
// as at least that of a full 8.5-inch-wide bed, so that a scan without a stored
// resolution is measured as one, and as at least kFewestRefineDPI.
[[nodiscard]] inline double RefineScale(int imageDPI, int rasterWidth) {
  return std::max({static_cast<double>(imageDPI), rasterWidth / 8.5, kFewestRefineDPI}) / 300.0;
}

// A length on the scan. It is held in 300ths of an inch, rounded to a 64th of one, so
// that a length written in inches turns into the same pixels at every resolution
// whatever the inches' binary rounding.
struct TLength {
  double at300 = 0;
  // In raster pixels at scale k (see RefineScale).
  [[nodiscard]] constexpr double Px(double k) const { return at300 * k; }
  // The area of a square of this side, in raster pixels at scale k.
  [[nodiscard]] constexpr double SquarePx(double k) const { return at300 * at300 * k * k; }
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

// Where a split's own content is read: its cells lie this far inside its sides, clear of
// its edge's shadow and of the few pixels a side may lie off its print's edge.
inline constexpr TLength kCellInset = Inches(0.05);

// A colour within this many levels of the bed's, in every channel, is the bed's.
inline constexpr float kBedLevels = 14;

// A cell whose channels' largest standard deviation is at most this many levels is plain:
// bed, or a plain part of a picture.
inline constexpr double kPlainSpread = 6;

// A seam (see FindSeams) is taken for a paper edge, a cut or a side where at least this
// share of its samples step across it.
inline constexpr double kSeamScore = 0.6;

// A split is taken for a print when the walks, seams or scan edges found at least this
// many of its sides (a white border seen on three sides counting as three).
inline constexpr int kSidesOfAPrint = 3;

// No print is smaller than this both ways: content that no split covers is offered as a
// print from this size, and a side found short of the scan's edge reaches out to the
// edge across at most this much content. The smallest prints people keep one by one are
// passport and visa photos (1.38 x 1.77 inch), photo-booth frames (1.5 x 2) and square
// prints of 1.2 inch; 1.1 inch leaves room for a print of 1.2 trimmed by hand or measured
// a few pixels short, and stays above a stamp, a label or a ticket stub lying beside the
// prints.
inline constexpr TLength kSmallestPrint = Inches(1.1);
// Each part of a seam cut is taken from this size both ways: a seam across one split
// may be a straight line inside a large print's picture (a horizon, a door frame), and
// cutting one print in two is worse than leaving two together.
inline constexpr TLength kSmallestSeamPart = Inches(1.62);
// A part across a gap of bed, and a split brought in off bed, are taken from this size
// both ways: the bed around them is evidence enough.
inline constexpr TLength kSmallestPart = Inches(0.75);

// Two parts are halves of one print crossed by a line (a band of bed colour, a horizon)
// when their angles lie within kSameAngle degrees of each other and both their sides
// across the line lie on common lines, within kSameLine.
inline constexpr double kSameAngle = 0.3;
inline constexpr TLength kSameLine = Inches(0.01);

// The bed maps take a cell for bed only this far (plus a cell) outside every split: a
// print's shadow and a fitted split's few pixels off its edges stay out of the bed.
inline constexpr TLength kBedMapMargin = Inches(0.15);

} // namespace fq
