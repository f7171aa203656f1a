// Feeds arbitrary bytes to the JPEG decoder and re-encodes what it accepts.
#include "imaging/ImageErrors.h"
#include "imaging/JpegCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const fq::TRaster raster = fq::DecodeJpeg({data, size}, 1 << 22);
    if (raster.Width() * raster.Height() <= 1 << 16)
      (void)fq::EncodeJpeg(raster, 75);
  } catch (const fq::EDecodeError&) {
  }
  return 0;
}
