/*
 * Tells whether a colour is an even darkening of the bed's typical colour, and takes the
 * per-channel median of a set of colours.
 */
#include "detection/refine/BedColour.h"

namespace fq {

bool IsShadeOf(const TColour& colour, const TColour& typical) {
  float lowest = 2, highest = 0;
  for (std::size_t c = 0; c < 3; ++c) {
    if (typical[c] <= 0)
      return false;
    const float share = colour[c] / typical[c];
    lowest = std::min(lowest, share);
    highest = std::max(highest, share);
  }
  // Every channel must keep between half and all of its typical level, with the shares within 0.04
  // of each other: (150, 152, 149) against (200, 200, 200) gives shares 0.745 to 0.76, a shade.
  return lowest >= 0.5F && highest <= 1.0F && highest - lowest <= 0.04F;
}

TColour MedianColour(const std::vector<TColour>& colours) {
  TColour middle{0, 0, 0};
  if (colours.empty())
    return middle;
  std::vector<float> values(colours.size());
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t i = 0; i < colours.size(); ++i)
      values[i] = colours[i][c];
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), at, values.end());
    middle[c] = *at;
  }
  return middle;
}

} // namespace fq
