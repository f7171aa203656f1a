// JPEG files through libjpeg-turbo.
#pragma once

#include "imaging/Raster.h"

#include <cstdint>
#include <span>
#include <vector>

namespace fq {

// Decodes a JPEG file (baseline, progressive, greyscale, colour, CMYK) into a raster.
// No orientation tag is applied. Throws EDecodeError for damaged or truncated data and
// for pictures over maxPixels.
[[nodiscard]] TRaster DecodeJpeg(std::span<const std::uint8_t> bytes, std::int64_t maxPixels = kMaxRasterPixels);

// Encodes a raster as a baseline JPEG file with quality 1..100 (values outside are
// clamped) and the encoder's other defaults. The file starts with a standard JFIF APP0
// segment (density unit 0, density 1 x 1), so that WriteJfifDensity can stamp a
// resolution into it. Throws EEncodeError for an empty raster or one over 65500 pixels
// on a side.
[[nodiscard]] std::vector<std::uint8_t> EncodeJpeg(const TRaster& raster, int quality);

} // namespace fq
