// libFuzzer target: the TIFF decoder on arbitrary bytes.
#include "imaging/ImageErrors.h"
#include "imaging/TiffCodec.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    // A small limit: declared sizes are the fuzzer's to choose, memory is not.
    (void)fq::DecodeTiff(std::span<const std::uint8_t>(data, size), std::int64_t{1} << 22);
  } catch (const fq::EDecodeError&) {
  }
  return 0;
}
