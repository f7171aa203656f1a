/*
 * Checks a decoded picture's size against a pixel limit and only then allocates its raster, so an
 * empty or oversized header fails with EDecodeError before memory is taken.
 */
#include "imaging/DecodedRaster.h"

#include "imaging/ImageErrors.h"

#include <algorithm>
#include <string>

namespace fq {

TRaster NewDecodedRaster(std::int64_t width, std::int64_t height, std::int64_t maxPixels) {
  if (width <= 0 || height <= 0)
    throw EDecodeError("The image has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ").");
  // The caller's maxPixels can only lower kMaxRasterPixels, never raise it.
  const std::int64_t limit = std::min(maxPixels, kMaxRasterPixels);
  // Compare by division so that two large 32-bit sides cannot overflow.
  if (width > limit || height > limit / width)
    throw EDecodeError("The image is too large to open: " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels.");
  return TRaster(static_cast<int>(width), static_cast<int>(height));
}

} // namespace fq
