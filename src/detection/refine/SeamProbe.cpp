/*
 * Places one seam near a given offset on a rectangle and samples what lies beside a seam. SeamNear
 * resamples a band around the offset (BandAround) and takes one of three paths. A stride above 1
 * gives one strided grid search. A reach wider than kCoarseReach gives a coarse search whose best
 * four candidates are each re-scored finely through Confirmed, which calls SeamNear again.
 * Otherwise FindSeams scores every sample. BedBeside and PaperBeside share ShareBeside, which
 * differs only in the colour test.
 */
#include "detection/refine/SeamProbe.h"

#include "detection/refine/Limits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace fq {

namespace {

// The share of the seam's length along which every pixel 5, 7 and 9 px beside it,
// towards (nx, ny), is of the kind asked for (pixels off the scan are of none).
template <class Kind>
[[nodiscard]] double ShareBeside(const TRuleContext& ctx, const TEdgeRect& rect, const TSeam& seam, double nx,
                                 double ny, const Kind& ofKind) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  SeamEnds(rect, seam, x0, y0, x1, y1);
  const double length = std::hypot(x1 - x0, y1 - y0);
  // One sample per 4k px of seam, never fewer than one: a 400 px seam at k = 1 gives 100 samples,
  // which also keeps the final division safe.
  const int samples = std::max(1, static_cast<int>(length / (4 * ctx.k)));
  int found = 0;
  for (int i = 0; i < samples; ++i) {
    const double t = (i + 0.5) / samples;
    bool all = true;
    for (const double d : {5.0, 7.0, 9.0}) {
      const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t + nx * d * ctx.k));
      const int y = static_cast<int>(std::lround(y0 + (y1 - y0) * t + ny * d * ctx.k));
      // A point off the raster fails the whole sample, so seams near the scan's edge score lower.
      if (x < 0 || y < 0 || x >= ctx.raster.Width() || y >= ctx.raster.Height()) {
        all = false;
        break;
      }
      // Pixels are read as 3 bytes each, taken in order as the colour's three channels.
      const std::uint8_t* pixel = ctx.raster.Row(y) + static_cast<std::size_t>(x) * 3;
      all = ofKind(TColour{static_cast<float>(pixel[0]), static_cast<float>(pixel[1]), static_cast<float>(pixel[2])});
      if (!all)
        break;
    }
    found += all ? 1 : 0;
  }
  return static_cast<double>(found) / samples;
}

} // namespace

std::optional<TSeam> SeamNear(const TRuleContext& ctx, const TEdgeRect& rect, bool partsWidth, double offset,
                              double reach, double maxTurn, double turnStep, int stride, std::optional<TColour> bed) {
  TSeamSearch near;
  near.bed = bed;
  near.maxTurn = maxTurn;
  near.turnStep = turnStep;
  // minPart and nearOffset are zeroed because the band is already centred on offset, so reach
  // alone bounds the lines around the band's middle.
  near.minPart = {};
  near.nearOffset = 0;
  near.reach = reach;
  const TEdgeRect band = BandAround(ctx, rect, partsWidth, offset, reach, maxTurn);
  const TSeamWays way = partsWidth ? TSeamWays::PartingWidth : TSeamWays::PartingHeight;
  if (stride > 1) {
    std::vector<TSeam> found = TSeamGrid(ctx.raster, band, ctx.k, {}, stride, way).Find(partsWidth, near, 1);
    if (found.empty())
      return std::nullopt;
    // Offsets found are measured from the band's centre; adding offset makes them relative to the
    // rectangle's centre.
    found.front().offset += offset;
    return found.front();
  }
  if (reach > kCoarseReach.Px(ctx.k)) {
    const TSeamGrid coarse(ctx.raster, band, ctx.k, {}, kCoarseStride, way);
    std::optional<TSeam> best;
    for (TSeam candidate : coarse.Find(partsWidth, near, 4)) {
      candidate.offset += offset;
      std::optional<TSeam> seam = Confirmed(ctx, rect, candidate, near);
      // A candidate that fails confirmation, or whose confirmed place drifted more than reach from
      // offset, stands as the coarse seam itself.
      if (!seam || std::fabs(seam->offset - offset) > reach)
        seam = candidate;
      // The strict comparison keeps the earlier candidate on equal score plus lineScore.
      if (!best || seam->score + seam->lineScore > best->score + best->lineScore)
        best = seam;
    }
    return best;
  }
  std::vector<TSeam> found = FindSeams(ctx.raster, band, ctx.k, partsWidth, near, 1);
  if (found.empty())
    return std::nullopt;
  found.front().offset += offset;
  return found.front();
}

std::optional<TSeam> Confirmed(const TRuleContext& ctx, const TEdgeRect& rect, const TSeam& coarse,
                               const TSeamSearch& search) {
  if (coarse.score < kCoarseFloor)
    return std::nullopt;
  // The search runs again on every sample, centred on the coarse offset within kFineReach, with
  // the same turn limits and bed colour.
  return SeamNear(ctx, rect, coarse.partsWidth, coarse.offset, kFineReach.Px(ctx.k), search.maxTurn, search.turnStep, 1,
                  search.bed);
}

TEdgeRect BandAround(const TRuleContext& ctx, const TEdgeRect& rect, bool partsWidth, double offset, double reach,
                                   double maxTurn) {
  const TAxes axes = AxesOf(rect.angle);
  const double ax = partsWidth ? axes.ux : axes.vx;
  const double ay = partsWidth ? axes.uy : axes.vy;
  const double along = partsWidth ? rect.height : rect.width;
  // The room is rounded up to whole 2k-px samples: at k = 1, along 600 and maxTurn 2, 300·tan 2° +
  // 20 ≈ 30.5 rounds to 32, under the 36 cap.
  const double step = 2 * ctx.k;
  const double room =
      std::min(36 * ctx.k, step * std::ceil((along / 2 * std::tan(maxTurn * kDegree) + 20 * ctx.k) / step));
  TEdgeRect band = rect;
  band.cx += ax * offset;
  band.cy += ay * offset;
  (partsWidth ? band.width : band.height) = 2 * (reach + room);
  return band;
}

double BedBeside(const TRuleContext& ctx, const TEdgeRect& rect, const TSeam& seam, double nx, double ny) {
  const TColour& bed = ctx.grid.Typical();
  return ShareBeside(ctx, rect, seam, nx, ny,
                     [&](const TColour& colour) { return WithinLevels(colour, bed, kBedLevels); });
}

double PaperBeside(const TRuleContext& ctx, const TEdgeRect& rect, const TSeam& seam, double nx, double ny) {
  const TColour& bed = ctx.grid.Typical();
  return ShareBeside(ctx, rect, seam, nx, ny, [&](const TColour& colour) {
    // Light paper that is also within kBedLevels of the typical bed colour does not count, so a
    // pale bed is not taken for a border.
    return PaperColour(colour) && !WithinLevels(colour, bed, kBedLevels);
  });
}

} // namespace fq
