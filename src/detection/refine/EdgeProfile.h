// Profiles across a side: the colour at each depth from a segment of the side, and the
// small statistics the edge walk and the white-border search read off them.
#pragma once

#include "detection/refine/BedColour.h"
#include "detection/refine/Rectangle.h"
#include "imaging/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace fq {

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

} // namespace fq
