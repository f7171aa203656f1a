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

// The quarter turn after one more turn to the left (none -> left -> 180 -> right -> none)
// or to the right (none -> right -> 180 -> left -> none). A value outside the four turns
// counts as none.
[[nodiscard]] constexpr TRotations TurnLeft(TRotations rotation) {
  switch (rotation) {
  case rotLeft:
    return rot180;
  case rot180:
    return rotRight;
  case rotRight:
    return rotNone;
  case rotNone:
    break;
  }
  return rotLeft;
}

[[nodiscard]] constexpr TRotations TurnRight(TRotations rotation) {
  switch (rotation) {
  case rotRight:
    return rot180;
  case rot180:
    return rotLeft;
  case rotLeft:
    return rotNone;
  case rotNone:
    break;
  }
  return rotRight;
}

} // namespace fq
