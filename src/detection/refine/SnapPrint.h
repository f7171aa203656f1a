// Where a print's edges are around a rectangle: the snaps and the white-border step that
// every split, and every part a rule makes, goes through.
#pragma once

#include "detection/refine/BedMap.h"
#include "detection/refine/SnappedSplit.h"
#include "imaging/Raster.h"

namespace fq {

// Snaps the rectangle twice (see SnapRect); with whiteBorders, a print whose white border
// shows on three sides (see GrowToWhiteBorder) is grown over it and snapped twice again.
// Returns the rectangle, the sides the last snap found and whether a border was grown
// over; the source is left as 0.
[[nodiscard]] TSnappedSplit SnapPrint(const TRaster& raster, const TBedMap& bed, const TEdgeRect& rect, double k,
                                      bool whiteBorders);

} // namespace fq
