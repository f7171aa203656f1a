/*
 * Judges each split by the content grid of its own cells. HoldsNothing flags a split with almost
 * no content and few found sides. DropSidesOverBed un-finds sides whose inside strip is nearly all
 * bed. ShrunkOffBed pulls unfound sides that overhang the content back onto it. Since ShrunkOffBed
 * moves only unfound sides, a side un-found by DropSidesOverBed is one it may move. A shrunk split
 * is snapped again and reaches for the scan's edges before it is kept.
 */
#include "detection/refine/rules/OverBed.h"

#include "detection/refine/PrintChecks.h"
#include "detection/refine/rules/ScanEdges.h"

#include <algorithm>
#include <cmath>

namespace fq {

namespace {
const TOverBedParams params;
} // namespace

void DropSidesOverBed(const TRuleContext& ctx, TSnappedSplit& part, const std::vector<TCell>& cells) {
  for (int side = 0; side < 4; ++side) {
    const TSideFrame f = SideOf(part.rect, side);
    int near = 0, content = 0;
    for (const TCell& c : cells) {
      // Depth is how far the cell lies inside this side: half the extent less the cell's outward
      // projection from the centre.
      const double depth = f.half - ((c.x - part.rect.cx) * f.nx + (c.y - part.rect.cy) * f.ny);
      if (depth < params.bedInsideFrom.Px(ctx.k) || depth > params.bedInsideTo.Px(ctx.k))
        continue;
      ++near;
      content += c.content ? 1 : 0;
    }
    // Example: with 20 cells in the strip, one content cell gives 10 < 20 and the side is dropped;
    // two give 20, not below 20, and it stays.
    if (near >= params.bedInsideCells && content * params.contentOneIn < near)
      part.good[static_cast<std::size_t>(side)] = false;
  }
}

TSnappedSplit ShrunkOffBed(const TRuleContext& ctx, const TSnappedSplit& split, const std::vector<TCell>& cells,
                           TLength far) {
  const TEdgeRect& rect = split.rect;
  const TAxes axes = AxesOf(rect.angle);
  const int cell = ctx.grid.CellSize();
  // The content's extent along each axis, bin by bin as for a cut: a stray speck of dust
  // far out does not stretch it.
  const auto extent = [&](double px, double py) -> std::optional<std::pair<double, double>> {
    double low = 1e300, high = -1e300;
    for (const TCell& c : cells) {
      const double p = px * (c.x - rect.cx) + py * (c.y - rect.cy);
      low = std::min(low, p);
      high = std::max(high, p);
    }
    if (cells.empty())
      return std::nullopt;
    // Example: a span of 95 px with 10 px cells gives floor(9.5) + 1 = 10 bins.
    const int bins = static_cast<int>(std::floor((high - low) / cell)) + 1;
    std::vector<int> total(static_cast<std::size_t>(bins), 0), content(static_cast<std::size_t>(bins), 0);
    for (const TCell& c : cells) {
      // The farthest cell would land one bin past the end by rounding, so it is clamped into the
      // last bin.
      const auto b = static_cast<std::size_t>(
          std::min(bins - 1, static_cast<int>((px * (c.x - rect.cx) + py * (c.y - rect.cy) - low) / cell)));
      ++total[b];
      content[b] += c.content ? 1 : 0;
    }
    int first = -1, last = -1;
    for (int b = 0; b < bins; ++b)
      if (!EmptyBin(content[static_cast<std::size_t>(b)], total[static_cast<std::size_t>(b)])) {
        first = first < 0 ? b : first;
        last = b;
      }
    if (first < 0)
      return std::nullopt;
    // Bins hold cell centres; the content reaches half a cell beyond them.
    return std::pair<double, double>{low + first * cell - cell / 2.0, low + last * cell + cell / 2.0};
  };
  const auto alongU = extent(axes.ux, axes.uy);
  const auto alongV = extent(axes.vx, axes.vy);
  if (!alongU || !alongV)
    return split;
  const double u0 = alongU->first, u1 = alongU->second, v0 = alongV->first, v1 = alongV->second;
  // Each side's outward distance from the centre, and the content's.
  std::array<double, 4> position{rect.width / 2, rect.height / 2, rect.width / 2, rect.height / 2};
  // The content's outward reach on each side, paired with position entry for entry so the two can
  // be compared.
  const std::array<double, 4> content{-u0, -v0, u1, v1};
  bool overBed = false;
  for (std::size_t side = 0; side < 4; ++side)
    overBed = overBed || (!split.good[side] && position[side] - content[side] >= far.Px(ctx.k));
  if (!overBed)
    return split;
  // Found sides and sides already inside the content are left where they are.
  for (std::size_t side = 0; side < 4; ++side)
    if (!split.good[side] && position[side] > content[side])
      position[side] = content[side];
  TEdgeRect moved = rect;
  moved.width = position[sideLeft] + position[sideRight];
  moved.height = position[sideTop] + position[sideBottom];
  // Example: left and right at 50 with content ending 30 out on the right give width 80 and a
  // shift of -10, so the centre moves 10 px toward the left.
  const double shiftU = (position[sideRight] - position[sideLeft]) / 2;
  const double shiftV = (position[sideBottom] - position[sideTop]) / 2;
  moved.cx += axes.ux * shiftU + axes.vx * shiftV;
  moved.cy += axes.uy * shiftU + axes.vy * shiftV;
  TSnappedSplit snapped = Snap(ctx, moved);
  snapped.source = split.source;
  // The sides that stayed keep what showed them: the snap cannot see a seam or the
  // scan's edge.
  for (std::size_t side = 0; side < 4; ++side)
    snapped.good[side] = snapped.good[side] || split.good[side];
  // Sides still unfound after the snap may yet lie at the scan's edge.
  ReachScanEdges(ctx, snapped);
  // A shrunk split that is not print-shaped is discarded, and the split comes back unchanged.
  if (PrintShaped(snapped, kSmallestPart, ctx.k))
    return snapped;
  return split;
}

bool HoldsNothing(const TSnappedSplit& split, const std::vector<TCell>& cells) {
  // Example: 9 content cells out of 1000 fall below 0.01 × 1000 = 10, so the split has no content.
  const auto contentCount = std::count_if(cells.begin(), cells.end(), [](const TCell& c) { return c.content; });
  const bool noContent =
      cells.empty() || static_cast<double>(contentCount) < params.noContent * static_cast<double>(cells.size());
  return noContent && split.GoodSides() < params.blankSides;
}

} // namespace fq
