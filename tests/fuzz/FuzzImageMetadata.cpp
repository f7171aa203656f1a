// The resolution and colour-profile readers of every input format on arbitrary bytes:
// they must return without touching memory outside the buffer, and what they keep is a
// whole profile. The profile's chunks are also written back into a JPEG and read again.
#include "imaging/ImageFile.h"
#include "imaging/ImageFileMetadata.h"
#include "imaging/JpegIccProfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past its end shows.
  const std::vector<std::uint8_t> copy(data, data + size);
  const std::span<const std::uint8_t> bytes(copy);
  for (const fq::TImageFileType type : {fq::TImageFileType::JPEG, fq::TImageFileType::PNG, fq::TImageFileType::TIF,
                                        fq::TImageFileType::BMP, fq::TImageFileType::GIF}) {
    const fq::TImageMetadata metadata = fq::ReadImageMetadata(bytes, type);
    if (metadata.dpi < 0)
      std::abort();
    if (!metadata.iccProfile.empty() && fq::IccProfileFault(metadata.iccProfile))
      std::abort();
    if (!metadata.iccProfile.empty() && !metadata.profileNote.empty())
      std::abort();
  }
  // Whatever bytes a profile holds, its chunks come back as they went in.
  std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xD9};
  if (size > 0 && fq::AddJpegIccProfile(jpeg, bytes)) {
    const fq::TImageMetadata back = fq::ReadJpegIccProfile(jpeg);
    if (!back.iccProfile.empty() && back.iccProfile != copy)
      std::abort();
  }
  return 0;
}
