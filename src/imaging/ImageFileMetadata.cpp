/*
 * Picks a metadata reader by file type: PNG and TIFF go to their own readers, BMP gives only a
 * resolution, GIF gives nothing, and JPEG leaves the switch to join its ICC profile with a
 * resolution read on its own.
 */
#include "imaging/ImageFileMetadata.h"

#include "imaging/BmpReader.h"
#include "imaging/ImageErrors.h"
#include "imaging/JpegIccProfile.h"
#include "imaging/JpegResolution.h"
#include "imaging/PngCodec.h"
#include "imaging/TiffCodec.h"

namespace fq {

TImageMetadata ReadImageMetadata(std::span<const std::uint8_t> bytes, TImageFileType type) {
  switch (type) {
  case TImageFileType::PNG:
    return ReadPngMetadata(bytes);
  case TImageFileType::TIF:
    return ReadTiffMetadata(bytes);
  case TImageFileType::BMP: {
    TImageMetadata metadata;
    metadata.dpi = BmpDPI(bytes);
    return metadata;
  }
  case TImageFileType::GIF:
    return {};
  case TImageFileType::JPEG:
    break;
  }
  // Only JPEG reaches this point. The profile is read first, so a failed resolution read below
  // still keeps it.
  TImageMetadata metadata = ReadJpegIccProfile(bytes);
  try {
    metadata.dpi = ImageDPIFromBytes(bytes);
  } catch (const EDecodeError&) {
    metadata.dpi = 0; // an unreadable resolution record does not spoil a good picture
  }
  return metadata;
}

} // namespace fq
