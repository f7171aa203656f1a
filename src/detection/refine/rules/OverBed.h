// Splits over bed: a proposal of empty bed, a split reaching out over bed beside its
// print, a part's side that a walk found on a print beyond.
//
// Evidence: the content grid inside the split, and which sides the walks found.
// Changes: drops a split that holds nothing; moves sides that no walk found and that lie
// far out over bed in to the content, and snaps the split again; un-finds a side with
// bed all along its inside.
// Pinned by: RefineSplits.EmptyBedProposalIsDropped, BlankWhitePrintOnWhiteLidIsKept,
// SplitOverBedComesInToThePrint; TouchingPrints.PrintTouchingAtOneEndEndsAtItsOwnEdge.
#pragma once

#include "detection/refine/Limits.h"
#include "detection/refine/RuleContext.h"

#include <vector>

namespace fq {

struct TOverBedParams {
  // A split holds nothing with content in fewer than this share of its cells and fewer
  // than blankSides sides found (a blank print has straight edges, a photo of sky has
  // content somewhere).
  double noContent = 0.01;
  int blankSides = 2;
  // A side no walk found comes in when it lies at least this far beyond the content.
  TLength farOverBed = Inches(0.25);
  // A side has bed along its inside when, of at least bedInsideCells cells between
  // bedInsideFrom and bedInsideTo inside it, content is in fewer than one in
  // contentOneIn.
  TLength bedInsideFrom = kCellInset;
  TLength bedInsideTo = Inches(0.3);
  int bedInsideCells = 10;
  int contentOneIn = 10;
};

// Whether the split holds nothing of a print (see noContent); cells are the split's own
// (see CheckSplit).
[[nodiscard]] bool HoldsNothing(const TSnappedSplit& split, const std::vector<TCell>& cells);

// A side with bed all along its inside is not its print's edge: the walk found the edge
// of a print beyond it. Such sides of the part count as not found.
void DropSidesOverBed(const TRuleContext& ctx, TSnappedSplit& part, const std::vector<TCell>& cells);

// A side that was not found and lies far beyond the content (its extent bin by bin, see
// EmptyBin; far is farOverBed unless the rule knows the split's own content came boxed
// at another angle) reaches over bed: every such side outside the content moves in to it
// (half a cell beyond the last content), and the split is snapped again, its unmoved
// sides keeping what showed them. Kept when print-shaped from kSmallestPart; else the
// split as it came.
TSnappedSplit ShrunkOffBed(const TRuleContext& ctx, const TSnappedSplit& split, const std::vector<TCell>& cells,
                           TLength far = TOverBedParams{}.farOverBed);

} // namespace fq
