// How well two splits cover the same photo: the area they share over the area they
// cover together, for rectangles at any angle. Measures detection against known truth.
#pragma once

#include "detection/Frame.h"

#include <array>
#include <vector>

namespace fq {

// The split's outline from centre, size and angle (rotpts need not be current), in
// outline order: top-left, top-right, bottom-right, bottom-left, in raster pixels.
[[nodiscard]] std::array<TFPoint, 4> SplitOutline(const TFrame& split);

// The area enclosed by a simple polygon, whichever way it runs (0 for fewer than three
// points).
[[nodiscard]] long double PolygonArea(const std::vector<TFPoint>& polygon);

// The part of polygon that lies inside the convex polygon clip (either orientation), by
// clipping against each of clip's edges in turn. Empty when they do not overlap or clip
// has no area.
[[nodiscard]] std::vector<TFPoint> ClipToConvex(const std::vector<TFPoint>& polygon, const std::vector<TFPoint>& clip);

// Intersection over union of the two splits' rectangles, 0 .. 1; 0 when neither has area.
[[nodiscard]] long double SplitIntersectionOverUnion(const TFrame& a, const TFrame& b);

} // namespace fq
