// Sides on seams: a side that no walk from the bed found may lie against another print,
// or a missed print may lie between prints found, with no bed beyond its sides.
//
// Evidence: straight seams near the side (see SeamNear), and plain bed of the bed's
// colour beside them (a wedge of bed tells the neighbour's edge from the print's own).
// Changes: moves such sides onto the seams and counts them found; turns a split with at
// most one side walked to by its seams' mean turn.
// Pinned by: TouchingPrints.PrintTouchingAtOneEndEndsAtItsOwnEdge,
// MissedPrintBetweenPrintsFoundLiesOnTheSeams, NeighboursEdgeDoesNotTurnAPrint.
#pragma once

#include "detection/refine/Limits.h"
#include "detection/refine/RuleContext.h"
#include "detection/refine/Seams.h"

#include <optional>
#include <vector>

namespace fq {

struct TSidesOnSeamsParams {
  // An unfound side looks for a seam this far either way of it (at most 2 degrees off).
  TLength sideReach = Inches(0.3);
  // A seam is the neighbour's edge when plain bed lies along more of its inside than of
  // its outside, by this share of its length; the print's own edge is then looked for
  // from ownEdgeFrom further in, over ownEdgeRange, with bed the other way round.
  double bedSideMargin = 0.15;
  TLength ownEdgeFrom = Inches(0.04);
  TLength ownEdgeRange = Inches(0.2);
};

// Of a seam found along a part's side, the part's own paper edge. Prints laid edge to
// edge at their own skews leave a wedge of bed between them, and both edges step: the
// neighbour's edge has that bed inside it, on the part's side. When the seam is such an
// edge (see bedSideMargin), the best seam further in that steps along kSeamScore of its
// samples with bed the other way round is taken instead.
[[nodiscard]] TSeam OwnEdge(const TRuleContext& ctx, const TEdgeRect& rect, int side, const TSeam& found);

// Every side of the part that no walk from the bed found moves onto the best seam within
// reach (raster pixels; sideReach when not given) of it when that seam steps along
// kSeamScore of its samples (onto the part's own edge, see OwnEdge), and counts as found;
// each seam's turn is added to turns.
void FitSidesToSeams(const TRuleContext& ctx, TSnappedSplit& part, std::vector<double>& turns,
                     std::optional<double> reach = std::nullopt);

// A rectangle that the walks from the bed found fewer than kSidesOfAPrint sides of: its
// sides at the scan's edge move onto it (see ReachScanEdges), the others onto the seams
// near them; with at most one side walked to, the seams give its angle.
void PlaceOnSeams(const TRuleContext& ctx, TSnappedSplit& split);

// Turns the split by the mean of the turns, when there are any.
void TurnBy(TSnappedSplit& split, const std::vector<double>& turns);

} // namespace fq
