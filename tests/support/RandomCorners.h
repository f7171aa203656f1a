// Random corners of splits for the tests that hold the extraction against a reference:
// skewed rectangles as the program builds them, and any four points.
#pragma once

#include "imaging/ExtractSplit.h"

#include <random>

namespace fq::test {

// The ranges a random rectangle is drawn from, each uniformly: its centre's x and y, each
// of its two sides, and its turn, in degrees either way.
struct TRectangleRanges {
  double centreXLo = 0, centreXHi = 0;
  double centreYLo = 0, centreYHi = 0;
  double sideLo = 0, sideHi = 0;
  double degrees = 0;
};

// A rectangle of random centre, sides and turn (clockwise on screen when positive), and
// its corners rounded to whole pixels (ties to even) as a caller of ExtractSplit builds
// them from a split: top-left, top-right, bottom-left, bottom-right of the unturned
// rectangle, each turned about the centre. width and height are its sides unrounded.
struct TRandomRectangle {
  TSplitCorners corners{};
  double width = 0;
  double height = 0;
};

// Draws the centre's x and y, the width, the height and the turn from `random`, in that
// order.
[[nodiscard]] TRandomRectangle RandomSkewedRectangle(std::mt19937& random, const TRectangleRanges& ranges);

// Four corners anywhere in [xLo, xHi) x [yLo, yHi), each truncated toward zero: a split
// whose rectangle shape is lost. Draws x, then y, of one corner after the other.
[[nodiscard]] TSplitCorners RandomFourPoints(std::mt19937& random, double xLo, double xHi, double yLo, double yHi);

} // namespace fq::test
