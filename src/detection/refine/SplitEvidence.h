// What refinement leaves behind about the splits it returns, for judging afterwards how
// sure it may be of each (see SplitConfidence): how each split's sides were found, what
// lies just outside them, and what content no split covers.
#pragma once

#include "detection/refine/Limits.h"
#include "detection/refine/RefineTrace.h"
#include "detection/refine/RuleContext.h"
#include "detection/refine/SnappedSplit.h"

#include <vector>

namespace fq {

// The band outside a side that is looked at for content: from kOutsideGap beyond the
// side, kOutsideDepth deep, along the middle kOutsideAlong of the side (the corners are
// left out: a neighbour's corner or the lid's shadow round a corner is no missed part).
inline constexpr TLength kOutsideGap = Inches(0.02);
inline constexpr TLength kOutsideDepth = Inches(0.08);
inline constexpr double kOutsideAlong = 0.8;

// The share of the content grid's whole cells in the band outside the side that hold
// content; 0 when the band lies off the scan.
[[nodiscard]] double ContentOutside(const TRuleContext& ctx, const TEdgeRect& rect, int side);

// Into trace: every split of the final list (outcome) and the pieces of content none of
// them covers but for pieces round a split (a page the prints are mounted on).
void RecordOutcome(const TRuleContext& ctx, const std::vector<TSnappedSplit>& splits, TRefineTrace& trace);

} // namespace fq
