// Uncovered prints: a print that detection missed altogether, or found only a piece of
// (a light part of its picture taken for bed).
//
// Evidence: content off the bed's typical colour that no split covers, on a content grid
// and bed map made round those pieces too; the snaps and seams round each piece.
// Changes: adds a print (source kNoSource); may take the place of splits found inside it
// with fewer sides found; trims it off the splits found it reaches over.
// Pinned by: TouchingPrints.MissedPlainPrintIsFound, MissedPrintEndsWhereTheLidShadowBegins,
// MissedPrintReachingOverAPrintFoundEndsWhereItBegins,
// MissedPrintBetweenPrintsFoundLiesOnTheSeams; BedMap.DoubtfulPlacesKeepOnlyTheBedsColourAndItsShades.
#pragma once

#include "detection/refine/Limits.h"
#include "detection/refine/RuleContext.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace fq {

struct TUncoveredParams {
  // A piece of content is offered when its cells fill at least this share of its box (a
  // thin ring of shadow round a print found is no print).
  double filledBox = 0.25;
  // A split offered is apart from a split found sharing at most this share of the
  // smaller; it lies inside one from inside.
  double apart = 0.1;
  double inside = 0.9;
  // A side moves in off a split found by at most this share of the split across it.
  double mostMovedIn = 0.4;
};

// Prints that no split covers: content off the bed's typical colour that lies outside
// every split found (grown by kCellInset) in pieces at least kSmallestPrint both ways,
// each as the smallest-area rectangle over its cells within 6 degrees of upright.
[[nodiscard]] std::vector<TEdgeRect> UncoveredPieces(const TRuleContext& ctx, const std::vector<TSnappedSplit>& found);

// The uncovered pieces (see UncoveredPieces) but those round a split found: a page the
// prints are mounted on is their background, not a print detection missed.
[[nodiscard]] std::vector<TEdgeRect> MissedPieces(const TRuleContext& ctx, const std::vector<TSnappedSplit>& found);

// Whether the split offered is apart from every split found, but for those
// it may take the place of (into replaced).
// A split found before that lies inside this one with fewer good sides was a piece of
// this print (a light part of its picture taken for bed): this one takes its place,
// unless this one's sides were mostly placed on seams and the other has three of its
// own. Any other overlap leaves the split found before alone.
[[nodiscard]] bool Apart(const TSnappedSplit& split, const std::vector<TSnappedSplit>& found, bool onSeams,
                         std::vector<std::size_t>& replaced);

// The split with, for each split found that it overlaps, the side that reaches over it
// least moved in to where it begins (by at most mostMovedIn of the split across that
// side), snapped again (and placed on seams when fewer than kSidesOfAPrint sides show);
// nothing when a split found lies too deep inside.
[[nodiscard]] std::optional<TSnappedSplit> OffSplitsFound(const TRuleContext& ctx, const TSnappedSplit& split,
                                                          const std::vector<TSnappedSplit>& found);

// A piece of uncovered content as a print: snapped, and when the walks found fewer than
// kSidesOfAPrint of its sides (a piece lying between prints found has no bed beyond most of them),
// placed on the seams and scan edges round it (onSeams).
[[nodiscard]] TSnappedSplit ProposalFor(const TRuleContext& ctx, const TEdgeRect& piece, bool& onSeams);

// Adds what came of an uncovered piece to the splits found when it is plausible (see
// Plausible) and apart from them (see Apart), if need be once moved off them (see
// OffSplitsFound); its source is kNoSource, or that of a split found it takes the place
// of.
void AddUncovered(const TRuleContext& ctx, TSnappedSplit split, bool onSeams, std::vector<TSnappedSplit>& found);

} // namespace fq
