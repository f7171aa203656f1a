// The extraction written the slow and literal way, per channel in doubles: the reference
// the fast extraction is compared with.
#pragma once

#include "imaging/ExtractSplit.h"

namespace fq::test {

// What ExtractSplit computes, by the written formula: positions fx = (q * colX + s * rowX)
// + x0 in doubles, Round ties to even, aaResample's weights and sums in doubles. The
// bounding box is always copied out of the scan first.
[[nodiscard]] std::optional<TFQBitmap> ReferenceExtractSplit(const TRaster& scan, const TSplitCorners& corners,
                                                             std::int32_t w, std::int32_t h, bool fliphorz,
                                                             bool flipvert, TRotations rotate, TFQAntiAlias mode,
                                                             bool previewOnly);

} // namespace fq::test
