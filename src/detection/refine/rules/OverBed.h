#pragma once

#include "detection/refine/RuleContext.h"

#include <optional>
#include <vector>

namespace fq {

// A side with bed all along its inside (15 to 90 px in) is not its print's edge: the
// walk found the edge of a print beyond it.
void DropSidesOverBed(const TRuleContext& ctx, TSnappedSplit& part, const std::vector<TCell>& cells);

// A side that was not found and lies far beyond the content reaches over bed: such
// sides move in to the content and the split is snapped again.
TSnappedSplit ShrunkOffBed(const TRuleContext& ctx, const TSnappedSplit& split, const std::vector<TCell>& cells);

// Whether the split holds nothing of a print: fewer than 1 % of its cells (see
// CheckSplit) are content and fewer than 2 of its sides were found (a blank print has
// straight edges, a photo of sky has content somewhere).
[[nodiscard]] bool HoldsNothing(const TSnappedSplit& split, const std::vector<TCell>& cells);

} // namespace fq
