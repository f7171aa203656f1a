// Windows and OS/2 bitmap files, read by our own decoder.
#pragma once

#include "imaging/Raster.h"

#include <cstdint>
#include <span>

namespace fq {

// Decodes a BMP file into a raster: 1, 4, 8, 16, 24 and 32 bits per pixel, bottom-up and
// top-down, uncompressed, bit fields, RLE4 and RLE8; core (OS/2) and info headers up to
// version 5. Pixels an RLE stream leaves
// out are white; an alpha channel named by bit fields is composited over white, while
// the fourth byte of a plain 32-bit file is ignored. Throws EDecodeError for damaged,
// truncated or unsupported data and for pictures over maxPixels.
[[nodiscard]] TRaster DecodeBmp(std::span<const std::uint8_t> bytes, std::int64_t maxPixels = kMaxRasterPixels);

// The resolution of a BMP file in dots per inch: the larger of the info header's pixels
// per metre on the two axes, rounded; 0 when the file has no such header (a core header
// has none) or both fields are 0 or negative.
[[nodiscard]] int BmpDPI(std::span<const std::uint8_t> bytes);

} // namespace fq
