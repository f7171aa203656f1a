// Prints turned far: a print glued to an album page at 40 degrees, or dropped at an angle
// on the bed, lies beyond the angles the corner passes search. What covers it then is an
// upright box (a cluster fallback, a piece of uncovered content boxed near upright, a
// fitted split at the wrong angle) reaching far over the bed in its corners.
//
// Evidence: the content the split holds, in connected pieces of cells wherever they
// reach (opened by a cell, so that dust, an album page's dots or a hair beside it
// neither join nor widen them; dust apart from them left out). Each piece is boxed by
// the smallest-area rectangle over its convex hull, at any angle; one of them at least
// far more tightly at another angle than at the split's own: the bed lies in the
// corners the split's box leaves outside it. Each rectangle is mostly content, and its
// snap finds all four paper edges, square to the angle the content showed and of the
// size it showed.
// Changes: replaces the split by the snapped rectangles (their source the split's).
// Pinned by: TurnedPrints.FarTurnedPrintIsFoundWithItsAngle,
// ProposalOverATurnedPrintAndItsNeighbourComesOutAsBoth,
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
  // The pieces are the content of the split: together they hold at least onePiece of
  // its content cells (dust and a speck of a neighbour aside), each is print-sized, and
  // there are at most mostPrints of them (a box over a print turned far and the print
  // beside it that no straight gap parts).
  double onePiece = 0.9;
  std::size_t mostPrints = 3;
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
  // The prints found overlap by at most this share of the smaller.
  double apart = 0.1;
};

// The smallest-area rectangle over the cells (each counted whole, a square of the given
// size round its centre) at any angle, by rotating calipers over their convex hull; its
// angle within (-45, 45] degrees. Nothing when there are no cells.
[[nodiscard]] std::optional<TEdgeRect> TightestRect(const std::vector<TCell>& cells, int cell);

// The split as the prints its content is, one of them at least turned far (see the head
// of this file): each piece's snapped rectangle, their source that of the split; nothing
// when the evidence falls short for any piece.
[[nodiscard]] std::vector<TSnappedSplit> TurnedFar(const TRuleContext& ctx, const TSnappedSplit& split);

} // namespace fq
