// TIFF files through libtiff.
#pragma once

#include "imaging/Raster.h"

#include <cstdint>
#include <span>
#include <vector>

namespace fq {

// Decodes the first image of a TIFF file (strips or tiles; 1, 2, 4, 8 and 16 bits per
// sample; bilevel, grey, palette, RGB, CMYK, YCbCr; any compression libtiff reads) into a
// raster, oriented with row 0 at the top. Transparent pixels are composited over white.
// Throws EDecodeError for damaged, truncated or unsupported data and for pictures over
// maxPixels.
[[nodiscard]] TRaster DecodeTiff(std::span<const std::uint8_t> bytes, std::int64_t maxPixels = kMaxRasterPixels);

// Encodes a raster as an 8-bit RGB TIFF file, compressed losslessly (Deflate with the
// horizontal predictor). Throws EEncodeError for an empty raster.
[[nodiscard]] std::vector<std::uint8_t> EncodeTiff(const TRaster& raster);

} // namespace fq
