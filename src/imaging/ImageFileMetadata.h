// The resolution and colour profile of an image file of any input format.
#pragma once

#include "imaging/ImageFile.h"
#include "imaging/ImageMetadata.h"

#include <cstdint>
#include <span>

namespace fq {

// What the file's bytes record for the decoder of the given type: for JPEG the
// resolution of ImageDPIFromBytes (0 when its EXIF block is damaged) and the APP2 profile;
// PNG's pHYs and iCCP; TIFF's resolution tags and profile; BMP's pixels per metre; GIF
// records neither. dpi 0 means no usable resolution. Never throws for damaged bytes: what
// cannot be read is left out, a dropped profile with a note.
[[nodiscard]] TImageMetadata ReadImageMetadata(std::span<const std::uint8_t> bytes, TImageFileType type);

} // namespace fq
