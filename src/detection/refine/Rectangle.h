// A rectangle on the scan as refinement moves it: centre, size and angle in raster
// pixels, its four sides, and the few ways of moving and comparing such rectangles.
#pragma once

#include "detection/Frame.h"

#include <algorithm>
#include <numbers>
#include <vector>

namespace fq {

// One degree in radians.
inline constexpr double kDegree = std::numbers::pi / 180.0;

// A rectangle in pixel-centre coordinates (the centre of pixel (0, 0) is at (0, 0)),
// angle in degrees clockwise on screen.
struct TEdgeRect {
  double cx = 0;
  double cy = 0;
  double width = 0;
  double height = 0;
  double angle = 0;
};

// One side of a rectangle: the middle of the side, its outward normal, the direction
// along it (down the rectangle's own vertical axis for left and right, along its
// horizontal axis for top and bottom), its half-extent from the centre and its length.
struct TSideFrame {
  double ox = 0, oy = 0;
  double nx = 0, ny = 0;
  double ax = 0, ay = 0;
  double half = 0;
  double length = 0;
};

[[nodiscard]] TSideFrame SideOf(const TEdgeRect& rect, int side);

// How far the side's middle lies beyond the edge of a width x height scan that it faces
// (the one its outward normal points at most), along that normal; negative inside.
[[nodiscard]] double BeyondScanEdge(const TSideFrame& f, int width, int height);

// The split (raster pixels, pixel corners) as a rectangle in pixel-centre coordinates and
// back; size and angle are kept.
[[nodiscard]] TEdgeRect EdgeRectOf(const TFrame& split);
void StoreEdgeRect(const TEdgeRect& rect, TFrame& split);

// The rectangle's own axes: (ux, uy) along its width, (vx, vy) along its height.
struct TAxes {
  double ux, uy, vx, vy;
};
[[nodiscard]] TAxes AxesOf(double angle);

// The smallest rectangle at the angle (degrees) round the points (anything with x and
// y), each way grown by pad (the side of a cell, for points standing for cells).
template <typename TPoints>
[[nodiscard]] TEdgeRect BoxAtAngle(const TPoints& points, double angle, double pad = 0) {
  const TAxes axes = AxesOf(angle);
  double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
  for (const auto& p : points) {
    const double u = axes.ux * p.x + axes.uy * p.y;
    const double v = axes.vx * p.x + axes.vy * p.y;
    u0 = std::min(u0, u);
    u1 = std::max(u1, u);
    v0 = std::min(v0, v);
    v1 = std::max(v1, v);
  }
  const double um = (u0 + u1) / 2;
  const double vm = (v0 + v1) / 2;
  return {axes.ux * um + axes.vx * vm, axes.uy * um + axes.vy * vm, u1 - u0 + pad, v1 - v0 + pad, angle};
}

// The rectangle with one side moved to lie `position` pixels from the centre along the
// side's outward normal; the opposite side stays.
[[nodiscard]] TEdgeRect WithSideAt(const TEdgeRect& rect, int side, double position);

// The rectangle's corners (raster pixels, pixel corners), as SplitOutline gives them.
[[nodiscard]] std::vector<TFPoint> Outline(const TEdgeRect& rect);

// The share of the smaller rectangle that the two have in common.
[[nodiscard]] double OverlapShare(const TEdgeRect& a, const TEdgeRect& b);

// The farthest either rectangle's middle of the given side lies from the other's line.
[[nodiscard]] double LineDistance(const TEdgeRect& a, const TEdgeRect& b, int side);

} // namespace fq
