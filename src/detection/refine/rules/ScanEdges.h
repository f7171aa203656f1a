// Sides at the scan's edge: a print pushed against the scan's edge, or running off it,
// shows no bed beyond that side for a walk to start from.
//
// Evidence: the scan's edge itself, the content grid between a side and the edge, and a
// seam with bed beyond it (a paper edge a little inside the scan's edge).
// Changes: moves a side onto the scan's edge or onto that paper edge and counts it found;
// ends a split reaching beyond the scan at its edge.
// Pinned by: TouchingPrints.SplitReachingBeyondTheScanEndsAtItsEdge,
// PrintFoundShortOfTheScansEdgeReachesIt, MarginAgainstTheScansEdgeIsKept,
// RowOfThreeAgainstTheTopEdgeComesOutAsThree, WhiteBorderedPrintInTheCornerKeepsItsBorder,
// BorderedPrintNearTheScansEdgeGrowsOnlyWhereItShowsNoBorder.
#pragma once

#include "detection/refine/Limits.h"
#include "detection/refine/RuleContext.h"

namespace fq {

struct TScanEdgeParams {
  // Raster pixels a side may lie beyond the scan's edge and still be on it (rounding).
  double onEdge = 2;
  // A side within this of the scan's edge reaches it when content comes within
  // contentReach of the edge along at least half of the side.
  TLength nearEdge = Inches(0.3);
  TLength contentReach = Inches(0.1);
  // A side further in reaches the edge when content that is neither the bed's colour nor
  // a shade of it fills at least this share of the strip between them.
  double fullStrip = 0.8;
  // The print's own paper edge is taken, instead of the scan's edge, when a seam shows at
  // least paperInside inside the scan's edge with light paper beyond it along less than
  // paperBeyond of it (light paper beyond is a white border's inner edge).
  TLength paperInside = Inches(1.0 / 30);
  double paperBeyond = 0.5;
  // A split grown over its white border out to within this of the scan's edge has its
  // side there already.
  TLength borderAtEdge = Inches(1.0 / 150);
};

// Nothing of a print shows beyond the scan's edge: a split that reaches more than
// onEdge beyond it ends at it (a split kept as fitted is then fitted no more).
void ClipToScan(const TRuleContext& ctx, TSnappedSplit& split);

// A side that no snap found but that lies within nearEdge of the scan's edge (or beyond
// it), where the content comes within contentReach of the edge along at least half of
// the side, is where the print leaves the scan: it moves onto the edge (or onto its own
// paper edge just inside it) and counts as found. So does a side further in, by less
// than the smallest print, with no bed between it and the scan's edge: the print was
// found short of it.
void ReachScanEdges(const TRuleContext& ctx, TSnappedSplit& split);

} // namespace fq
