#include "detection/refine/PrintChecks.h"


#include <algorithm>
#include <cmath>

namespace fq {

[[nodiscard]] bool Plausible(const TRuleContext& ctx, const TSnappedSplit& split) {
  const std::vector<TCell> cells = ctx.grid.CellsIn(split.rect, 15 * ctx.k);
  const auto content = std::count_if(cells.begin(), cells.end(), [](const TCell& c) { return c.content; });
  return split.GoodSides() >= 3 && split.rect.width >= 486 * ctx.k && split.rect.height >= 486 * ctx.k &&
         2 * static_cast<std::size_t>(content) >= cells.size();
}

} // namespace fq
