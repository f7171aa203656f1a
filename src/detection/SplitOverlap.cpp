/*
 * Measures how far two splits overlap, as the intersection over union of their turned rectangles.
 * Each outline is the four corners in order around the rectangle. One outline is clipped against
 * the other's edges one at a time, and each area comes from the shoelace sum, so any convex clip
 * works whichever way it winds.
 */
#include "detection/SplitOverlap.h"

#include "detection/SplitGeometry.h"

#include <cmath>
#include <cstddef>

namespace fq {

namespace {

// Twice the signed area: positive when the polygon turns clockwise on screen (y down).
long double SignedDoubleArea(const std::vector<TFPoint>& polygon) {
  long double sum = 0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const TFPoint& p = polygon[i];
    const TFPoint& q = polygon[(i + 1) % polygon.size()];
    // For example, the square (0,0), (1,0), (1,1), (0,1) sums to 2, which gives area 1.
    sum += p.X * q.Y - q.X * p.Y;
  }
  return sum;
}

// Which side of the directed line a -> b the point lies on, scaled by the length.
long double Side(TFPoint a, TFPoint b, TFPoint p) { return (b.X - a.X) * (p.Y - a.Y) - (b.Y - a.Y) * (p.X - a.X); }

TFPoint Crossing(TFPoint p, TFPoint q, long double sideP, long double sideQ) {
  // sideP and sideQ differ in sign here, and the caller checks they are not equal, so the division
  // is defined. For example, sides 2 and -6 give t = 0.25.
  const long double t = sideP / (sideP - sideQ);
  return {p.X + t * (q.X - p.X), p.Y + t * (q.Y - p.Y)};
}

} // namespace

std::array<TFPoint, 4> SplitOutline(const TFrame& split) {
  // The corners are in order around the rectangle, unlike rotpts, so the polygon does not cross
  // itself.
  return {SplitCorner(split, -1, -1), SplitCorner(split, +1, -1), SplitCorner(split, +1, +1),
          SplitCorner(split, -1, +1)};
}

long double PolygonArea(const std::vector<TFPoint>& polygon) {
  if (polygon.size() < 3)
    return 0;
  return std::fabs(SignedDoubleArea(polygon)) / 2;
}

std::vector<TFPoint> ClipToConvex(const std::vector<TFPoint>& polygon, const std::vector<TFPoint>& clip) {
  const long double orientation = SignedDoubleArea(clip);
  // A clip without area gives no overlap, so the IoU below comes out 0.
  if (clip.size() < 3 || orientation == 0)
    return {};
  // Inside is the side every edge of clip has its interior on.
  const long double inward = orientation > 0 ? 1 : -1;
  std::vector<TFPoint> result = polygon;
  for (std::size_t e = 0; e < clip.size() && !result.empty(); ++e) {
    const TFPoint a = clip[e];
    const TFPoint b = clip[(e + 1) % clip.size()];
    std::vector<TFPoint> input;
    input.swap(result);
    for (std::size_t i = 0; i < input.size(); ++i) {
      const TFPoint p = input[i];
      const TFPoint q = input[(i + 1) % input.size()];
      const long double sideP = inward * Side(a, b, p);
      const long double sideQ = inward * Side(a, b, q);
      // A vertex exactly on the edge, with side 0, counts as inside, and no crossing point is
      // added for it.
      if (sideP >= 0)
        result.push_back(p);
      if ((sideP >= 0) != (sideQ >= 0) && sideP != sideQ)
        result.push_back(Crossing(p, q, sideP, sideQ));
    }
  }
  return result;
}

long double SplitIntersectionOverUnion(const TFrame& a, const TFrame& b) {
  const std::array<TFPoint, 4> outlineA = SplitOutline(a);
  const std::array<TFPoint, 4> outlineB = SplitOutline(b);
  const std::vector<TFPoint> polygonA(outlineA.begin(), outlineA.end());
  const std::vector<TFPoint> polygonB(outlineB.begin(), outlineB.end());
  const long double areaA = PolygonArea(polygonA);
  const long double areaB = PolygonArea(polygonB);
  const long double shared = PolygonArea(ClipToConvex(polygonA, polygonB));
  const long double united = areaA + areaB - shared;
  // united is 0 only when both splits have no area; they then count as not overlapping.
  return united > 0 ? shared / united : 0;
}

} // namespace fq
