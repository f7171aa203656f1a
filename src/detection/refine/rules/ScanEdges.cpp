#include "detection/refine/rules/ScanEdges.h"

#include "detection/refine/SeamProbe.h"

#include <algorithm>
#include <cmath>

namespace fq {

namespace {

const TScanEdgeParams params;

// Whether content comes within contentReach of the scan's edge that the side faces along
// at least half of the side's span: a print lying a few pixels off the edge leaves a
// sliver of bed too thin for a walk.
bool ContentAtScanEdge(const TRuleContext& ctx, const TSideFrame& f) {
  const bool vertical = std::fabs(f.nx) > std::fabs(f.ny);
  const double border = vertical ? (f.nx < 0 ? -0.5 : ctx.grid.RasterWidth() - 0.5)
                                 : (f.ny < 0 ? -0.5 : ctx.grid.RasterHeight() - 0.5);
  const double inset = ctx.grid.CellSize() / 2.0;
  const int depths = std::max(1, static_cast<int>(std::lround(params.contentReach.Px(ctx.k) / ctx.grid.CellSize())));
  const int samples = std::max(3, static_cast<int>(f.length / ctx.grid.CellSize()));
  int content = 0;
  for (int i = 0; i < samples; ++i) {
    const double t = -f.length / 2 + (i + 0.5) * f.length / samples;
    const double along = vertical ? f.oy + f.ay * t : f.ox + f.ax * t;
    bool reached = false;
    for (int d = 0; d < depths && !reached; ++d) {
      const double depth = inset + d * ctx.grid.CellSize();
      const double edge = border + (border < 0 ? depth : -depth);
      reached = vertical ? ctx.grid.ContentAt(edge, along) : ctx.grid.ContentAt(along, edge);
    }
    content += reached ? 1 : 0;
  }
  return 2 * content >= samples;
}

// Whether content fills the strip between the side and the scan's edge, distance away
// (in fullStrip of its cells).
bool ContentToScanEdge(const TRuleContext& ctx, const TSideFrame& f, double distance) {
  const double cell = ctx.grid.CellSize();
  const int samples = std::max(3, static_cast<int>(f.length / cell));
  const int depths = std::max(1, static_cast<int>(distance / cell));
  int content = 0;
  for (int i = 0; i < samples; ++i)
    for (int d = 0; d < depths; ++d) {
      const double t = -f.length / 2 + (i + 0.5) * f.length / samples;
      const double depth = (d + 0.5) * distance / depths;
      content += ctx.grid.UnlikeBedAt(f.ox + f.ax * t + f.nx * depth, f.oy + f.ay * t + f.ny * depth) ? 1 : 0;
    }
  return content >= params.fullStrip * samples * depths;
}

} // namespace

void ClipToScan(const TRuleContext& ctx, TSnappedSplit& split) {
  for (int side = 0; side < 4; ++side) {
    const TSideFrame f = SideOf(split.rect, side);
    const double beyond = BeyondScanEdge(f, ctx.grid.RasterWidth(), ctx.grid.RasterHeight());
    if (beyond > params.onEdge) {
      split.rect = WithSideAt(split.rect, side, f.half - beyond);
      split.asFitted = false;
    }
  }
}

void ReachScanEdges(const TRuleContext& ctx, TSnappedSplit& split) {
  for (int side = 0; side < 4; ++side) {
    if (split.good[static_cast<std::size_t>(side)])
      continue;
    const TSideFrame f = SideOf(split.rect, side);
    const double distance = -BeyondScanEdge(f, ctx.grid.RasterWidth(), ctx.grid.RasterHeight());
    const bool reached = distance <= params.nearEdge.Px(ctx.k)
                             ? ContentAtScanEdge(ctx, f)
                             : distance < kSmallestPrint.Px(ctx.k) && ContentToScanEdge(ctx, f, distance);
    if (!reached)
      continue;
    split.good[static_cast<std::size_t>(side)] = true;
    // A paper edge paperInside or more inside the scan's edge shows as a seam against the
    // bed there. The inner edge of a white border running off the scan steps as well,
    // with light paper beyond it instead; a split grown over its border out to the scan's
    // edge has its side there already.
    const double atBorder = f.half + distance;
    const double low =
        std::max(std::min(f.half, atBorder), atBorder - params.nearEdge.Px(ctx.k)) - params.contentReach.Px(ctx.k);
    const double high = atBorder - params.paperInside.Px(ctx.k);
    const bool borderOffScan = split.whiteBorder && distance <= params.borderAtEdge.Px(ctx.k);
    if (high > low && !borderOffScan) {
      const double sign = side == sideLeft || side == sideTop ? -1 : 1;
      const std::optional<TSeam> edge =
          SeamNear(ctx, split.rect, side == sideLeft || side == sideRight, sign * (low + high) / 2, (high - low) / 2);
      if (edge && edge->score >= kSeamScore && PaperBeside(ctx, split.rect, *edge, f.nx, f.ny) < params.paperBeyond) {
        split.rect = WithSideAt(split.rect, side, sign * edge->offset);
        continue;
      }
    }
    // Nothing of a print shows beyond the scan's edge either.
    if (distance > 0 || distance < -params.onEdge)
      split.rect = WithSideAt(split.rect, side, atBorder);
  }
}

} // namespace fq
