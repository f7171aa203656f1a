// Colours of the scan as refinement reads them, and the few ways it tells bed, paper
// and shade apart.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace fq {

// Mean colour (blue, green, red) of a cell or a sample, 0..255.
using TColour = std::array<float, 3>;

// Whether every channel of the two colours lies within levels of the other's.
[[nodiscard]] inline bool WithinLevels(const TColour& a, const TColour& b, float levels) {
  return std::fabs(a[0] - b[0]) <= levels && std::fabs(a[1] - b[1]) <= levels && std::fabs(a[2] - b[2]) <= levels;
}

// Whether a colour is that of light paper (a white border): every channel at least 120
// and the channels within 70 of each other.
[[nodiscard]] inline bool PaperColour(const TColour& colour) {
  const auto [lowest, highest] = std::minmax({colour[0], colour[1], colour[2]});
  return lowest >= 120 && highest - lowest <= 70;
}

// Whether a plain colour is the bed's typical colour darkened evenly (every channel by
// the same share, to no less than half): the lid's shadow along the scan's edge.
[[nodiscard]] bool IsShadeOf(const TColour& colour, const TColour& typical);

// Per channel, the middle value of the colours (the upper of the two middle ones for an
// even count); black for none.
[[nodiscard]] TColour MedianColour(const std::vector<TColour>& colours);


} // namespace fq
