/*
 * Converts refinement rectangles to and from fitted splits and gives each side a frame (SideOf),
 * which WithSideAt, BeyondScanEdge and LineDistance build on; Outline and OverlapShare compare
 * areas through a stored split's corners.
 */
#include "detection/refine/Rectangle.h"

#include "detection/SplitGeometry.h"
#include "detection/SplitOverlap.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace fq {

TSideFrame SideOf(const TEdgeRect& rect, int side) {
  const double r = rect.angle * kDegree;
  const double ux = std::cos(r), uy = std::sin(r);
  const double vx = -std::sin(r), vy = std::cos(r);
  TSideFrame f;
  // Left and right face along minus and plus u, half the width out, running along v; top and
  // bottom face along minus and plus v, half the height out, running along u.
  switch (side) {
  case sideLeft:
    f = {0, 0, -ux, -uy, vx, vy, rect.width / 2, rect.height};
    break;
  case sideTop:
    f = {0, 0, -vx, -vy, ux, uy, rect.height / 2, rect.width};
    break;
  case sideRight:
    f = {0, 0, ux, uy, vx, vy, rect.width / 2, rect.height};
    break;
  default:
    f = {0, 0, vx, vy, ux, uy, rect.height / 2, rect.width};
    break;
  }
  f.ox = rect.cx + f.nx * f.half;
  f.oy = rect.cy + f.ny * f.half;
  return f;
}

double BeyondScanEdge(const TSideFrame& f, int width, int height) {
  const bool vertical = std::fabs(f.nx) > std::fabs(f.ny);
  // The border lies half a pixel past the last pixel centre: a right side at ox 90 with nx 1 on a
  // 100-wide scan gives -(99.5 - 90) = -9.5, inside.
  const double border = vertical ? (f.nx < 0 ? -0.5 : width - 0.5) : (f.ny < 0 ? -0.5 : height - 0.5);
  return -(vertical ? (border - f.ox) / f.nx : (border - f.oy) / f.ny);
}
TEdgeRect EdgeRectOf(const TFrame& split) {
  // Taking off 0.5 turns the split's pixel-corner centre into pixel-centre coordinates;
  // StoreEdgeRect adds it back.
  return TEdgeRect{static_cast<double>(split.centerpt.X) - 0.5, static_cast<double>(split.centerpt.Y) - 0.5,
                   static_cast<double>(split.width), static_cast<double>(split.height),
                   static_cast<double>(split.rotangle)};
}

void StoreEdgeRect(const TEdgeRect& rect, TFrame& split) {
  split.centerpt = {static_cast<long double>(rect.cx) + 0.5L, static_cast<long double>(rect.cy) + 0.5L};
  split.width = rect.width;
  split.height = rect.height;
  split.rotangle = rect.angle;
}


TAxes AxesOf(double angle) {
  const double r = angle * kDegree;
  return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r)};
}

TEdgeRect WithSideAt(const TEdgeRect& rect, int side, double position) {
  const TSideFrame f = SideOf(rect, side);
  // The size grows by the shift and the centre moves half of it outward, so the opposite side
  // stays: width 100 with the right side moved to 60 gives width 110, centre moved 5.
  const double shift = position - f.half;
  TEdgeRect moved = rect;
  if (side == sideLeft || side == sideRight)
    moved.width += shift;
  else
    moved.height += shift;
  moved.cx += f.nx * shift / 2;
  moved.cy += f.ny * shift / 2;
  return moved;
}

std::vector<TFPoint> Outline(const TEdgeRect& rect) {
  TFrame frame;
  StoreEdgeRect(rect, frame);
  const std::array<TFPoint, 4> corners = SplitOutline(frame);
  return {corners.begin(), corners.end()};
}

double OverlapShare(const TEdgeRect& a, const TEdgeRect& b) {
  const std::vector<TFPoint> outlineA = Outline(a);
  const std::vector<TFPoint> outlineB = Outline(b);
  const long double common = PolygonArea(ClipToConvex(outlineA, outlineB));
  const long double smaller = std::min(PolygonArea(outlineA), PolygonArea(outlineB));
  // A zero-area rectangle counts as fully overlapped.
  return smaller > 0 ? static_cast<double>(common / smaller) : 1.0;
}

double LineDistance(const TEdgeRect& a, const TEdgeRect& b, int side) {
  const TSideFrame fa = SideOf(a, side);
  const TSideFrame fb = SideOf(b, side);
  // The larger of the two cross distances is taken, since at different angles they differ.
  return std::max(std::fabs((fb.ox - fa.ox) * fa.nx + (fb.oy - fa.oy) * fa.ny),
                  std::fabs((fa.ox - fb.ox) * fb.nx + (fa.oy - fb.oy) * fb.ny));
}

} // namespace fq
