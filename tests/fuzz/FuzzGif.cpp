// libFuzzer target: the GIF decoder on arbitrary bytes, and the encoder on what it
// decodes.
#include "imaging/GifCodec.h"
#include "imaging/ImageErrors.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    // A small limit: declared sizes are the fuzzer's to choose, memory is not.
    const fq::TRaster raster = fq::DecodeGif(std::span<const std::uint8_t>(data, size), std::int64_t{1} << 22);
    // Encoding is slow for large pictures (colour reduction); small ones cover it.
    if (static_cast<std::int64_t>(raster.Width()) * raster.Height() <= 64 * 64) {
      try {
        (void)fq::EncodeGif(raster);
      } catch (const fq::EEncodeError&) {
      }
    }
  } catch (const fq::EDecodeError&) {
  }
  return 0;
}
