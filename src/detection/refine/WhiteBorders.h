// White borders: a print with a white border on a light bed looks, on the coarse grid,
// like its picture alone, so the fitted split hugs the picture. Seen at full resolution
// the border is a flat band outside the snapped edge that ends in the bed.
#pragma once

#include "detection/refine/BedMap.h"
#include "detection/refine/Rectangle.h"
#include "imaging/Raster.h"

#include <optional>

namespace fq {

// The rectangle grown to the outer edge of a white border, or nothing when there is no
// border every side agrees on. A border is light paper, and on some side it ends in the
// paper's edge with bed beyond (as the bed map has it) or the scan's edge: the strip of
// bed round a print laid in rows with others, one width all round, is no border. See the
// body for the rule.
[[nodiscard]] std::optional<TEdgeRect> GrowToWhiteBorder(const TRaster& raster, const TBedMap& bed, const TEdgeRect& rect,
                                                       double k);

// Many people keep a print's white border as part of the print, many want only the
// picture. This looks only inward from each side, so the bed plays no part: on each half
// of each side the mean profile from 3 to 98 k px inside is walked to its first clear
// change (threshold max(2.5, 6 sigma)), the band's width. A side shows a band when its
// halves agree within 8 k px and the band (3 k px clear of each end) is flat and paper
// coloured; where the paper right at the edge is not flat (scalloped or chipped edges)
// the walk starts again 8 and then 15 k px inside. A width in [10, 84] k px is accepted
// when at least 3 sides show bands within 8 k px of it, of colours within 25 levels of
// each other, and no side shows a band further off. Returns the rectangle with each
// banded side moved in by its own band (a side without one by its opposite side's, when
// that moved), angle kept; nothing when no width is accepted or a side would lose half
// its length.
[[nodiscard]] std::optional<TEdgeRect> TrimWhiteBorder(const TRaster& raster, const TEdgeRect& rect, double k);

} // namespace fq
