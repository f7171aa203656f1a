/*
 * Snaps the rectangle twice, the second snap starting from the first one's result. When white
 * borders are asked for and GrowToWhiteBorder returns a grown rectangle, that rectangle is snapped
 * twice again and the result is marked.
 */
#include "detection/refine/SnapPrint.h"

#include "detection/refine/EdgeSnap.h"
#include "detection/refine/WhiteBorders.h"

#include <optional>

namespace fq {

TSnappedSplit SnapPrint(const TRaster& raster, const TBedMap& bed, const TEdgeRect& rect, double k,
                        bool whiteBorders) {
  TSnappedSplit result;
  TSnap snap = SnapRect(raster, bed, rect, k);
  snap = SnapRect(raster, bed, snap.rect, k);
  if (whiteBorders) {
    if (const std::optional<TEdgeRect> grown = GrowToWhiteBorder(raster, bed, snap.rect, k)) {
      snap = SnapRect(raster, bed, *grown, k);
      snap = SnapRect(raster, bed, snap.rect, k);
      result.whiteBorder = true;
    }
  }
  // The good sides come from the last snap only.
  result.rect = snap.rect;
  result.good = snap.good;
  return result;
}

} // namespace fq
