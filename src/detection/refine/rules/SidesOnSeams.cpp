/*
 * Moves the sides that no walk from the bed found onto straight seams near them, and may turn the
 * split by those seams. PlaceOnSeams counts the walked sides before ReachScanEdges and
 * FitSidesToSeams mark more sides good, so only the walks decide whether to turn. FitSidesToSeams
 * gathers each moved side's seam turn, and TurnBy applies their mean. OwnEdge checks which way the
 * bed lies beside a seam and may swap it for one further in.
 */
#include "detection/refine/rules/SidesOnSeams.h"

#include "detection/refine/SeamProbe.h"
#include "detection/refine/rules/ScanEdges.h"

#include <algorithm>
#include <cmath>

namespace fq {

namespace {
const TSidesOnSeamsParams params;
} // namespace

TSeam OwnEdge(const TRuleContext& ctx, const TEdgeRect& rect, int side, const TSeam& found) {
  const TSideFrame f = SideOf(rect, side);
  const auto bedOutside = [&](const TSeam& seam) {
    // Bed along the seam's outward side minus bed along its inward side; below zero means the bed
    // lies inside, on the part's side.
    return BedBeside(ctx, rect, seam, f.nx, f.ny) - BedBeside(ctx, rect, seam, -f.nx, -f.ny);
  };
  // Keeps the seam unless the bed inside exceeds the bed outside by more than bedSideMargin.
  if (bedOutside(found) >= -params.bedSideMargin)
    return found;
  const bool partsWidth = side == sideLeft || side == sideRight;
  const double sign = side == sideLeft || side == sideTop ? -1 : 1;
  const double within = params.ownEdgeRange.Px(ctx.k) / 2;
  // Centre of the inward search band. With ownEdgeFrom 4 px and within 10 px, a right side's seam
  // at offset 100 gives at = 86.
  const double at = found.offset - sign * (params.ownEdgeFrom.Px(ctx.k) + within);
  TSeamSearch near;
  near.minPart = {};
  near.reach = within;
  for (TSeam seam :
       FindSeams(ctx.raster, BandAround(ctx, rect, partsWidth, at, within, near.maxTurn), ctx.k, partsWidth, near, 4)) {
    // Seams come back relative to the band, so adding at puts them in the side's frame.
    seam.offset += at;
    // Stricter than the first test: the bed must clearly lie outside. The first of up to four
    // seams that passes wins.
    if (seam.score >= kSeamScore && bedOutside(seam) > params.bedSideMargin)
      return seam;
  }
  return found;
}

void FitSidesToSeams(const TRuleContext& ctx, TSnappedSplit& part, std::vector<double>& turns,
                     std::optional<double> reach) {
  for (int side = 0; side < 4; ++side) {
    if (part.good[static_cast<std::size_t>(side)])
      continue;
    const bool partsWidth = side == sideLeft || side == sideRight;
    const double sign = side == sideLeft || side == sideTop ? -1 : 1;
    // Searches round the side's current signed position, sign * half.
    std::optional<TSeam> found = SeamNear(ctx, part.rect, partsWidth, sign * SideOf(part.rect, side).half,
                                         reach.value_or(params.sideReach.Px(ctx.k)));
    if (!found || found->score < kSeamScore)
      continue;
    found = OwnEdge(ctx, part.rect, side, *found);
    part.rect = WithSideAt(part.rect, side, sign * found->offset);
    part.good[static_cast<std::size_t>(side)] = true;
    turns.push_back(found->turn);
  }
}

void PlaceOnSeams(const TRuleContext& ctx, TSnappedSplit& split) {
  // Counted before the steps below mark sides good, so it reflects the walks alone.
  const auto walked = std::count(split.good.begin(), split.good.end(), true);
  ReachScanEdges(ctx, split);
  std::vector<double> turns;
  FitSidesToSeams(ctx, split, turns);
  // With two or more walked sides, the split keeps the angle those sides gave it.
  if (walked < 2)
    TurnBy(split, turns);
}

void TurnBy(TSnappedSplit& split, const std::vector<double>& turns) {
  if (turns.empty())
    return;
  double sum = 0;
  for (const double turn : turns)
    sum += turn;
  // For example, turns of 1 and 2 degrees add 1.5 to the angle.
  split.rect.angle += sum / static_cast<double>(turns.size());
}

} // namespace fq
