// Cutting merged splits: two or more prints lying close together, or edge to edge, that
// detection took for one.
//
// Evidence: a straight gap of bed across the content (projected along trial lines turned
// up to gapTurn degrees either way, into bins of a cell; see EmptyBin), else the best
// straight seam across the split (see FindSeams) where the pictures change abruptly and
// the paper edges leave a thin line.
// Changes: replaces the split by its parts, each snapped on its own edges and tried
// again (a sheet of small prints in rows takes many gap cuts; seam cuts go seamLevels
// deep: a row of four prints edge to edge).
// Pinned by: RefineSplits.TwoPrintsInOneProposalBecomeTwo;
// SmallPrints.RowsOfSmallPrintsComeOutPrintByPrint, SheetAgainstTheScansEdgeComesOutPrintByPrint,
// LightMarginRunningIntoTheStripKeepsPrintsApart,
// PrintCrossedByABandOfBedColourStaysWhole; TouchingPrints.
// TwoPrintsAlongASideComeOutAsTwo, RowOfThreeAgainstTheTopEdgeComesOutAsThree,
// StraightEdgeInsideAPictureIsNoSeam, AlignedPrintsApartStayTwo,
// PrintOverTwoPrintsApartComesOutAsThree, ColumnsBreakingAtDifferentHeightsComeOutApart,
// NeighboursEdgeDoesNotTurnAPrint; Seams.LineRunningThroughAPictureIsQuietThere.
#pragma once

#include "detection/refine/Limits.h"
#include "detection/refine/RuleContext.h"

#include <vector>

namespace fq {

// How many cuts of each kind a part came through.
struct TCutDepth {
  int gaps = 0;
  int seams = 0;
  [[nodiscard]] TCutDepth AfterGap() const { return {gaps + 1, seams}; }
  [[nodiscard]] TCutDepth AfterSeam() const { return {gaps, seams + 1}; }
};

struct TCutParams {
  // A gap of bed is at least one bin of cells wide (prints in rows 0.08 inch apart, each
  // skewed a little its own way, may leave no more straight across), touches neither end
  // of the split, and has at least gapContent of a smallest part's area (see
  // kSmallestPart) of content on each side.
  double gapContent = 0.25;
  // Trial lines for a gap: the split's own angle, then gapTurns more, alternately
  // either way, gapTurnStep degrees apart (up to 6 degrees off).
  int gapTurns = 24;
  double gapTurnStep = 0.5;
  // A side of a part across a gap that no walk found comes in to the content when it
  // lies this far beyond it (see ShrunkOffBed).
  TLength gapPartOverBed = Inches(0.06);
  // The parts of a cut overlap by at most this share of the smaller.
  double partsOverlap = 0.02;
  // How many cuts of each kind a part may have come through and still be cut again: a
  // gap of bed is a cut however many it takes (the bound only keeps the work finite), a
  // seam is weaker evidence.
  int gapLevels = 16;
  int seamLevels = 3;
  // A seam that stays quiet along this share of some stretch of it runs through a
  // picture there (see TSeam::quietest): cutting one print in two is worse than leaving
  // two together.
  double quietSeam = 0.9;
  // A seam with a thin line along less than this share of it shows no paper edge.
  double paperLine = 0.5;
  // A part's side on the seam moves onto the best seam this near, at the part's own
  // angle.
  TLength seamSideReach = Inches(0.04);
  // A part with one side walked to from the bed turns onto that side's own edge, looked
  // for this near and up to walkedEdgeTurn degrees off (it still has the merged split's
  // angle).
  TLength walkedEdgeReach = Inches(0.02);
  double walkedEdgeTurn = 4;
};

// Cuts the split, whose own cells are given (see CheckSplit), along the widest gap of bed
// in its content; where none stands (each part print-shaped from kSmallestPart, its sides
// that no walk found placed on the paper edges within a cell of where its content ends,
// or brought in to the content when they stand further out over bed (see
// gapPartOverBed), the parts apart (a part whose white border grown over reaches into
// the other is taken without it) and not one print's halves across a band of bed colour, whose paper
// sides run on across it: see PaperSidesRunAcross), along the best seam that
// steps along kSeamScore of its samples (plain bed of the bed's colour on both sides left
// out, up to half of them: a seam between two prints runs on over bed beyond them), is
// not quiet along a stretch, and leaves parts print-shaped from kSmallestSeamPart
// that are not one print's halves (unless a thin line shows along the seam, or a part
// holds prints apart across a gap). A part cut at a seam is snapped on its own, its side
// on the seam placed on its own paper edge (see OwnEdge), its other unfound sides on
// seams (see FitSidesToSeams), its sides over bed dropped and brought in (see
// DropSidesOverBed, ShrunkOffBed). Adds the parts, each tried again one cut deeper, to
// out and returns true; false, adding nothing, when no cut stands.
bool Cut(const TRuleContext& ctx, const TSnappedSplit& split, const std::vector<TCell>& cells, TCutDepth depth,
         std::vector<TSnappedSplit>& out);

} // namespace fq
