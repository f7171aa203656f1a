// Prints turned far: a print glued to an album page at 40 degrees, or dropped at an angle
// on the bed, lies beyond the angles the corner passes search. What covers it then is an
// upright box (a cluster fallback, a piece of uncovered content boxed near upright, a
// fitted split at the wrong angle) reaching far over the bed in its corners.
//
// Evidence: the content the split holds, as one connected piece of cells wherever it
// reaches (opened by a cell, so that dust, an album page's dots or a hair beside it
// neither join it nor widen it; anything apart from it left out), is boxed far more
// tightly at another angle (the smallest-area rectangle over its convex hull, any angle)
// than at the split's own: the bed lies in the corners the split's box leaves outside
// it. That rectangle is mostly content, and its snap finds all four paper edges, square
// to the angle the content showed and of the size it showed.
// Changes: replaces the split by the snapped turned rectangle (its source kept).
// Pinned by: TurnedPrints.FarTurnedPrintIsFoundWithItsAngle,
// ContentThatIsNoTurnedRectangleStaysAsItWas, TightestRectFollowsTheCells.
#pragma once

#include "detection/refine/Limits.h"
#include "detection/refine/RuleContext.h"

#include <optional>
#include <vector>

namespace fq {

struct TTurnedParams {
  // The content's own rectangle is looked at when it lies at least leastTurn degrees off
  // the split's angle (the corner passes fit what lies nearer), and taken when its area is
  // at most tighter of the area of the content's box at the split's angle (a print turned
  // 10 degrees, 3 by 2, leaves 0.73; a disc leaves 1 at every angle; a print with a plain
  // part of the bed's colour, whose content is not the whole of it, leaves more).
  double leastTurn = 4;
  double tighter = 0.9;
  // The piece is the content of the split: it holds at least onePiece of the split's
  // content cells (two prints side by side are two pieces).
  double onePiece = 0.9;
  // The rectangle is content in at least filled of its own cells, as a print that only
  // content shows is (see Plausible): a picture has plain parts of the bed's colour, a
  // white border on a white lid is all bed-like. The four paper edges are the evidence
  // that it is a print; an oval turned far, boxed tightly at its angle, shows none.
  double filled = 0.5;
  // The snap keeps the angle within snapTurn degrees and each side from snapShorter to
  // snapLonger of the rectangle's length, plus snapGrowth (a white border grown over).
  double snapTurn = 2;
  double snapShorter = 0.85;
  double snapLonger = 1.1;
  TLength snapGrowth = Inches(1.0 / 3);
};

// The smallest-area rectangle over the cells (each counted whole, a square of the given
// size round its centre) at any angle, by rotating calipers over their convex hull; its
// angle within (-45, 45] degrees. Nothing when there are no cells.
[[nodiscard]] std::optional<TEdgeRect> TightestRect(const std::vector<TCell>& cells, int cell);

// The split as the print turned far that its content is (see the head of this file):
// the snapped turned rectangle, its source that of the split, or nothing when the
// evidence falls short anywhere.
[[nodiscard]] std::optional<TSnappedSplit> TurnedFar(const TRuleContext& ctx, const TSnappedSplit& split);

} // namespace fq
