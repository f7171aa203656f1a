// Checking every snapped split against what lies under it, once per scan: the order in
// which the rules of refinement run (see README.md beside detection for the list).
//
// Snapping fixes where a split's sides are, not whether the split is right at all: the
// cluster fallback proposes rectangles of empty bed, two prints lying close together can
// come out as one split, and a split can reach out over bed beside its print. The rules
// look at the scan in small cells (the content grid), tell content from bed, and drop,
// cut, move or add splits. A split no rule has anything to say about stays exactly as it
// came.
#pragma once

#include "detection/refine/RefineTrace.h"
#include "detection/refine/RuleContext.h"
#include "detection/refine/SnappedSplit.h"
#include "imaging/Cancellation.h"

#include <vector>

namespace fq {

// The rules one split goes through on its own, in this order, adding what comes of it to
// out: its sides at the scan's edges (see ClipToScan, ReachScanEdges; not for a split
// kept as fitted), dropped when it holds nothing (see HoldsNothing), taken as the print
// turned far that its content is (see TurnedFar), else cut when it holds prints apart or
// edge to edge (see Cut), else brought in over bed (see ShrunkOffBed); a part of a cut,
// or the split brought in, may still turn out a print turned far (see TurnedFar).
void CheckSplit(const TRuleContext& ctx, TSnappedSplit split, std::vector<TSnappedSplit>& out);

// Every split checked on its own (CheckSplit), shared out among at most `threads`
// threads of the work pool; the result keeps the order of the input, the parts of a cut
// split in its place, and does not depend on the threads. A raised cancel flag stops the
// work between splits with ECancelled; the first exception of any split's work
// (std::bad_alloc included) is thrown here. The context's trace pointers are not used:
// with a trace, each split's seams and events are added to it in the splits' order.
[[nodiscard]] std::vector<TSnappedSplit> VerifySplits(const TRuleContext& ctx, const std::vector<TSnappedSplit>& splits,
                                                      int threads = 1, const TCancelFlag* cancel = nullptr,
                                                      TRefineTrace* trace = nullptr);

// The rules over the whole list, once every split was checked: each piece of content that
// no split covers is offered as a print (see ProposalFor, CheckSplit, AddUncovered; after
// the splits found), halves of one print are joined (see JoinHalves), and sides where a
// picture fades into the lid move out to the paper's edge (see ExtendFadedSides). The
// context should be made round the pieces too (a print none of the splits covers may
// have a plain part, which a map made round the splits only takes for bed). With a
// trace, the seams and events are added to it.
void SettleList(const TRuleContext& ctx, const std::vector<TEdgeRect>& pieces, std::vector<TSnappedSplit>& splits,
                int threads = 1, TRefineTrace* trace = nullptr);

} // namespace fq
