/*
 * Counts the found sides; a grown white border raises the count to at least three.
 */
#include "detection/refine/SnappedSplit.h"

#include <algorithm>

namespace fq {

int TSnappedSplit::GoodSides() const {
  const int found = static_cast<int>(std::count(good.begin(), good.end(), true));
  return whiteBorder ? std::max(found, 3) : found;
}

} // namespace fq
