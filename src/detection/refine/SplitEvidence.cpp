#include "detection/refine/SplitEvidence.h"

#include "detection/refine/BedMap.h"
#include "detection/refine/rules/UncoveredPrints.h"

#include <algorithm>

namespace fq {

double ContentOutside(const TRuleContext& ctx, const TEdgeRect& rect, int side) {
  const TSideFrame f = SideOf(rect, side);
  const double gap = kOutsideGap.Px(ctx.k);
  const double depth = kOutsideDepth.Px(ctx.k);
  const double along = kOutsideAlong * f.length;
  const bool upright = side == sideLeft || side == sideRight;
  const TEdgeRect band{.cx = f.ox + f.nx * (gap + depth / 2),
                       .cy = f.oy + f.ny * (gap + depth / 2),
                       .width = upright ? depth : along,
                       .height = upright ? along : depth,
                       .angle = rect.angle};
  const std::vector<TCell> cells = ctx.grid.CellsIn(band, 0);
  if (cells.empty())
    return 0;
  const auto content = std::count_if(cells.begin(), cells.end(), [](const TCell& c) { return c.content; });
  return static_cast<double>(content) / static_cast<double>(cells.size());
}

void RecordOutcome(const TRuleContext& ctx, const std::vector<TSnappedSplit>& splits, TRefineTrace& trace) {
  trace.outcome.clear();
  for (const TSnappedSplit& split : splits) {
    TSplitEvidence evidence{.rect = split.rect,
                            .found = split.good,
                            .asFitted = split.asFitted,
                            .added = split.source == kNoSource};
    if (split.whiteBorder)
      evidence.found = {true, true, true, true};
    for (int side = 0; side < 4; ++side)
      evidence.contentOutside[static_cast<std::size_t>(side)] = ContentOutside(ctx, split.rect, side);
    trace.outcome.push_back(evidence);
  }
  trace.uncovered.clear();
  for (const TEdgeRect& piece : UncoveredPieces(ctx, splits)) {
    TFrame area;
    StoreEdgeRect(piece, area);
    const bool roundSplits = std::any_of(splits.begin(), splits.end(), [&](const TSnappedSplit& split) {
      return InsideGrownSplit(area, split.rect.cx + 0.5, split.rect.cy + 0.5, 0);
    });
    if (!roundSplits)
      trace.uncovered.push_back(piece);
  }
}

} // namespace fq
