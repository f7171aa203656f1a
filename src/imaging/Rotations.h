// The quarter turns of an extracted photo.
#pragma once

#include <cstdint>

namespace fq {

// The quarter turn applied to a split's picture when it is extracted and saved. The
// numbers are stored in the layout file.
enum TRotations : std::uint8_t {
  rotNone = 0,  // no turn
  rotRight = 1, // clockwise by 90 degrees
  rotLeft = 2,  // counter-clockwise by 90 degrees
  rot180 = 3,
};

} // namespace fq
