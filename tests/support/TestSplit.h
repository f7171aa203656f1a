// Splits for the tests, made from centre, size and turn as the program makes them.
#pragma once

#include "detection/Frame.h"

#include <cstdint>
#include <string>

namespace fq::test {

// What a test split carries besides its rectangle. The defaults are those of a
// value-initialised TFrame: drawn by hand, unnamed, not turned, not mirrored.
struct TSplitTraits {
  std::string name{}; // the output file name (TFrame::filename)
  std::int32_t method = kMethodManual;
  TRotations rotate = rotNone;
  bool fliphorz = false;
  bool flipvert = false;
};

// A split centred at (cx, cy), width x height raster pixels, turned by angle degrees
// (clockwise on screen when positive), with the traits given and its corners (rotpts)
// made by UpdateSplitCorners; every other field as in a value-initialised TFrame.
[[nodiscard]] TFrame SplitAt(long double cx, long double cy, long double width, long double height,
                             long double angle = 0, const TSplitTraits& traits = {});

} // namespace fq::test
