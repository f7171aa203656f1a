#pragma once

#include "detection/refine/RuleContext.h"

#include <optional>
#include <vector>

namespace fq {

// A picture that fades into the lid (a white wall, an overexposed sky) reaches its
// paper's edge with hardly any difference from the bed, and the walk stops where the
// picture darkens. Such a side is no paper edge (no thin line along it) and has
// content just inside it; when a straight paper edge lies beyond it, within 70 % of
// the split's length across it and 0.5 degrees of its angle, with 60 % of its samples
// stepping and 30 % a thin line (or, as a plain step, 90 % stepping with content in a
// tenth of the cells it would take in: the picture's faint trace), over a band with
// content in at least 30 % of its cells next to the side and no other split in the
// way (or one that gives way, below), the side moves out onto that line.
// Each split is grown on its own against the others as they were, on at most threads
// threads; two that grew into each other both stay as they were.
void ExtendFadedSides(const TRuleContext& ctx, std::vector<TSnappedSplit>& splits, int threads);

} // namespace fq
