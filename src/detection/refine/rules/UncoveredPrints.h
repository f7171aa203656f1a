#pragma once

#include "detection/refine/RuleContext.h"

#include <optional>
#include <vector>

namespace fq {

// Prints that no split covers: content that lies outside every split found (grown by
// 15 px) in pieces at least 1.5 inch both ways, each as the smallest-area rectangle
// over its cells within 6 degrees of upright.
[[nodiscard]] std::vector<TEdgeRect> UncoveredPieces(const TRuleContext& ctx, const std::vector<TSnappedSplit>& found);

// Whether the split offered shares at most 10 % with every split found, but for those
// it may take the place of (into replaced).
// A split found before that lies inside this one with fewer good sides was a piece of
// this print (a light part of its picture taken for bed): this one takes its place,
// unless this one's sides were mostly placed on seams and the other has three of its
// own. Any other overlap leaves the split found before alone.
[[nodiscard]] bool Apart(const TSnappedSplit& split, const std::vector<TSnappedSplit>& found, bool onSeams,
                                std::vector<std::size_t>& replaced);

// The split with, for each split found that it overlaps, the side that reaches over it
// least moved in to where it begins (by at most 40 % of the split across that side),
// snapped again; nothing when a split found lies too deep inside.
[[nodiscard]] std::optional<TSnappedSplit> OffSplitsFound(const TRuleContext& ctx, const TSnappedSplit& split,
                                                          const std::vector<TSnappedSplit>& found);

// A piece of uncovered content as a print: snapped, and when the walks found fewer than 3
// of its sides (a piece lying between prints found has no bed beyond most of them),
// placed on the seams and scan edges round it (onSeams).
[[nodiscard]] TSnappedSplit ProposalFor(const TRuleContext& ctx, const TEdgeRect& piece, bool& onSeams);

// Adds what came of an uncovered piece to the splits found when it is plausible (see
// Plausible) and apart from them (see Apart), if need be once moved off them (see
// OffSplitsFound); its source is kNoSource, or that of a split found it takes the place
// of.
void AddUncovered(const TRuleContext& ctx, TSnappedSplit split, bool onSeams, std::vector<TSnappedSplit>& found);

} // namespace fq
