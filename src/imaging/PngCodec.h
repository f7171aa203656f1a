// PNG files through libpng.
#pragma once

#include "imaging/ImageMetadata.h"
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

// The resolution (pHYs in pixels per metre, the larger axis) and the colour profile
// (iCCP) of a PNG file, read without decoding its pixels. A pHYs without a unit, or
// none, gives dpi 0; a profile libpng or IccProfileFault refuses gives none and a note.
// Bytes that are no PNG, or damaged before the first image data, give neither.
[[nodiscard]] TImageMetadata ReadPngMetadata(std::span<const std::uint8_t> bytes);

// Encodes a raster as an 8-bit RGB PNG file with the encoder's default compression,
// with a pHYs chunk for metadata.dpi when above 0 and an iCCP chunk for a profile.
// Throws EEncodeError for an empty raster.
[[nodiscard]] std::vector<std::uint8_t> EncodePng(const TRaster& raster, const TImageMetadata& metadata = {});

} // namespace fq
