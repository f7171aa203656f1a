#pragma once

#include "detection/refine/RuleContext.h"

#include <optional>
#include <vector>

namespace fq {

// Nothing of a print shows beyond the scan's edge: a split that reaches more than 2 px
// beyond it ends at it (a split kept as fitted is then fitted no more).
void ClipToScan(const TRuleContext& ctx, TSnappedSplit& split);

// A side that no snap found but that lies within 0.3 inch of the scan's edge (or
// beyond it), where the content comes within 30 px of the edge along at least half of
// the side, is where the print leaves the scan: it moves onto the edge and counts as
// found. So does a side further in, up to 1.5 inch (no print is smaller), with no bed
// between it and the scan's edge: the print was found short of it.
void ReachScanEdges(const TRuleContext& ctx, TSnappedSplit& split);

} // namespace fq
