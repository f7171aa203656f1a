// Pixels read in place: the rows of a raster, or of any memory laid out the same way.
#pragma once

#include "imaging/Raster.h"

#include <cstddef>
#include <cstdint>

namespace fq {

// A read-only look at width x height 24-bit pixels (blue, green, red), row y starting at
// pixels + y * stride. Owns nothing: the pixels must outlive the view. Readers of a view
// touch only the width * 3 bytes of each row, so the memory may end right after the
// last pixel.
struct TRasterView {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;

  [[nodiscard]] const std::uint8_t* Row(int y) const { return pixels + static_cast<std::size_t>(y) * stride; }
};

// The whole of a raster.
[[nodiscard]] inline TRasterView ViewOf(const TRaster& raster) {
  return {raster.IsEmpty() ? nullptr : raster.Row(0), raster.Width(), raster.Height(), raster.Stride()};
}

} // namespace fq
