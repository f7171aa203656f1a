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
  return lowest >= 0.5F && highest <= 1.0F && highest - lowest <= 0.04F;
}

} // namespace fq
