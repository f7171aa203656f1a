// libFuzzer target for the BMP decoder: any bytes must give a picture or EDecodeError.
#include "imaging/BmpReader.h"
#include "imaging/ImageErrors.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    // A small limit keeps declared sizes from taking gigabytes; the checks are the same.
    const fq::TRaster raster = fq::DecodeBmp(std::span<const std::uint8_t>(data, size), 1 << 22);
    // Touch the corners so that a raster of the wrong size would show under ASan.
    if (!raster.IsEmpty()) {
      volatile std::uint8_t sink = raster.Row(0)[0];
      sink = raster.Row(raster.Height() - 1)[3 * raster.Width() - 1];
      (void)sink;
    }
  } catch (const fq::EDecodeError&) {
  }
  return 0;
}
