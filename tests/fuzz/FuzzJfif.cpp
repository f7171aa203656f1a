// The resolution of a file's bytes and the JFIF stamp on arbitrary bytes: they must
// return or raise EDecodeError, never touch memory outside the buffer, and the stamp
// changes at most the five density bytes.
#include "imaging/ImageErrors.h"
#include "imaging/JpegResolution.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    (void)fq::ImageDPIFromBytes(bytes);
  } catch (const fq::EDecodeError&) {
    // damaged input is expected
  }

  // An exact-size copy, so that a write past its end shows.
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  const int dpi = size >= 2 ? data[0] << 8 | data[1] : 300;
  if (fq::StampJfifDensity(copy, dpi, dpi + 1)) {
    std::size_t changed = 0;
    for (std::size_t i = 0; i < size; ++i)
      changed += copy[i] != data[i];
    if (changed > 5)
      std::abort();
  }
  return 0;
}
