#include "detection/SplitGeometry.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace fq {
namespace {

// Degrees per radian as detection has always used it: ten digits, not the full 180/pi.
// Bearings near the axes, and with them which fitted splits pass the skew test, depend
// on this exact value.
constexpr long double kBearingDegreesPerRadian = 57.29577951L;

// The nudge that keeps the arctangent away from a zero side.
constexpr long double kAxisNudge = 1e-7L;

// Beyond this many turns the stepwise reduction would take too long or, for large
// values, never end (v - 360 == v); the exact remainder gives the same angle.
constexpr long double kStepwiseLimit = 360.0L * 1024.0L;

long double Distance(TFPoint a, TFPoint b) {
  const long double dx = b.X - a.X;
  const long double dy = b.Y - a.Y;
  return std::sqrt(dx * dx + dy * dy);
}

} // namespace

long double NormalizeAngle(long double angle) {
  if (!std::isfinite(angle))
    return std::numeric_limits<long double>::quiet_NaN();
  if (std::fabs(angle) > kStepwiseLimit)
    angle = std::fmod(angle, 360.0L);
  // Stepwise, as it has always been done: for ordinary angles this is the exact result
  // the rest of detection was tuned against.
  while (angle >= 360.0L)
    angle -= 360.0L;
  while (angle < 0.0L)
    angle += 360.0L;
  return angle;
}

long double Bearing(long double x1, long double y1, long double x2, long double y2) {
  if (x1 == x2 && y1 == y2)
    return 0;
  long double dy = std::fabs(y2 - y1);
  if (dy == 0) {
    dy = kAxisNudge;
    y1 += kAxisNudge;
  }
  long double dx = std::fabs(x2 - x1);
  if (dx == 0) {
    dx = kAxisNudge;
    x1 += kAxisNudge;
  }
  long double g = std::atan(dy / dx) * kBearingDegreesPerRadian;
  // The quadrant is read from the nudged start point, which is what turns an exact axis
  // direction into a value just beside the axis.
  if (x2 < x1 && y2 > y1)
    g = 180.0L - g;
  else if (x2 < x1 && y2 < y1)
    g = g + 180.0L;
  else if (x2 > x1 && y2 < y1)
    g = 360.0L - g;
  return NormalizeAngle(g);
}

TFPoint RotatePoint(TFPoint centre, TFPoint point, long double angle) {
  const long double r = angle * (std::numbers::pi_v<long double> / 180.0L);
  const long double s = std::sin(r);
  const long double k = std::cos(r);
  const long double dx = point.X - centre.X;
  const long double dy = point.Y - centre.Y;
  return TFPoint{centre.X + k * dx - s * dy, centre.Y + s * dx + k * dy};
}

TFPoint SplitCorner(const TFrame& split, int sx, int sy) {
  const TFPoint unrotated{split.centerpt.X + sx * split.width / 2, split.centerpt.Y + sy * split.height / 2};
  return RotatePoint(split.centerpt, unrotated, split.rotangle);
}

void UpdateSplitCorners(TFrame& split) {
  split.rotpts[0] = SplitCorner(split, -1, -1);
  split.rotpts[1] = SplitCorner(split, +1, -1);
  split.rotpts[2] = SplitCorner(split, -1, +1);
  split.rotpts[3] = SplitCorner(split, +1, +1);
}

void UpdateSplitFromCorners(TFrame& split, bool fromDetected, long double expansionPercent) {
  const long double f = 1.0L + expansionPercent / 100.0L;
  if (fromDetected) {
    const auto& p = split.pts;
    // One coordinate from each diagonal's midpoint.
    split.centerpt.X = std::fabs(p[3].X + p[0].X) / 2;
    split.centerpt.Y = std::fabs(p[2].Y + p[1].Y) / 2;
    split.width = (std::fabs(p[3].X - p[2].X) + std::fabs(p[1].X - p[0].X)) / 2 * f;
    split.height = (std::fabs(p[3].Y - p[1].Y) + std::fabs(p[2].Y - p[0].Y)) / 2 * f;
    return;
  }
  const auto& r = split.rotpts;
  split.centerpt.X = (std::fmax(r[1].X, r[3].X) + std::fmin(r[0].X, r[2].X)) / 2;
  split.centerpt.Y = (std::fmax(r[2].Y, r[3].Y) + std::fmin(r[0].Y, r[1].Y)) / 2;
  split.width = f * Distance(r[0], r[1]);
  split.height = f * Distance(r[0], r[2]);
}

} // namespace fq
