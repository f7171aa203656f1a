// Feeds arbitrary bytes to the PNG decoder and re-encodes what it accepts.
#include "imaging/ImageErrors.h"
#include "imaging/PngCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const fq::TRaster raster = fq::DecodePng({data, size}, 1 << 22);
    if (raster.Width() * raster.Height() <= 1 << 16)
      (void)fq::EncodePng(raster);
  } catch (const fq::EDecodeError&) {
  }
  return 0;
}
