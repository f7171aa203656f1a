#include "detection/refine/rules/FadingSides.h"

#include "detection/refine/EdgeProfile.h"
#include "detection/refine/Limits.h"
#include "detection/refine/PrintChecks.h"
#include "detection/refine/SeamProbe.h"
#include "detection/refine/rules/UncoveredPrints.h"
#include "imaging/WorkPool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace fq {

namespace {

const TFadingParams params;

// The side of the rectangle whose outward normal points most towards the other's centre.
int FacingSide(const TEdgeRect& rect, const TEdgeRect& other) {
  int facing = 0;
  double most = -1e300;
  for (int side = 0; side < 4; ++side) {
    const TSideFrame f = SideOf(rect, side);
    const double towards = (other.cx - rect.cx) * f.nx + (other.cy - rect.cy) * f.ny;
    if (towards > most) {
      most = towards;
      facing = side;
    }
  }
  return facing;
}

// Whether the edge beyond the side ends a faded part: a paper edge leaves a thin line;
// a faded print's edge may be a plain step on the lid, and then a faint trace of the
// picture shows between it and the side (where a white border ends on a white lid,
// beyond it is only lid up to the next print's edge, and prints laid in rows leave a
// strip of plain lid up to the neighbour's).
bool FadedUpTo(const TRuleContext& ctx, const TEdgeRect& rect, int side, const TSeam& edge) {
  if (edge.lineScore >= params.paperLine)
    return true;
  if (edge.score < params.plainStep)
    return false;
  const TSideFrame f = SideOf(rect, side);
  const double sign = side == sideLeft || side == sideTop ? -1 : 1;
  const double reach = sign * edge.offset;
  // From the old side to the edge; cells on either line take in the edges themselves,
  // so the trace is looked for between them.
  const TEdgeRect faded =
      WithSideAt(WithSideAt(rect, side, reach), (side + 2) % 4, -(f.half - (reach - f.half) / 2));
  const std::vector<TCell> gap = ctx.grid.CellsIn(faded, kCellInset.Px(ctx.k));
  const auto trace = std::count_if(gap.begin(), gap.end(), [](const TCell& c) { return c.content; });
  return trace > 0 && params.traceOneIn * trace >= static_cast<std::ptrdiff_t>(gap.size());
}

// A plain backdrop (a passport photo's grey or light blue) on a lid of nearly its colour
// ends in a step too faint for a seam, which only shows on the profile averaged along
// the side. On each half of the side, that profile outward from just beyond it is paper
// of one colour off the lid's, then steps to the lid's colour and stays there. Returns
// the step's distance from the rectangle's centre along the side's normal, when both
// halves agree on it.
std::optional<double> BackdropEdge(const TRuleContext& ctx, const TEdgeRect& rect, int side, double farthest) {
  const TSideFrame f = SideOf(rect, side);
  const double k = ctx.k;
  const int first = params.backdropFirst;
  const int last = static_cast<int>((farthest - f.half) / k);
  if (last <= first + params.backdropLevelSteps + params.backdropLidSteps)
    return std::nullopt;
  std::array<double, 2> edges{};
  for (std::size_t half = 0; half < 2; ++half) {
    const double t = (half == 0 ? -1 : 1) * f.length / 4;
    const TProfile profile(ctx.raster, f.ox + f.ax * t, f.oy + f.ay * t, f.nx * k, f.ny * k, f.ax, f.ay,
                           params.backdropShare * f.length / 4, first, last, 3 * k);
    const auto value = [&](int s, std::size_t c) { return static_cast<double>((*profile.At(s))[c]); };
    // As far as the profile stays on the scan.
    int end = first;
    while (end < last && profile.Inside(end + 1))
      ++end;
    if (!profile.Inside(first))
      return std::nullopt;
    TColour paper{};
    for (std::size_t c = 0; c < 3; ++c) {
      double sum = 0;
      for (int s = first; s < first + params.backdropLevelSteps; ++s)
        sum += value(s, c);
      paper[c] = static_cast<float>(sum / params.backdropLevelSteps);
    }
    // Out along the paper to the first sample off its colour.
    int s = first + params.backdropLevelSteps;
    while (s <= end && WithinLevels(*profile.At(s), paper, params.paperLevels))
      ++s;
    const int lidFrom = s + params.backdropStepWidth;
    if (lidFrom + params.backdropLidSteps > end)
      return std::nullopt;
    // Lid from just past the step on, of the bed map's colour there or the lid's typical
    // one (the map may have taken in some of the backdrop, beside the split), and the
    // paper off both.
    const TColour& typical = ctx.grid.Typical();
    if (WithinLevels(paper, typical, params.lidLevels))
      return std::nullopt;
    for (int at = lidFrom; at < lidFrom + params.backdropLidSteps; ++at) {
      const TColour bed = ctx.bed.At(profile.X(at), profile.Y(at));
      const TColour& there = *profile.At(at);
      if (WithinLevels(paper, bed, params.lidLevels) ||
          !(WithinLevels(there, bed, params.lidLevels) || WithinLevels(there, typical, params.lidLevels)))
        return std::nullopt;
    }
    const auto gradient = [&](int i) {
      double g = 0;
      for (std::size_t c = 0; c < 3; ++c)
        g = std::max(g, std::fabs(value(i + 1, c) - value(i - 1, c)) / 2);
      return g;
    };
    edges[half] = SteepestChange(gradient, std::max(first + 1, s - 2), std::min(end - 1, s + 1));
  }
  if (std::fabs(edges[0] - edges[1]) > params.backdropAgree)
    return std::nullopt;
  return f.half + k * (edges[0] + edges[1]) / 2;
}

// A faded side's extension that one other split stood in the way of: the side, a
// point of the line it would move onto, and the other split.
struct THeldBack {
  int side = 0;
  double x = 0, y = 0;
  std::size_t by = 0;
};

void ExtendFadedSidesOf(const TRuleContext& ctx, TSnappedSplit& split, std::size_t at,
                        const std::vector<TSnappedSplit>& splits, std::optional<THeldBack>& heldBack) {
  if (split.asFitted)
    return;
  for (int side = 0; side < 4; ++side) {
    const TSideFrame f = SideOf(split.rect, side);
    const bool partsWidth = side == sideLeft || side == sideRight;
    const double sign = side == sideLeft || side == sideTop ? -1 : 1;
    const double across = partsWidth ? split.rect.width : split.rect.height;
    // Room beyond the side inside the scan.
    const double endX = f.ox + f.nx * params.room.Px(ctx.k), endY = f.oy + f.ny * params.room.Px(ctx.k);
    if (endX < 0 || endY < 0 || endX > ctx.grid.RasterWidth() - 1 || endY > ctx.grid.RasterHeight() - 1)
      continue;
    // Content next to the side, inside: the picture has not yet faded there.
    TEdgeRect inner = WithSideAt(split.rect, side, f.half);
    inner = WithSideAt(inner, (side + 2) % 4, -(f.half - params.inner.Px(ctx.k)));
    const std::vector<TCell> near = ctx.grid.CellsIn(inner, 0);
    const auto content = std::count_if(near.begin(), near.end(), [](const TCell& c) { return c.content; });
    if (near.empty() || static_cast<double>(content) < params.innerContent * static_cast<double>(near.size()))
      continue;
    // A paper edge (thin line) or a picture's edge inside a border (a sharp step) is
    // where the walk should stop; a fade is neither. Most sides are plainly such an
    // edge, as every fourth sample along them shows; the others are judged on every
    // sample.
    const auto edgeHere = [](const std::optional<TSeam>& seam, double margin) {
      return seam && (seam->lineScore >= params.paperLine + margin || seam->score >= kSeamScore + margin);
    };
    if (edgeHere(SeamNear(ctx, split.rect, partsWidth, sign * f.half, params.edgeHere.Px(ctx.k), params.turn, 0.125,
                          kCoarseStride),
                 params.coarseMargin))
      continue;
    if (edgeHere(SeamNear(ctx, split.rect, partsWidth, sign * f.half, params.edgeHere.Px(ctx.k), params.turn), 0))
      continue;
    const double from = f.half + params.room.Px(ctx.k);
    const double to = f.half + params.farthest * across;
    std::optional<double> reach = BackdropEdge(ctx, split.rect, side, to);
    if (!reach) {
      const std::optional<TSeam> edge =
          SeamNear(ctx, split.rect, partsWidth, sign * (from + to) / 2, (to - from) / 2, params.turn);
      if (!edge || edge->score < kSeamScore || !FadedUpTo(ctx, split.rect, side, *edge))
        continue;
      reach = sign * edge->offset;
    }
    const TEdgeRect grown = WithSideAt(split.rect, side, *reach);
    std::vector<std::size_t> inTheWay;
    for (std::size_t other = 0; other < splits.size(); ++other)
      if (other != at && OverlapShare(grown, splits[other].rect) > params.inTheWay)
        inTheWay.push_back(other);
    if (!inTheWay.empty()) {
      if (inTheWay.size() == 1 && !heldBack) {
        const TSideFrame g = SideOf(grown, side);
        heldBack = THeldBack{side, g.ox, g.oy, inTheWay.front()};
      }
      continue;
    }
    split.rect = grown;
    split.good[static_cast<std::size_t>(side)] = true;
  }
}

} // namespace

void ExtendFadedSides(const TRuleContext& ctx, std::vector<TSnappedSplit>& splits, int threads) {
  const std::vector<TSnappedSplit> before = splits;
  std::vector<std::optional<THeldBack>> heldBack(splits.size());
  TWorkPool::Shared().ForEach(splits.size(),
                              [&](std::size_t at) { ExtendFadedSidesOf(ctx, splits[at], at, before, heldBack[at]); },
                              {.maxThreads = threads});
  std::vector<std::uint8_t> clash(splits.size(), 0);
  for (std::size_t i = 0; i < splits.size(); ++i)
    for (std::size_t j = 0; j < splits.size(); ++j)
      if (i != j && OverlapShare(splits[i].rect, splits[j].rect) > params.inTheWay &&
          OverlapShare(before[i].rect, before[j].rect) <= params.inTheWay)
        clash[i] = 1;
  for (std::size_t i = 0; i < splits.size(); ++i) {
    if (clash[i])
      splits[i] = before[i];
    Record(ctx, "faded side", before[i].rect, splits[i].rect);
  }
  // A faded part held back by one split whose side facing it was not found: that split
  // was fitted over the faded part too (hardly different from the bed, it joined the
  // print beyond). It ends where the faded part begins, when it is a plausible print
  // so, and the faded side moves out.
  std::vector<std::uint8_t> changed(splits.size(), 0);
  for (std::size_t i = 0; i < splits.size(); ++i) {
    if (!heldBack[i] || clash[i] || changed[i])
      continue;
    const THeldBack& held = *heldBack[i];
    const std::size_t j = held.by;
    // Other sides of this split may have moved since.
    const TSideFrame f = SideOf(splits[i].rect, held.side);
    const TEdgeRect grown = WithSideAt(splits[i].rect, held.side,
                                       (held.x - splits[i].rect.cx) * f.nx + (held.y - splits[i].rect.cy) * f.ny);
    if (clash[j] || changed[j] || splits[j].good[static_cast<std::size_t>(FacingSide(splits[j].rect, grown))])
      continue;
    std::optional<TSnappedSplit> trimmed = OffSplitsFound(ctx, splits[j], {TSnappedSplit{.rect = grown}});
    if (!trimmed || !Plausible(ctx, *trimmed) || OverlapShare(trimmed->rect, grown) > params.inTheWay)
      continue;
    trimmed->source = splits[j].source;
    Record(ctx, "gave way to a faded side", splits[j].rect, trimmed->rect);
    Record(ctx, "faded side", splits[i].rect, grown);
    splits[j] = *trimmed;
    splits[i].rect = grown;
    splits[i].good[static_cast<std::size_t>(held.side)] = true;
    changed[i] = changed[j] = 1;
  }
}

} // namespace fq
