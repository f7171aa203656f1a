// What refinement considered on one scan, kept for a developer who wants to see why a
// split was or was not cut: the splits as detection fitted them and every seam looked at.
#pragma once

#include "detection/Frame.h"

#include <vector>

namespace fq {

// One straight line looked at as a seam between two prints: its ends (raster pixels,
// pixel-centre coordinates), the share of its samples that step across it and of those
// that are a thin line, and whether the split was cut along it.
struct TSeamTrace {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double score = 0;
  double lineScore = 0;
  bool cut = false;
};

struct TRefineTrace {
  TSplitList fitted;              // before refinement
  std::vector<TSeamTrace> seams;  // in the order of the splits they were looked for in
};

} // namespace fq
