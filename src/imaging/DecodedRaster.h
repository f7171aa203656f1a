// What every decoder shares: the size check before the picture is allocated.
#pragma once

#include "imaging/Raster.h"

#include <cstdint>

namespace fq {

// A new raster for a decoded picture of width x height pixels. Throws EDecodeError when
// the size is not positive or the picture would exceed maxPixels, before any memory is
// taken for it.
[[nodiscard]] TRaster NewDecodedRaster(std::int64_t width, std::int64_t height, std::int64_t maxPixels);

} // namespace fq
