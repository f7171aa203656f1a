// PNG files through libpng.
#pragma once

#include "imaging/Raster.h"

#include <cstdint>
#include <span>
#include <vector>

namespace fq {

// Decodes a PNG file of any colour type and bit depth (grey, palette, 16-bit, interlaced)
// into a raster. Transparent pixels are composited over white; 16-bit samples are scaled
// to 8 bits with rounding. Throws EDecodeError for damaged or truncated data and for
// pictures over maxPixels.
[[nodiscard]] TRaster DecodePng(std::span<const std::uint8_t> bytes, std::int64_t maxPixels = kMaxRasterPixels);

// Encodes a raster as an 8-bit RGB PNG file with the encoder's default compression.
// Throws EEncodeError for an empty raster.
[[nodiscard]] std::vector<std::uint8_t> EncodePng(const TRaster& raster);

} // namespace fq
