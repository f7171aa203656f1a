// Moving a split's four sides onto the paper edges of the print under it, at the scan's
// full resolution: the fitted split comes from a coarse grid and sits a few pixels off
// the edges and a little off the angle.
#pragma once

#include "detection/BedMap.h"
#include "detection/Frame.h"
#include "imaging/Raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace fq {

// A rectangle in pixel-centre coordinates (the centre of pixel (0, 0) is at (0, 0)),
// angle in degrees clockwise on screen.
struct TEdgeRect {
  double cx = 0;
  double cy = 0;
  double width = 0;
  double height = 0;
  double angle = 0;
};

// The sides of a rectangle, in this order everywhere.
enum TSide : int { sideLeft = 0, sideTop = 1, sideRight = 2, sideBottom = 3 };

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

// How a side is cut for its profiles: 8 % of its length left clear at each corner, the
// rest cut into max(3, rest / 40k) equal segments. Middle(i) is the position of segment
// i's middle along the side, from the side's middle.
struct TSideSegments {
  TSideSegments(const TSideFrame& side, double k);
  [[nodiscard]] double Middle(int i) const { return start + (i + 0.5) * length; }

  int count = 0;
  double length = 0; // of one segment
  double start = 0;  // where the first segment begins
};

// The middle value of values (the mean of the two middle ones for an even count; 0 for
// none).
[[nodiscard]] double Median(std::vector<double> values);

// The noise of a stretch of a profile, from depth first to depth last: the largest
// channel's median absolute difference between neighbouring samples, as the deviation of
// the Gaussian noise that gives it (over 0.954), plus 0.05. value(s, c) is channel c at s.
template <class Value>
[[nodiscard]] double NoiseLevel(const Value& value, int first, int last) {
  double largest = 0;
  std::vector<double> steps;
  for (int c = 0; c < 3; ++c) {
    steps.clear();
    for (int s = first; s < last; ++s)
      steps.push_back(std::fabs(value(s + 1, c) - value(s, c)));
    largest = std::max(largest, Median(steps));
  }
  return largest / 0.954 + 0.05;
}

// Where a profile changes most steeply within [from, to]: the first i of the largest
// gradient(i), moved to the vertex of the parabola through the gradients at i - 1, i and
// i + 1 (by half a step at most). Not the tail of a blur or of an edge's shadow, but
// the edge itself.
template <class Gradient>
[[nodiscard]] double SteepestChange(const Gradient& gradient, int from, int to) {
  int best = from;
  double bestGradient = -1;
  for (int i = from; i <= to; ++i) {
    const double g = gradient(i);
    if (g > bestGradient) {
      bestGradient = g;
      best = i;
    }
  }
  const double before = gradient(best - 1);
  const double after = gradient(best + 1);
  const double denominator = before - 2 * bestGradient + after;
  const double shift = denominator < 0 ? std::clamp(0.5 * (before - after) / denominator, -0.5, 0.5) : 0;
  return best + shift;
}

// The least-squares line through (s, value(s)) for s from `from` to `to`, evaluated at
// `at`: what the samples before a point predict for it.
template <class Value>
[[nodiscard]] double LineThrough(const Value& value, int from, int to, double at) {
  double n = 0, st = 0, sv = 0, stt = 0, stv = 0;
  for (int s = from; s <= to; ++s) {
    const double v = value(s);
    n += 1;
    st += s;
    sv += v;
    stt += static_cast<double>(s) * s;
    stv += s * v;
  }
  const double slope = (n * stv - st * sv) / (n * stt - st * st);
  const double offset = (sv - slope * st) / n;
  return offset + slope * at;
}

// The split (raster pixels, pixel corners) as a rectangle in pixel-centre coordinates and
// back; size and angle are kept.
[[nodiscard]] TEdgeRect EdgeRectOf(const TFrame& split);
void StoreEdgeRect(const TEdgeRect& rect, TFrame& split);

// The scale of every pixel figure of the refinement: the scan's resolution over 300 dpi,
// taken as at least that of a full 8.5-inch-wide bed so that a scan without a stored
// resolution is measured as one.
[[nodiscard]] double RefineScale(int imageDPI, int rasterWidth);

// The mean colour of the samples along a segment at each depth s, s steps of the normal
// (n) away from the segment, made only for the depths asked for. Samples are bilinear, a
// few pixels apart along the segment; samples outside the raster do not count, and a
// depth with none is missing.
class TProfile {
public:
  TProfile(const TRaster& raster, double x, double y, double nx, double ny, double ax, double ay, double halfLength,
           int sMin, int sMax, double step);
  [[nodiscard]] int Min() const { return FMin; }
  [[nodiscard]] int Max() const { return FMax; }
  // The mean colour at depth s (Min() <= s <= Max()), or nothing when no sample fell
  // inside the raster.
  [[nodiscard]] const std::optional<TColour>& At(int s) const;
  // Whether every sample at depth s lies inside the raster.
  [[nodiscard]] bool Inside(int s) const;
  // The point of the segment's middle at depth s.
  [[nodiscard]] double X(double s) const { return FX + FNx * s; }
  [[nodiscard]] double Y(double s) const { return FY + FNy * s; }

private:
  const TRaster& FRaster;
  double FX, FY, FNx, FNy;
  int FMin, FMax;
  std::vector<double> FSamplesX, FSamplesY;
  mutable std::vector<std::optional<TColour>> FValues;
  mutable std::vector<std::uint8_t> FDone;
};

// The walk from the bed inward to the first paper edge, on a profile of one step per
// depth (every figure of the walk is in steps). bed (optional) gives the bed's colour at depth s; when given, a reference
// stretch that is noisy or not of the bed's colour is taken as lying inside something
// and the walk starts further out; when the first stretch lies inside something, windows
// nearer in are tried too, and the one whose colour is clearly the closer to the bed's
// wins (a print lying close beside another). Returns the depth of the edge (sub-pixel) or
// nothing.
struct TWalkParams {
  int start = 36;       // where the window first ends
  int stepOut = 30;     // how far it moves out when it ends inside something
  int nearerWindows = 2; // windows ending one and two references nearer in, tried when the first ends inside something
  double nearerMargin = 4; // a nearer window's edge is taken when its colour is this much closer to the bed's
  int reference = 8;    // samples of the reference
  int fitFrom = 2;      // the line through p[j+fitFrom .. j+fitTo] predicts p[j]
  int fitTo = 9;
  int firstBack = 10;   // the first j is the window's end less this
  int edgeBefore = 3;   // the edge is looked for in [j - edgeBefore, j + edgeAfter]
  int edgeAfter = 1;
  double minThreshold = 4;
  double maxSigma = 3;
  double bedTolerance = 20;
};
[[nodiscard]] std::optional<double> WalkToEdge(const TProfile& profile, const TWalkParams& params,
                                               const TBedMap* bed);

// The outcome of one snap.
struct TSnap {
  TEdgeRect rect;                 // the moved rectangle (unexpanded)
  std::array<bool, 4> good{};     // which sides were found along enough of their length
  std::array<int, 4> inliers{};   // points that carried each side
};

// Snaps the rectangle once: for each side, cuts the part 8 % clear of each corner into
// max(3, rest / (40 k)) segments, finds the paper edge on each segment's profile (depths
// -36 .. +186 in steps of k px, samples 4 k px apart along the segment), drops
// points far from the side's median depth, fits a line robustly, and calls the side good
// with at least 3 inliers and 40 % of its segments. A good side turned more than a degree
// from the print's turn (the good side's turned least, or, for an upright rectangle, the
// one most inliers agree on) is a neighbouring print's edge, seen across a thin wedge of
// bed. The other good sides vote for the angle change, weighted by their
// inliers (none with fewer than 2 good sides, unless the one good side has inliers on 85 %
// of its segments); on the new axes a good side sits at the
// median of its inliers, a neighbour's edge where its line comes nearest at either end of
// the side (where the two prints nearly touch) and a weak side at its old middle.
[[nodiscard]] TSnap SnapRect(const TRaster& raster, const TBedMap& bed, const TEdgeRect& rect, double k);

} // namespace fq
