/*
 * Draws every value through Uniform from the caller's std::mt19937, so a fixed seed gives the same
 * corners on every run. Each function draws in a fixed order, so adding or reordering a draw
 * changes every later case a seeded test produces.
 */
#include "support/RandomCorners.h"

#include <cmath>
#include <cstddef>

namespace fq::test {

namespace {

double Uniform(std::mt19937& random, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(random);
}

} // namespace

TRandomRectangle RandomSkewedRectangle(std::mt19937& random, const TRectangleRanges& ranges) {
  TRandomRectangle rectangle;
  const double cx = Uniform(random, ranges.centreXLo, ranges.centreXHi);
  const double cy = Uniform(random, ranges.centreYLo, ranges.centreYHi);
  rectangle.width = Uniform(random, ranges.sideLo, ranges.sideHi);
  rectangle.height = Uniform(random, ranges.sideLo, ranges.sideHi);
  // Converts the drawn degrees to radians, e.g. 30 becomes about 0.5236.
  const double angle = Uniform(random, -ranges.degrees, ranges.degrees) * 3.14159265358979 / 180;
  // Offsets from the centre in the order top-left, top-right, bottom-left, bottom-right, then
  // turned with the usual rotation matrix.
  const double dx[4] = {-rectangle.width / 2, rectangle.width / 2, -rectangle.width / 2, rectangle.width / 2};
  const double dy[4] = {-rectangle.height / 2, -rectangle.height / 2, rectangle.height / 2, rectangle.height / 2};
  for (std::size_t k = 0; k < 4; ++k)
    rectangle.corners[k] = {static_cast<int>(std::nearbyint(cx + dx[k] * std::cos(angle) - dy[k] * std::sin(angle))),
                            static_cast<int>(std::nearbyint(cy + dx[k] * std::sin(angle) + dy[k] * std::cos(angle)))};
  return rectangle;
}

TSplitCorners RandomFourPoints(std::mt19937& random, double xLo, double xHi, double yLo, double yHi) {
  TSplitCorners corners{};
  for (auto& corner : corners) {
    const double x = Uniform(random, xLo, xHi);
    const double y = Uniform(random, yLo, yHi);
    // The cast truncates toward zero, so 3.9 becomes 3 and -0.7 becomes 0.
    corner = {static_cast<int>(x), static_cast<int>(y)};
  }
  return corners;
}

} // namespace fq::test
