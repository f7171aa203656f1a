#pragma once

#include "detection/refine/RuleContext.h"

#include <optional>
#include <vector>

namespace fq {

// Joins two splits that are halves of one print (a light band across its picture taken
// for bed): at angles within 1 degree, their two sides across the meeting line on
// common lines (within 12 px), overlapping by at most 30 px or apart by at most 60 % of
// the shorter half's length; halves that meet (20 px apart or less) show no seam along
// the meeting line (none within 20 px and 1 degree with 40 % of its samples stepping),
// halves further apart show the paper's two sides going on across the gap (a seam with
// half its samples stepping within 8 px of each side's line). The joined rectangle is
// snapped (with fewer than 3 sides found, placed on the seams and scan edges round it)
// and replaces both when it has at least 3 good sides. Repeats until no pair joins.
void JoinHalves(const TRuleContext& ctx, std::vector<TSnappedSplit>& splits);

} // namespace fq
