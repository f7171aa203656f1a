// The extraction worked out the slow and literal way, every output pixel on its own in
// doubles: the reference the fast extraction is compared with.
#pragma once

#include "imaging/ExtractSplit.h"

namespace fq::test {

// What ExtractSplit promises, traced back from each output pixel: through the mirrors
// (fliphorz reverses the rows, flipvert the columns) and the quarter turn (rotRight
// clockwise) to a pixel (i, j) of the upright w x h picture (PreviewSize(w, h) with
// previewOnly), which samples the corners' bounding box at x = (i * colX + j * rowX) + x0,
// y likewise, in doubles; pixels of the box beyond the scan are white. aaNone and
// aaBilinear pick by Round (ties to even) of the position, aaResample weighs in doubles.
[[nodiscard]] std::optional<TFQBitmap> ReferenceExtractSplit(const TRaster& scan, const TSplitCorners& corners,
                                                             std::int32_t w, std::int32_t h, bool fliphorz,
                                                             bool flipvert, TRotations rotate, TFQAntiAlias mode,
                                                             bool previewOnly);

} // namespace fq::test
