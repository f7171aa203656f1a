#include "detection/EdgeSnap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fq {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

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

double RefineScale(int imageDPI, int rasterWidth) {
  return std::max(static_cast<double>(imageDPI), rasterWidth / 8.5) / 300.0;
}

TSideFrame SideOf(const TEdgeRect& rect, int side) {
  const double r = rect.angle * kDegree;
  const double ux = std::cos(r), uy = std::sin(r);
  const double vx = -std::sin(r), vy = std::cos(r);
  TSideFrame f;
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
  const double border = vertical ? (f.nx < 0 ? -0.5 : width - 0.5) : (f.ny < 0 ? -0.5 : height - 0.5);
  return -(vertical ? (border - f.ox) / f.nx : (border - f.oy) / f.ny);
}

TSideSegments::TSideSegments(const TSideFrame& side, double k) {
  const double clear = 0.08 * side.length;
  const double rest = side.length - 2 * clear;
  count = std::max(3, static_cast<int>(std::floor(rest / (40 * k))));
  length = rest / count;
  start = -side.length / 2 + clear;
}

TEdgeRect EdgeRectOf(const TFrame& split) {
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

double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  const std::size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
  const double upper = values[mid];
  if (values.size() % 2 == 1)
    return upper;
  const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
  return (lower + upper) / 2;
}

#if defined(__SSE2__)
namespace {
// A pixel's three channels as floats in the register's first three lanes (the fourth 0).
// The three bytes are read one by one: the last pixel of a raster has nothing after it.
__m128 PixelChannels(const std::uint8_t* pixel) {
  const int packed = pixel[0] | (pixel[1] << 8) | (pixel[2] << 16);
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(packed);
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}
} // namespace
#endif

TProfile::TProfile(const TRaster& raster, double x, double y, double nx, double ny, double ax, double ay,
                   double halfLength, int sMin, int sMax, double step)
    : FRaster(raster), FX(x), FY(y), FNx(nx), FNy(ny), FMin(sMin), FMax(sMax),
      FValues(static_cast<std::size_t>(sMax - sMin + 1)), FDone(static_cast<std::size_t>(sMax - sMin + 1), 0) {
  // The samples' places at depth 0, once; every depth is these moved along the normal.
  const int count = std::max(1, static_cast<int>(std::floor(2 * halfLength / step)) + 1);
  const double first = -(count - 1) * step / 2;
  FSamplesX.reserve(static_cast<std::size_t>(count));
  FSamplesY.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double t = first + i * step;
    FSamplesX.push_back(x + ax * t);
    FSamplesY.push_back(y + ay * t);
  }
}

bool TProfile::Inside(int s) const {
  // The samples lie on a line: its two ends decide.
  const auto inside = [&](double x, double y) {
    return x >= 0 && y >= 0 && x <= FRaster.Width() - 1 && y <= FRaster.Height() - 1;
  };
  return inside(FSamplesX.front() + FNx * s, FSamplesY.front() + FNy * s) &&
         inside(FSamplesX.back() + FNx * s, FSamplesY.back() + FNy * s);
}

const std::optional<TColour>& TProfile::At(int s) const {
  const auto at = static_cast<std::size_t>(s - FMin);
  if (FDone[at])
    return FValues[at];
  FDone[at] = 1;
  const int width = FRaster.Width();
  const int height = FRaster.Height();
  const double shiftX = FNx * s;
  const double shiftY = FNy * s;
  // Usually the whole segment lies inside the scan, and no sample needs its own check.
  const bool allInside = Inside(s);
  const std::size_t stride = FRaster.Stride();
  int n = 0;
#if defined(__SSE2__)
  // The three channels side by side in one register, each worked out exactly as the
  // plain loop below would.
  __m128 sums = _mm_setzero_ps();
#else
  float sum[3] = {0, 0, 0};
#endif
  for (std::size_t i = 0; i < FSamplesX.size(); ++i) {
    const double x = FSamplesX[i] + shiftX;
    const double y = FSamplesY[i] + shiftY;
    if (!allInside && !(x >= 0 && y >= 0 && x <= width - 1 && y <= height - 1))
      continue;
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    // On the last column or row the neighbour is the pixel itself (its weight is 0).
    const std::size_t right = x0 + 1 < width ? 3 : 0;
    const std::size_t down = y0 + 1 < height ? stride : 0;
    const auto fx = static_cast<float>(x - x0);
    const auto fy = static_cast<float>(y - y0);
    const std::uint8_t* a = FRaster.Row(y0) + static_cast<std::size_t>(x0) * 3;
#if defined(__SSE2__)
    const __m128 p00 = PixelChannels(a);
    const __m128 p01 = PixelChannels(a + right);
    const __m128 p10 = PixelChannels(a + down);
    const __m128 p11 = PixelChannels(a + down + right);
    const __m128 wx = _mm_set1_ps(fx);
    const __m128 top = _mm_add_ps(p00, _mm_mul_ps(wx, _mm_sub_ps(p01, p00)));
    const __m128 bottom = _mm_add_ps(p10, _mm_mul_ps(wx, _mm_sub_ps(p11, p10)));
    sums = _mm_add_ps(sums, _mm_add_ps(top, _mm_mul_ps(_mm_set1_ps(fy), _mm_sub_ps(bottom, top))));
#else
    for (std::size_t channel = 0; channel < 3; ++channel) {
      const auto p00 = static_cast<float>(a[channel]);
      const auto p01 = static_cast<float>(a[channel + right]);
      const auto p10 = static_cast<float>(a[channel + down]);
      const auto p11 = static_cast<float>(a[channel + down + right]);
      const float top = p00 + fx * (p01 - p00);
      const float bottom = p10 + fx * (p11 - p10);
      sum[channel] += top + fy * (bottom - top);
    }
#endif
    ++n;
  }
#if defined(__SSE2__)
  alignas(16) float sum[4];
  _mm_store_ps(sum, sums);
#endif
  if (n > 0) {
    const float scale = 1.0F / static_cast<float>(n);
    FValues[at] = TColour{sum[0] * scale, sum[1] * scale, sum[2] * scale};
  }
  return FValues[at];
}

std::optional<double> WalkToEdge(const TProfile& p, const TWalkParams& params, const TBedMap* bed) {
  const auto has = [&](int s) { return s >= p.Min() && s <= p.Max() && p.At(s).has_value(); };
  const auto val = [&](int s, int c) { return static_cast<double>((*p.At(s))[static_cast<std::size_t>(c)]); };
  const auto gradient = [&](int i) {
    if (!has(i - 1) || !has(i + 1))
      return 0.0;
    double g = 0;
    for (int c = 0; c < 3; ++c)
      g = std::max(g, std::fabs(val(i + 1, c) - val(i - 1, c)) / 2);
    return g;
  };
  // Walks inward from a window ending at `end`: Edge with the edge and how far the
  // window's colour lies from the bed map's (its largest channel difference), Inside when
  // the window ends inside something, Stop when no edge can be found from here.
  enum class TOutcome { Edge, Inside, Stop };
  struct TFound {
    double edge = 0;
    double offBed = 0;
  };
  const auto walkFrom = [&](int end, TFound& found) {
    // The reference: the window's last samples, which should be plain bed.
    bool complete = true;
    for (int s = end - params.reference + 1; s <= end; ++s)
      complete = complete && has(s);
    if (!complete)
      return TOutcome::Stop; // the window reaches off the scan: no bed to start from
    const double sigma = NoiseLevel(val, end - params.reference + 1, end);
    TColour mean{0, 0, 0};
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int s = end - params.reference + 1; s <= end; ++s)
        sum += val(s, c);
      mean[static_cast<std::size_t>(c)] = static_cast<float>(sum / params.reference);
    }
    double offBed = 0;
    if (bed != nullptr) {
      const double mid = end - params.reference / 2.0;
      const TColour b = bed->At(p.X(mid) + 0.5, p.Y(mid) + 0.5);
      for (std::size_t c = 0; c < 3; ++c)
        offBed = std::max(offBed, static_cast<double>(std::fabs(mean[c] - b[c])));
    }
    if (sigma > params.maxSigma || offBed > params.bedTolerance)
      return TOutcome::Inside;
    const double threshold = std::max(params.minThreshold, 6 * sigma);
    const int firstJ = end - params.firstBack;
    std::optional<int> hit;
    for (int j = firstJ; j - params.edgeBefore - 1 >= p.Min() && !hit; --j) {
      bool ok = has(j);
      for (int s = j + params.fitFrom; s <= j + params.fitTo; ++s)
        ok = ok && has(s);
      if (!ok)
        break;
      for (int c = 0; c < 3 && !hit; ++c) {
        const double predicted = LineThrough([&](int at) { return val(at, c); }, j + params.fitFrom, j + params.fitTo, j);
        if (std::fabs(val(j, c) - predicted) > threshold)
          hit = j;
      }
    }
    if (!hit)
      return TOutcome::Stop;
    if (*hit == firstJ)
      return TOutcome::Inside; // the departure is at the window's start: the window ends inside something
    // The paper's edge is the steepest change just inside the first departure.
    found = {SteepestChange(gradient, *hit - params.edgeBefore, *hit + params.edgeAfter), offBed};
    return TOutcome::Edge;
  };
  // When the first window ends inside something, that may be this print's own edge (the
  // side lies inside the print) or a neighbouring print close beside it (the side lies on
  // the bed between them). Windows nearer in tell the second case: there they find plain
  // bed, where further out the walk may take the neighbour's white border for bed. The
  // walk out is kept unless the nearer window is clearly closer to the bed's colour.
  std::optional<TFound> nearer;
  for (int end = params.start; end <= p.Max(); end += params.stepOut) {
    TFound found;
    const TOutcome outcome = walkFrom(end, found);
    if (outcome == TOutcome::Edge) {
      if (nearer && nearer->offBed + params.nearerMargin < found.offBed)
        return nearer->edge;
      return found.edge;
    }
    if (outcome == TOutcome::Stop)
      break;
    if (end != params.start)
      continue;
    for (int n = 1; n <= params.nearerWindows && !nearer; ++n)
      if (TFound candidate; walkFrom(end - n * params.reference, candidate) == TOutcome::Edge)
        nearer = candidate;
  }
  if (nearer)
    return nearer->edge;
  return std::nullopt;
}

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
