// Moving a split's four sides onto the paper edges of the print under it, at the scan's
// full resolution: the fitted split comes from a coarse grid and sits a few pixels off
// the edges and a little off the angle.

#include "detection/refine/BedMap.h"
#include "detection/refine/Rectangle.h"
#include "imaging/Raster.h"

#include <array>

namespace fq {

// The outcome of one snap.
struct TSnap {
  TEdgeRect rect;                 // the moved rectangle (unexpanded)
  std::array<bool, 4> good{};     // which sides were found along enough of their length
  std::array<int, 4> inliers{};   // points that carried each side
};

// Snaps the rectangle once: for each side, cuts the part 8 % clear of each corner into
// max(3, rest / (40 k)) segments, finds the paper edge on each segment's profile (depths
// -36 .. +186 in steps of k px, samples 4 k px apart along the segment), drops
// points far from the side's median depth, fits a line robustly, and calls the side good
// with at least 3 inliers and 40 % of its segments. A good side turned more than a degree
// from the print's turn (the good side's turned least, or, for an upright rectangle, the
// one most inliers agree on) is a neighbouring print's edge, seen across a thin wedge of
// bed. The other good sides vote for the angle change, weighted by their
// inliers (none with fewer than 2 good sides, unless the one good side has inliers on 85 %
// of its segments); on the new axes a good side sits at the
// median of its inliers, a neighbour's edge where its line comes nearest at either end of
// the side (where the two prints nearly touch) and a weak side at its old middle.
[[nodiscard]] TSnap SnapRect(const TRaster& raster, const TBedMap& bed, const TEdgeRect& rect, double k);

} // namespace fq
