// TIFF files through libtiff.
#pragma once

#include "imaging/ImageMetadata.h"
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

// The resolution (XResolution and YResolution, the larger, in the ResolutionUnit inch or
// centimetre) and the colour profile (tag 34675) of a TIFF file's first image, read
// without decoding its pixels. No unit, or no usable value, gives dpi 0; a profile that
// IccProfileFault refuses gives none and a note. Unreadable bytes give neither.
[[nodiscard]] TImageMetadata ReadTiffMetadata(std::span<const std::uint8_t> bytes);

// Encodes a raster as an 8-bit RGB TIFF file, compressed losslessly (Deflate with the
// horizontal predictor), with metadata.dpi as XResolution and YResolution in inches when
// above 0 and the colour profile when there is one. Throws EEncodeError for an empty
// raster.
[[nodiscard]] std::vector<std::uint8_t> EncodeTiff(const TRaster& raster, const TImageMetadata& metadata = {});

} // namespace fq
