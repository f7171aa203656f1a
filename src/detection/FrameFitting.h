// Frame fitting: groups of four corners of a pass turned into skewed rectangles (splits).
//
// Corners are in analysis cells, splits in raster pixels; visual.invratio converts.
#pragma once

#include "analysis/MapArray.h"
#include "analysis/Visual.h"
#include "detection/CalibrationParams.h"
#include "detection/Corners.h"
#include "detection/Frame.h"

#include <cstdint>

namespace fq {

// Each corner's distance from the centre may differ from the mean by at most this share.
inline constexpr long double kRadiusTolerance = 0.05L;
// Raster pixels subtracted from both centre coordinates of a fitted split.
inline constexpr long double kFittedCentreShift = 5;
// TakenScore limit while fitting; a score of 100 or more means the split overlaps.
inline constexpr int kFittingOverlapLimit = 500;
inline constexpr int kOverlappedScore = 100;
// Where the partner search starts: farther than any two cells can be.
inline constexpr long double kInitialBestDistance = 9999999.0L;

// What fitting reads and writes besides the corners of the pass.
struct TFitContext {
  const TVisual& visual;        // invratio, ratio and the grid of the pass
  TMapArray& takenMap;          // the run's TakenMap; kept splits are painted into it
  TSplitList& splits;           // the run's split list; kept splits are appended
  std::int32_t method;          // recorded in new splits: the mask code of the pass
  std::int32_t scanDpi;         // recorded in new splits: the resolution of the scan
  const TCalibrationParams& calibration; // angle threshold T and auto expand e
  std::int32_t rasterWidth;     // W, the scan in pixels
  std::int32_t rasterHeight;    // H
};

// Tries every corner that is still free when its turn comes, in list order, as the seed
// of a photo: finds its horizontal neighbour h and vertical neighbour c with
// FindPartnerCorner (bearings 0/180 and 90/270 by the seed's direction), when both exist
// the diagonal corner f near the bearing (rounded) from the seed to (h.x, c.y), and hands
// them to FitSplit.
void FitSplitsFromCorners(TCorners& corners, const TFitContext& context);

// The nearest free corner of direction dir, other than corners[from], whose bearing from
// corners[from] lies within angleThreshold degrees of bearing (the window wraps through
// 0; when it degenerates, as with a threshold of 0, every bearing passes). Among equally
// near ones the last in list order. -1 when none.
[[nodiscard]] int FindPartnerCorner(const TCorners& corners, std::int32_t dir, int from, int bearing,
                                    int angleThreshold);

// Fits a split to the corners f, c, h, s (indices into corners; -1 for a missing one),
// taken as pts[0..3]. Nothing happens unless all four are given and each lies within 5 %
// of their mean distance from the centre (|P3.X + P0.X| / 2, |P2.Y + P1.Y| / 2) in raster
// pixels. Otherwise the four corners are consumed (objno := the new split's index) and a
// split is built: centre and size from the corners, width and height times 1 + e/100, the
// centre moved 5 pixels up and left, the skew the mean of the four edge bearings along
// P3 -> P2 -> P0 -> P1 -> P3 less 0, 90, 180, 270, InitDetectedSplit (the context's
// method and scanDpi) and UpdateSplitCorners. It is kept (and painted into takenMap)
// when its area is 2 % to 70 % of the raster's, both sides positive, |skew| <= T,
// neither side over 2.5 times the other and TakenScore(500) below 100; otherwise it is
// removed again, its corners staying consumed. Returns whether a split was kept.
bool FitSplit(TCorners& corners, int f, int c, int h, int s, const TFitContext& context);

} // namespace fq
