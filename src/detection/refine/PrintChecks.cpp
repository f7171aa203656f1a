/*
 * Checks that a snapped split has a print's shape, and for Plausible also that at least half its
 * inset cells are content.
 */
#include "detection/refine/PrintChecks.h"

#include <algorithm>

namespace fq {

bool PrintShaped(const TSnappedSplit& split, TLength smallest, double k) {
  return split.GoodSides() >= kSidesOfAPrint && split.rect.width >= smallest.Px(k) &&
         split.rect.height >= smallest.Px(k);
}

bool Plausible(const TRuleContext& ctx, const TSnappedSplit& split) {
  const std::vector<TCell> cells = ctx.grid.CellsIn(split.rect, kCellInset.Px(ctx.k));
  const auto content = std::count_if(cells.begin(), cells.end(), [](const TCell& c) { return c.content; });
  // 5 content cells of 10 pass and 4 do not; with no cells this half of the test passes.
  return PrintShaped(split, kSmallestPrint, ctx.k) && 2 * static_cast<std::size_t>(content) >= cells.size();
}

} // namespace fq
