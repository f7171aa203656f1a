// The EXIF reader on arbitrary bytes: it must return or raise EDecodeError, never read
// outside the buffer.
#include "imaging/Exif.h"
#include "imaging/ImageErrors.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fq::TExif exif;
  try {
    exif.ReadFromBytes(std::span<const std::uint8_t>(data, size));
  } catch (const fq::EDecodeError&) {
    // damaged input is expected
  }
  return 0;
}
