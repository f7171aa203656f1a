#pragma once

#include "detection/refine/RuleContext.h"

#include <optional>
#include <vector>

namespace fq {

// Cuts the split along the widest gap in its content, or where none stands along a
// seam, and adds the parts (each tried again down to level 2); false, adding nothing,
// when no cut stands.
bool Cut(const TRuleContext& ctx, const TSnappedSplit& split, const std::vector<TCell>& cells, int level, std::vector<TSnappedSplit>& out);

} // namespace fq
