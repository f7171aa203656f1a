// Refinement of detected splits at the scan's full resolution.
//
// Detection works on a coarse analysis grid, so a fitted split sits a few pixels off its
// print's edges and a little off its angle. Refinement moves each side onto the paper
// edge found in the full-resolution pixels, corrects the angle from the sides' slopes,
// and grows a split whose print has a white border the grid took for bed. Then every
// split is checked against what lies under it: splits of empty bed are dropped, a split
// over two prints is cut in two, and a split reaching out over bed comes in to its print.
//
// Every pixel figure of the refinement is given for a 300-dpi scan and scaled by
// k = max(DPI, raster width / 8.5) / 300.
#pragma once

#include "detection/Frame.h"
#include "detection/refine/CellStats.h"
#include "detection/refine/RefineTrace.h"
#include "imaging/Cancellation.h"
#include "imaging/Raster.h"

namespace fq {

struct TRefineOptions {
  // e, percent: the refined width and height are multiplied by 1 + e/100, as the fitted
  // ones are.
  long double autoExpand = 0.5L;
  // Grow splits to the outer edge of a white border seen on at least three sides.
  bool whiteBorders = true;
  // Cut each print's white border off, leaving its picture (see TrimWhiteBorder); runs
  // last, on every split found on its print's edges.
  bool trimBorders = false;
  // Splits are refined on at most this many threads of the work pool (the result does
  // not depend on it).
  int threads = 2;

  friend bool operator==(const TRefineOptions&, const TRefineOptions&) = default;
};

// Returns the fitted splits with their centre, size and angle moved onto the edges of
// the prints under them (rotpts updated; every other field kept). For each split: the
// snaps and the white-border step (see SnapPrint), then a guard that keeps the fitted
// split unchanged when the angle moved by more than 3 degrees or a side fell below 50 %
// or grew beyond 160 % + 1/3 inch of its fitted length. The bed map (cells of 4 x 4 of
// RefinementCells', splits grown by kBedMapMargin plus one cell) is made once per call,
// from the same pass over the pixels as the content grid. Then the rules run (see
// VerifySplits.h and the README beside detection), so the list may shrink (empty
// splits) or grow (a split cut in two; both parts keep the fitted split's other fields;
// a split found in content that no fitted split covered is readied by InitDetectedSplit
// with kMethodClusterColor and imageDPI). A split kept as fitted is returned exactly as
// it came; a split of no area is dropped as empty. With trimBorders, each split found on
// its print's edges then loses its print's white border. Deterministic whatever the
// threads. A raised cancel flag stops the work between splits with ECancelled; the
// failure of any split's work (std::bad_alloc included) is thrown here. With a trace,
// the fitted splits, every seam looked at, every rule's change and what was seen of the
// splits returned (see SplitEvidence) are put into it.
[[nodiscard]] TSplitList RefineSplits(const TRaster& raster, TSplitList fitted, int imageDPI,
                                      const TRefineOptions& options = {}, const TCancelFlag* cancel = nullptr,
                                      TRefineTrace* trace = nullptr);

// The one pass over the pixels that refinement needs, on its own so that it can run
// while detection is still busy: the cell sums for RefineSplits below.
[[nodiscard]] TCellStats RefinementCells(const TRaster& raster, int imageDPI, int threads);

// RefineSplits with the cell sums RefinementCells made of the same raster and DPI.
[[nodiscard]] TSplitList RefineSplits(const TRaster& raster, TSplitList fitted, int imageDPI, const TCellStats& cells,
                                      const TRefineOptions& options, const TCancelFlag* cancel = nullptr,
                                      TRefineTrace* trace = nullptr);

} // namespace fq
