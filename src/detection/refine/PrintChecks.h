// Whether a split is plausibly one whole print: the checks several rules make of what
// they propose.
#pragma once

#include "detection/refine/Limits.h"
#include "detection/refine/RuleContext.h"

namespace fq {

// At least kSidesOfAPrint sides found and smallest both ways.
[[nodiscard]] bool PrintShaped(const TSnappedSplit& split, TLength smallest, double k);

// Print-shaped from kSmallestPrint, with at least half its own cells content: what is
// asked of a print that only content and seams show.
[[nodiscard]] bool Plausible(const TRuleContext& ctx, const TSnappedSplit& split);

} // namespace fq
