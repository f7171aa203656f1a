// GIF files through giflib, with libimagequant for the palette.
#pragma once

#include "imaging/Raster.h"

#include <cstdint>
#include <span>
#include <vector>

namespace fq {

// Decodes the first image of a GIF file into a raster of the logical screen's size
// (grown to hold the first image when that sticks out of it). Pixels outside the first
// image and transparent pixels are white. Interlaced images are de-interlaced. Throws
// EDecodeError for damaged or truncated data and for pictures over maxPixels.
[[nodiscard]] TRaster DecodeGif(std::span<const std::uint8_t> bytes, std::int64_t maxPixels = kMaxRasterPixels);

// Encodes a raster as a single-image GIF file with at most 256 colours. A picture with
// 256 colours or fewer keeps them exactly; others get a palette from libimagequant,
// dithered. Throws EEncodeError for an empty raster or one over 65535 pixels on a side.
[[nodiscard]] std::vector<std::uint8_t> EncodeGif(const TRaster& raster);

} // namespace fq
