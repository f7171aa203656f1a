// Whether a split is plausibly one whole print.
#pragma once

#include "detection/refine/RuleContext.h"

#include <optional>
#include <vector>

namespace fq {

// At least 3 good sides, 486 px both ways and half its cells content.
[[nodiscard]] bool Plausible(const TRuleContext& ctx, const TSnappedSplit& split);

} // namespace fq
