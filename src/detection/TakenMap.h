// TakenMap: the analysis cells covered by the splits a detection run has accepted, so
// that later corner passes and the cluster fallback do not find the same photo again.
#pragma once

#include "analysis/MapArray.h"
#include "analysis/Visual.h"
#include "detection/Frame.h"

namespace fq {

// How much of takenMap a split covers, sampled on a grid that starts at the split's
// rotpts[0] and steps one analysis cell along its width (j, 0 .. Trunc(width x ratio))
// and one along its height (i, 0 .. Trunc(height x ratio)); each sample's cell is
// clamped into the map. The split's rotpts must be current and width and height nonzero.
// Returns 100 x occupied samples per sampled row, Round ties to even (so 100 means one
// occupied sample per row on average, not a percentage of the area); 100 at once when
// limit >= 0 and the occupied samples reach limit after a row; 0 when no row was sampled
// or the map is empty. ratio is visual.ratio; takenMap is visual's grid.
[[nodiscard]] int TakenScore(const TFrame& split, int limit, const TVisual& visual, const TMapArray& takenMap);

// Sets every sample cell of the same grid to 1.
void MarkTaken(const TFrame& split, const TVisual& visual, TMapArray& takenMap);

} // namespace fq
