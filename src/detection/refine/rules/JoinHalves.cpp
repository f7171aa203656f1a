#include "detection/refine/rules/JoinHalves.h"

#include "detection/refine/SeamProbe.h"
#include "detection/refine/rules/ScanEdges.h"
#include "detection/refine/rules/SidesOnSeams.h"

#include <algorithm>
#include <cmath>

namespace fq {

namespace {

const TJoinParams params;

std::optional<TSnappedSplit> Joined(const TRuleContext& ctx, const TSnappedSplit& a, const TSnappedSplit& b) {
  if (std::fabs(a.rect.angle - b.rect.angle) > params.sameAngle)
    return std::nullopt;
  const TAxes axes = AxesOf(a.rect.angle);
  // b's extent on a's axes, from a's centre.
  double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
  for (const TFPoint& p : Outline(b.rect)) {
    const double dx = static_cast<double>(p.X) - 0.5 - a.rect.cx;
    const double dy = static_cast<double>(p.Y) - 0.5 - a.rect.cy;
    const double u = axes.ux * dx + axes.uy * dy;
    const double v = axes.vx * dx + axes.vy * dy;
    u0 = std::min(u0, u);
    u1 = std::max(u1, u);
    v0 = std::min(v0, v);
    v1 = std::max(v1, v);
  }
  const double hw = a.rect.width / 2, hh = a.rect.height / 2;
  const double line = params.commonLine.Px(ctx.k), overlap = params.overlap.Px(ctx.k);
  // The gap between them along each axis (negative when they overlap): b after a, or
  // b before a.
  const double gapV = std::max(v0 - hh, -hh - v1);
  const double gapU = std::max(u0 - hw, -hw - u1);
  // A light band may cross a print over up to 60 % of the shorter half's length.
  const double widest = params.widestBand * std::min(std::min(a.rect.width, a.rect.height), std::min(u1 - u0, v1 - v0));
  // Stacked: common left and right lines, one's bottom at the other's top.
  const bool stacked = std::fabs(u0 + hw) <= line && std::fabs(u1 - hw) <= line && gapV >= -overlap && gapV <= widest;
  const bool beside = !stacked && std::fabs(v0 + hh) <= line && std::fabs(v1 - hh) <= line && gapU >= -overlap &&
                      gapU <= widest;
  if (!stacked && !beside)
    return std::nullopt;
  const double lowU = std::min(-hw, u0), highU = std::max(hw, u1);
  const double lowV = std::min(-hh, v0), highV = std::max(hh, v1);
  TEdgeRect whole = a.rect;
  const double mu = (lowU + highU) / 2, mv = (lowV + highV) / 2;
  whole.cx += axes.ux * mu + axes.vx * mv;
  whole.cy += axes.uy * mu + axes.vy * mv;
  whole.width = highU - lowU;
  whole.height = highV - lowV;
  // Where they meet, from the whole's centre along the axis that parts them.
  const double gap = stacked ? gapV : gapU;
  const double meet = stacked ? (v0 - hh > -hh - v1 ? (hh + v0) / 2 : (v1 - hh) / 2) - mv
                              : (u0 - hw > -hw - u1 ? (hw + u0) / 2 : (u1 - hw) / 2) - mu;
  if (gap <= params.meeting.Px(ctx.k)) {
    // Meeting halves: no seam along the line where they meet.
    const std::optional<TSeam> seam = SeamNear(ctx, whole, beside, meet, params.meeting.Px(ctx.k), params.sameAngle);
    if (seam && seam->score >= params.meetingSeam)
      return std::nullopt;
  } else {
    // Halves apart: the paper's sides go on across the gap, as a step or a shadow
    // line, where two prints apart leave bed.
    TEdgeRect zone = whole;
    const double ax = stacked ? axes.vx : axes.ux, ay = stacked ? axes.vy : axes.uy;
    zone.cx = whole.cx + ax * meet;
    zone.cy = whole.cy + ay * meet;
    (stacked ? zone.height : zone.width) = gap;
    if (!PaperSidesRunAcross(ctx, zone, stacked))
      return std::nullopt;
  }
  TSnappedSplit joined = Snap(ctx, whole);
  if (joined.GoodSides() < kSidesOfAPrint)
    PlaceOnSeams(ctx, joined);
  else
    ReachScanEdges(ctx, joined);
  if (joined.GoodSides() < kSidesOfAPrint)
    return std::nullopt;
  joined.source = a.source != kNoSource ? a.source : b.source;
  return joined;
}

} // namespace

bool PaperSidesRunAcross(const TRuleContext& ctx, const TEdgeRect& gap, bool stacked) {
  // A gap narrower than the shortest seam that can be scored is judged over that length.
  TEdgeRect zone = gap;
  double& length = stacked ? zone.height : zone.width;
  length = std::max(length, kShortestSeam.Px(ctx.k) + 1);
  const double half = stacked ? zone.width / 2 : zone.height / 2;
  for (const double side : {-half, half}) {
    const std::optional<TSeam> paper =
        SeamNear(ctx, zone, stacked, side, params.paperSideReach.Px(ctx.k), params.sameAngle);
    if (!paper || paper->score < params.paperSide)
      return false;
  }
  return true;
}

void JoinHalves(const TRuleContext& ctx, std::vector<TSnappedSplit>& splits) {
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < splits.size() && !joined; ++i)
      for (std::size_t j = i + 1; j < splits.size() && !joined; ++j) {
        const std::optional<TSnappedSplit> whole = Joined(ctx, splits[i], splits[j]);
        if (!whole)
          continue;
        Record(ctx, "halves joined", splits[i].rect, whole->rect);
        Record(ctx, "halves joined", splits[j].rect, whole->rect);
        splits[i] = *whole;
        splits.erase(splits.begin() + static_cast<std::ptrdiff_t>(j));
        joined = true;
      }
  }
}

} // namespace fq
