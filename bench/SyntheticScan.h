// A textured scan-sized raster for the benchmarks that need pixels but no photos.
#pragma once

#include "imaging/Raster.h"

#include <cstdint>

namespace fq::bench {

// Smooth ramps and a fine pattern in the three channels; the same size gives the same pixels.
inline TRaster TexturedScan(int width, int height) {
  TRaster raster(width, height);
  for (int y = 0; y < raster.Height(); ++y) {
    std::uint8_t* row = raster.Row(y);
    for (int x = 0; x < raster.Width(); ++x) {
      row[3 * x] = static_cast<std::uint8_t>(x * 7 + y * 3);
      row[3 * x + 1] = static_cast<std::uint8_t>((x ^ y) * 5);
      row[3 * x + 2] = static_cast<std::uint8_t>(x / 4 + y / 9);
    }
  }
  return raster;
}

} // namespace fq::bench
