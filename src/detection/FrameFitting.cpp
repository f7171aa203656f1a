#include "detection/FrameFitting.h"

#include "analysis/Clusters.h"
#include "detection/Rounding.h"
#include "detection/SplitGeometry.h"
#include "detection/TakenMap.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace fq {

namespace {

// For a seed of each direction: the direction of its horizontal neighbour and the
// bearing towards it, the same for its vertical neighbour, and the diagonal's direction.
struct TPartnerPlan {
  std::int32_t horizontalDir;
  int horizontalBearing;
  std::int32_t verticalDir;
  int verticalBearing;
  std::int32_t diagonalDir;
};

constexpr std::array<TPartnerPlan, 5> kPartnerPlans{{
    {0, 0, 0, 0, 0},                                                                 // no direction 0
    {kCornerBottomLeft, 180, kCornerTopRight, 270, kCornerTopLeft},                  // seed bottom-right
    {kCornerBottomRight, 0, kCornerTopLeft, 270, kCornerTopRight},                   // seed bottom-left
    {kCornerTopLeft, 180, kCornerBottomRight, 90, kCornerBottomLeft},                // seed top-right
    {kCornerTopRight, 0, kCornerBottomLeft, 90, kCornerBottomRight},                 // seed top-left
}};

long double Distance(TFPoint a, TFPoint b) {
  const long double dx = b.X - a.X;
  const long double dy = b.Y - a.Y;
  return std::sqrt(dx * dx + dy * dy);
}

long double BearingBetween(TFPoint from, TFPoint to) { return Bearing(from.X, from.Y, to.X, to.Y); }

// The plausibility tests of a freshly built split, in their order.
bool PlausibleFit(const TFrame& split, const TFitContext& context) {
  const long double rasterArea =
      static_cast<long double>(context.rasterWidth) * static_cast<long double>(context.rasterHeight);
  const long double percent = rasterArea <= 0 ? 0 : split.width * split.height / rasterArea * 100;
  const bool overlapped =
      TakenScore(split, kFittingOverlapLimit, context.visual, context.takenMap) >= kOverlappedScore;
  return percent >= MinAreaPercent && split.width > 0 && split.height > 0 &&
         std::fabs(split.rotangle) <= context.calibration.angleThreshold &&
         split.width / split.height <= MaxSideRatio && split.height / split.width <= MaxSideRatio && !overlapped &&
         percent <= MaxAreaPercent;
}

} // namespace

int FindPartnerCorner(const TCorners& corners, std::int32_t dir, int from, int bearing, int angleThreshold) {
  const TCorner& origin = corners[static_cast<std::size_t>(from)];
  long double best = kInitialBestDistance;
  int result = -1;
  int lo = bearing - angleThreshold;
  if (lo < 0)
    lo += 360;
  int hi = bearing + angleThreshold;
  if (hi >= 360)
    hi -= 360;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const TCorner& candidate = corners[i];
    if (static_cast<int>(i) == from || candidate.dir != dir || candidate.objno != kCornerFree)
      continue;
    const std::int64_t dx = static_cast<std::int64_t>(candidate.x) - origin.pt.X;
    const std::int64_t dy = static_cast<std::int64_t>(candidate.y) - origin.pt.Y;
    const long double distance = std::sqrt(static_cast<long double>(dx * dx + dy * dy));
    const long double angle = Bearing(origin.pt.X, origin.pt.Y, candidate.x, candidate.y);
    const bool inWindow = lo < hi ? (lo <= angle && angle <= hi) : (angle >= lo || angle <= hi);
    if (distance <= best && inWindow) {
      best = distance;
      result = static_cast<int>(i);
    }
  }
  return result;
}

bool FitSplit(TCorners& corners, int f, int c, int h, int s, const TFitContext& context) {
  const std::array<int, 4> corner{f, c, h, s};
  for (const int index : corner)
    if (index < 0)
      return false;

  std::array<TFPoint, 4> p{};
  for (std::size_t i = 0; i < 4; ++i) {
    const TPoint cell = corners[static_cast<std::size_t>(corner[i])].pt;
    p[i] = {cell.X * static_cast<long double>(context.visual.invratio),
            cell.Y * static_cast<long double>(context.visual.invratio)};
  }

  // Four corners of a photo lie on one circle about its centre; a set that does not is
  // not a rectangle, and its corners stay free for other seeds.
  const TFPoint centre{std::fabs(p[3].X + p[0].X) / 2, std::fabs(p[2].Y + p[1].Y) / 2};
  std::array<long double, 4> radius{};
  for (std::size_t i = 0; i < 4; ++i)
    radius[i] = Distance(p[i], centre);
  const long double mean = (radius[0] + radius[1] + radius[2] + radius[3]) / 4;
  for (const long double r : radius)
    if (std::fabs(mean - r) > kRadiusTolerance * mean)
      return false;

  const auto k = static_cast<std::int32_t>(context.splits.size());
  context.splits.emplace_back();
  {
    TFrame& split = context.splits.back();
    split.pts = p;
    split.order = 0;
  }
  for (const int index : {s, h, c, f})
    corners[static_cast<std::size_t>(index)].objno = k;

  TFrame& split = context.splits.back();
  UpdateSplitFromCorners(split, true, context.calibration.autoExpand);
  split.centerpt.X -= kFittedCentreShift;
  split.centerpt.Y -= kFittedCentreShift;

  // The skew from the corners as found: the traversal P3 -> P2 -> P0 -> P1 -> P3 runs
  // along edges of bearing near 0, 90, 180 and 270 for a seed at the top-left. Seeds
  // at the right come out near 90 off for some skews and fail the angle test; their
  // photo is then found from its left corners, which the column scan meets first.
  long double a1 = BearingBetween(p[3], p[2]);
  if (a1 > 270)
    a1 -= 360;
  const long double a2 = BearingBetween(p[2], p[0]);
  const long double a3 = BearingBetween(p[0], p[1]);
  const long double a4 = BearingBetween(p[1], p[3]);
  split.rotangle = (a1 + (a2 - 90) + (a3 - 180) + (a4 - 270)) / 4;

  InitDetectedSplit(context.splits.back(), context.method, context.scanDpi);
  UpdateSplitCorners(context.splits.back());

  if (!PlausibleFit(context.splits.back(), context)) {
    context.splits.pop_back();
    return false;
  }
  MarkTaken(context.splits.back(), context.visual, context.takenMap);
  return true;
}

void FitSplitsFromCorners(TCorners& corners, const TFitContext& context) {
  for (std::size_t seed = 0; seed < corners.size(); ++seed) {
    if (corners[seed].objno != kCornerFree)
      continue;
    const std::int32_t dir = corners[seed].dir;
    if (dir < kCornerBottomRight || dir > kCornerTopLeft)
      continue;
    const TPartnerPlan& plan = kPartnerPlans[static_cast<std::size_t>(dir)];
    const int s = static_cast<int>(seed);
    const int h = FindPartnerCorner(corners, plan.horizontalDir, s, plan.horizontalBearing,
                                    context.calibration.angleThreshold);
    const int c = FindPartnerCorner(corners, plan.verticalDir, s, plan.verticalBearing,
                                    context.calibration.angleThreshold);
    int f = -1;
    if (h >= 0 && c >= 0) {
      // The diagonal corner is expected at the column of h and the row of c.
      const TCorner& from = corners[seed];
      const long double diagonal = Bearing(from.x, from.y, corners[static_cast<std::size_t>(h)].x,
                                           corners[static_cast<std::size_t>(c)].y);
      f = FindPartnerCorner(corners, plan.diagonalDir, s, RoundToInt(diagonal), context.calibration.angleThreshold);
    }
    FitSplit(corners, f, c, h, s, context);
  }
}

} // namespace fq
