#pragma once

#include "detection/refine/RuleContext.h"
#include "detection/refine/Seams.h"

#include <optional>
#include <vector>

namespace fq {

// Of a seam found along a part's side, the part's own paper edge. Prints laid edge to
// edge at their own skews leave a wedge of bed between them, and both edges step: the
// neighbour's edge has that bed inside it, on the part's side. When the seam has bed
// along more of its inside than of its outside (by 15 % of its length), the best seam
// 12 to 72 px further in with 60 % of its samples stepping and bed the other way round
// is taken instead.
[[nodiscard]] TSeam OwnEdge(const TRuleContext& ctx, const TEdgeRect& rect, int side, const TSeam& found);

// A part's side that no walk from the bed found may lie against another print: it
// moves onto the best seam within 90 px of it and 2 degrees of the part's angle when
// at least 60 % of that seam steps; the seam's turn is added to turns.
void FitSidesToSeams(const TRuleContext& ctx, TSnappedSplit& part, std::vector<double>& turns);

// A rectangle that the walks from the bed found fewer than 3 sides of: its sides at the
// scan's edge move onto it, the others onto the seams near them; with at most one side
// walked to, the seams give its angle.
void PlaceOnSeams(const TRuleContext& ctx, TSnappedSplit& split);

// Turns the split by the mean of the turns, when there are any.
void TurnBy(TSnappedSplit& split, const std::vector<double>& turns);

} // namespace fq
