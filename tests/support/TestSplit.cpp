/*
 * Copies a test split's centre, size, angle and traits onto a value-initialised TFrame, then
 * derives its corners from them.
 */
#include "support/TestSplit.h"

#include "detection/SplitGeometry.h"

namespace fq::test {

TFrame SplitAt(long double cx, long double cy, long double width, long double height, long double angle,
               const TSplitTraits& traits) {
  TFrame split;
  split.centerpt = {cx, cy};
  split.width = width;
  split.height = height;
  split.rotangle = angle;
  split.filename = traits.name;
  split.method = traits.method;
  split.rotate = traits.rotate;
  split.fliphorz = traits.fliphorz;
  split.flipvert = traits.flipvert;
  // Runs last, after centre, size and angle are set, so the corners it makes match them.
  UpdateSplitCorners(split);
  return split;
}

} // namespace fq::test
