#include "detection/refine/EdgeSnap.h"

#include "detection/refine/EdgeProfile.h"
#include "detection/refine/EdgeWalk.h"

#include <algorithm>
#include <cmath>

namespace fq {

namespace {

// Least-squares line d = a + b t.
struct TLine {
  double a = 0;
  double b = 0;
};

TLine FitLine(const std::vector<double>& t, const std::vector<double>& d, const std::vector<std::uint8_t>& use) {
  double n = 0, st = 0, sd = 0;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (use[i]) {
      n += 1;
      st += t[i];
      sd += d[i];
    }
  if (n == 0)
    return {};
  const double mt = st / n;
  const double md = sd / n;
  double stt = 0, std_ = 0;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (use[i]) {
      stt += (t[i] - mt) * (t[i] - mt);
      std_ += (t[i] - mt) * (d[i] - md);
    }
  const double b = stt > 0 ? std_ / stt : 0;
  return {md - b * mt, b};
}

// The sides of one print are square to each other. Prints laid edge to edge each lie at
// their own skew, and a walk from the thin wedge of bed between two of them may find the
// neighbour's edge. The rectangle's own angle is evidence: when it has one (angled), the
// good side turned least from it is the print's; an upright box (as the cluster pass
// fits, with no angle) takes the turn carried by most inliers, sides within 0.5 degrees
// of each other agreeing (of equal support, the smaller turn). A good side turned more
// than a degree from the print's is a neighbour's edge: it may be the longer one, where
// the print shows bed beyond a short side only.
std::array<bool, 4> NeighbourSides(const TSnap& snap, const std::array<double, 4>& turns, bool angled) {
  std::array<bool, 4> neighbour{};
  int bestSupport = -1;
  double lead = 0;
  for (std::size_t side = 0; side < 4; ++side) {
    if (!snap.good[side])
      continue;
    int support = 0; // inliers of the sides agreeing with this one
    for (std::size_t other = 0; other < 4; ++other)
      if (snap.good[other] && std::fabs(turns[other] - turns[side]) <= 0.5)
        support += snap.inliers[other];
    const bool smaller = std::fabs(turns[side]) < std::fabs(lead);
    if (angled ? bestSupport < 0 || smaller : support > bestSupport || (support == bestSupport && smaller)) {
      bestSupport = support;
      lead = turns[side];
    }
  }
  for (std::size_t side = 0; side < 4; ++side)
    neighbour[side] = snap.good[side] && std::fabs(turns[side] - lead) > 1.0;
  return neighbour;
}

} // namespace

TSnap SnapRect(const TRaster& raster, const TBedMap& bed, const TEdgeRect& rect, double k) {
  // The profiles are measured in steps of k pixels, so that the walk sees the same
  // profile at every resolution: a 600-dpi edge is as many steps wide as a 300-dpi one,
  // and a finer scan costs no more steps.
  const TWalkParams walk;
  const int sMin = -36;
  const int sMax = 186;
  // Samples a few pixels apart along a segment are plenty to average out noise and texture.
  const double sampleStep = 4 * k;

  struct TSidePoints {
    std::vector<double> t, d, x, y; // along, depth, and the point in pixel-centre coordinates
    std::vector<std::uint8_t> use;
    int segments = 0;
    TLine line;
  };
  std::array<TSidePoints, 4> sides;
  TSnap snap;
  snap.rect = rect;

  double voteSum = 0;
  double voteWeight = 0;
  int goodCount = 0;
  std::array<double, 4> turns{};
  std::array<TSideFrame, 4> frames;
  for (int side = 0; side < 4; ++side) {
    frames[static_cast<std::size_t>(side)] = SideOf(rect, side);
    const TSideFrame& f = frames[static_cast<std::size_t>(side)];
    TSidePoints& pts = sides[static_cast<std::size_t>(side)];
    const TSideSegments segments(f, k);
    pts.segments = segments.count;
    for (int i = 0; i < segments.count; ++i) {
      const double t = segments.Middle(i);
      const TProfile profile(raster, f.ox + f.ax * t, f.oy + f.ay * t, f.nx * k, f.ny * k, f.ax, f.ay, segments.length / 2, sMin,
                             sMax, sampleStep);
      const std::optional<double> steps = WalkToEdge(profile, walk, &bed);
      if (!steps)
        continue;
      const double depth = *steps * k;
      pts.t.push_back(t);
      pts.d.push_back(depth);
      pts.x.push_back(f.ox + f.ax * t + f.nx * depth);
      pts.y.push_back(f.oy + f.ay * t + f.ny * depth);
    }
    // Points far from the side's median depth are edges of something else.
    const double median = Median(pts.d);
    const double far = std::max(6 * k, 0.01 * f.length);
    pts.use.assign(pts.d.size(), 0);
    for (std::size_t i = 0; i < pts.d.size(); ++i)
      pts.use[i] = std::fabs(pts.d[i] - median) <= far ? 1 : 0;
    TLine line = FitLine(pts.t, pts.d, pts.use);
    for (int round = 0; round < 4; ++round) {
      std::vector<double> residuals;
      for (std::size_t i = 0; i < pts.d.size(); ++i)
        if (pts.use[i])
          residuals.push_back(std::fabs(pts.d[i] - (line.a + line.b * pts.t[i])));
      if (residuals.empty())
        break;
      const double limit = std::max(1.5 * k, 2.5 * 1.4826 * Median(residuals));
      std::vector<std::uint8_t> keep(pts.d.size(), 0);
      for (std::size_t i = 0; i < pts.d.size(); ++i)
        keep[i] = pts.use[i] && std::fabs(pts.d[i] - (line.a + line.b * pts.t[i])) <= limit ? 1 : 0;
      if (keep == pts.use)
        break;
      pts.use = keep;
      line = FitLine(pts.t, pts.d, pts.use);
    }
    pts.line = line;
    const int inliers = static_cast<int>(std::count(pts.use.begin(), pts.use.end(), 1));
    snap.inliers[static_cast<std::size_t>(side)] = inliers;
    snap.good[static_cast<std::size_t>(side)] = inliers >= 3 && inliers >= 0.4 * segments.count;
    // A side leaning by slope means the print is turned by -atan(slope) as seen from
    // the right and top sides (their depth grows against the turn) and +atan(slope)
    // from the left and bottom ones.
    turns[static_cast<std::size_t>(side)] =
        (side == sideRight || side == sideTop ? -1 : 1) * std::atan(line.b) / kDegree;
  }

  const std::array<bool, 4> neighbour = NeighbourSides(snap, turns, rect.angle != 0);
  for (int side = 0; side < 4; ++side) {
    const auto at = static_cast<std::size_t>(side);
    if (!snap.good[at])
      continue;
    ++goodCount;
    if (!neighbour[at]) {
      voteSum += turns[at] * snap.inliers[at];
      voteWeight += snap.inliers[at];
    }
  }

  TEdgeRect moved = rect;
  // A print pushed into the scan's corner against its neighbours may show bed beyond one
  // side only: that side, found along nearly all of it, turns it alone.
  bool clearSide = false;
  for (int side = 0; side < 4 && goodCount == 1; ++side) {
    const auto at = static_cast<std::size_t>(side);
    clearSide = clearSide || (snap.good[at] && snap.inliers[at] >= 0.85 * sides[at].segments);
  }
  if ((goodCount >= 2 || clearSide) && voteWeight > 0)
    moved.angle = rect.angle + voteSum / voteWeight;
  // Each side's outward distance from the old centre along the new axes, which are the
  // outward normals of the turned rectangle's sides.
  std::array<TSideFrame, 4> turned;
  std::array<double, 4> position{};
  for (int side = 0; side < 4; ++side) {
    const auto at = static_cast<std::size_t>(side);
    turned[at] = SideOf(moved, side);
    const double nx = turned[at].nx, ny = turned[at].ny;
    const TSidePoints& pts = sides[at];
    if (snap.good[at]) {
      std::vector<double> projections;
      for (std::size_t i = 0; i < pts.d.size(); ++i)
        if (pts.use[i])
          projections.push_back((pts.x[i] - rect.cx) * nx + (pts.y[i] - rect.cy) * ny);
      position[at] = Median(projections);
      if (neighbour[at]) {
        // A neighbour's edge lies beyond this print's own all along; where it comes
        // nearest, at one end of the side, the two nearly touch.
        const TSideFrame& f = frames[at];
        const auto depthAt = [&](double t) {
          const double depth = pts.line.a + pts.line.b * t;
          return (f.ox + f.ax * t + f.nx * depth - rect.cx) * nx + (f.oy + f.ay * t + f.ny * depth - rect.cy) * ny;
        };
        position[at] = std::min(depthAt(-f.length / 2), depthAt(f.length / 2));
      }
    } else {
      position[at] = (frames[at].ox - rect.cx) * nx + (frames[at].oy - rect.cy) * ny;
    }
  }
  moved.width = position[sideLeft] + position[sideRight];
  moved.height = position[sideTop] + position[sideBottom];
  const double alongU = (position[sideRight] - position[sideLeft]) / 2;
  const double alongV = (position[sideBottom] - position[sideTop]) / 2;
  const TSideFrame& u = turned[sideRight];
  const TSideFrame& v = turned[sideBottom];
  moved.cx = rect.cx + u.nx * alongU + v.nx * alongV;
  moved.cy = rect.cy + u.ny * alongU + v.ny * alongV;
  snap.rect = moved;
  return snap;
}

} // namespace fq
