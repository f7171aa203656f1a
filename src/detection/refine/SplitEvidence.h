// What refinement leaves behind about the splits it returns, for judging afterwards how
// sure it may be of each (see SplitConfidence): how each split's sides were found, what
// lies just outside them, and what content no split covers.
#pragma once

#include "detection/refine/Limits.h"
#include "detection/refine/RefineTrace.h"
#include "detection/refine/RuleContext.h"
#include "detection/refine/SnappedSplit.h"
#include "imaging/Raster.h"

#include <vector>

namespace fq {

// The bands beside a side that are looked at for content: from kBandGap off the side,
// kBandDepth deep, along the middle kBandAlong of the side (the corners are left out: a
// neighbour's corner or the lid's shadow round a corner is no missed part).
inline constexpr TLength kBandGap = Inches(0.02);
inline constexpr TLength kBandDepth = Inches(0.08);
inline constexpr double kBandAlong = 0.8;
// A side of a split observed as it lies is found when a snap finds its paper edge within
// this of it (an auto expand of a few pixels included).
inline constexpr TLength kFoundWithin = Inches(0.02);

// The share of the content grid's whole cells in the band beside the side, outside the
// rectangle or inside it, that hold content no split of others covers (a neighbour laid
// against the side is explained by its own split); 0 when the band lies off the scan.
[[nodiscard]] double ContentBeside(const TRuleContext& ctx, const TEdgeRect& rect, int side, bool outside,
                                   const TSplitList& others = {});

// Into trace: every split of the final list (outcome) and the pieces of content none of
// them covers but for pieces round a split (a page the prints are mounted on).
void RecordOutcome(const TRuleContext& ctx, const std::vector<TSnappedSplit>& splits, TRefineTrace& trace);

// What refinement would see of the splits as they lie, none of them moved: a trace whose
// outcome is the splits (each side found when a snap finds its paper edge within
// kFoundWithin of it), with the content beside them and the content none covers, on maps
// made as RefineSplits makes them, and the best seams across each (as cutting at a seam
// looks for them). No rule runs, so the trace holds no events. For judging splits that
// did not come out of refinement (drawn or moved by hand, or in tests).
[[nodiscard]] TRefineTrace ObserveSplits(const TRaster& raster, const TSplitList& splits, int imageDPI);

} // namespace fq
