/*
 * Picks the decoder or encoder for an image file. A file's type comes from its content signature
 * first and its extension second. LoadImageFile reads the file once and passes the same bytes to
 * the decoder and to ReadImageMetadata. Saving dispatches on TSaveFileFormat; only the JPEG branch
 * adds resolution and profile here, after encoding, while TIFF and PNG take the metadata into
 * their encoders.
 */
#include "imaging/ImageFile.h"

#include "imaging/BmpReader.h"
#include "imaging/FileBytes.h"
#include "imaging/GifCodec.h"
#include "imaging/ImageErrors.h"
#include "imaging/ImageFileMetadata.h"
#include "imaging/JpegCodec.h"
#include "imaging/JpegIccProfile.h"
#include "imaging/JpegResolution.h"
#include "imaging/PngCodec.h"
#include "imaging/TiffCodec.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace fq {

TImageFileType ImageFileTypeForPath(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  // The last dot counts, so "scan.tar.TIFF" gives TIF; a name ending in a dot gives an empty
  // extension and so JPEG.
  const auto dot = name.rfind('.');
  if (dot == std::string::npos)
    return TImageFileType::JPEG;
  std::string ext = name.substr(dot + 1);
  // The lambda takes unsigned char so that toupper never gets a negative value for a byte above
  // 127.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
  if (ext == "BMP")
    return TImageFileType::BMP;
  if (ext == "PNG")
    return TImageFileType::PNG;
  if (ext == "TIF" || ext == "TIFF")
    return TImageFileType::TIF;
  if (ext == "GIF")
    return TImageFileType::GIF;
  return TImageFileType::JPEG;
}

namespace {

bool StartsWith(std::span<const std::uint8_t> head, std::initializer_list<std::uint8_t> signature) {
  // A head shorter than a signature never matches it; a 2-byte file "BM" matches only BMP.
  return head.size() >= signature.size() && std::equal(signature.begin(), signature.end(), head.begin());
}

// Enough of a file for the longest signature (PNG's eight bytes).
constexpr std::size_t kSignatureBytes = 8;

} // namespace

TImageFileType ImageFileTypeForContent(std::span<const std::uint8_t> head, const std::filesystem::path& path) {
  if (StartsWith(head, {0xFF, 0xD8, 0xFF}))
    return TImageFileType::JPEG;
  if (StartsWith(head, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
    return TImageFileType::PNG;
  if (StartsWith(head, {'I', 'I', 0x2A, 0x00}) || StartsWith(head, {'M', 'M', 0x00, 0x2A}))
    return TImageFileType::TIF;
  if (StartsWith(head, {'G', 'I', 'F', '8', '7', 'a'}) || StartsWith(head, {'G', 'I', 'F', '8', '9', 'a'}))
    return TImageFileType::GIF;
  if (StartsWith(head, {'B', 'M'}))
    return TImageFileType::BMP;
  return ImageFileTypeForPath(path);
}

TImageFileType ImageFileTypeOfFile(const std::filesystem::path& path) {
  try {
    // Only kSignatureBytes are read, not the whole file.
    return ImageFileTypeForContent(ReadFilePrefix(path, kSignatureBytes), path);
  } catch (const EFileError&) {
    // A file that cannot be opened or read, a folder included, is judged by its name alone.
    return ImageFileTypeForPath(path);
  }
}

const char* ImageFileTypeName(TImageFileType type) {
  switch (type) {
  case TImageFileType::PNG:
    return "PNG";
  case TImageFileType::TIF:
    return "TIF";
  case TImageFileType::GIF:
    return "GIF";
  case TImageFileType::BMP:
    return "BMP";
  case TImageFileType::JPEG:
    break;
  }
  // The return after the switch also covers a value outside the enumerators.
  return "JPG";
}

TRaster DecodeImage(std::span<const std::uint8_t> bytes, TImageFileType type, std::int64_t maxPixels) {
  switch (type) {
  case TImageFileType::PNG:
    return DecodePng(bytes, maxPixels);
  case TImageFileType::TIF:
    return DecodeTiff(bytes, maxPixels);
  case TImageFileType::GIF:
    return DecodeGif(bytes, maxPixels);
  case TImageFileType::BMP:
    return DecodeBmp(bytes, maxPixels);
  case TImageFileType::JPEG:
    break;
  }
  return DecodeJpeg(bytes, maxPixels);
}

TLoadedImage LoadImageFile(const std::filesystem::path& path) {
  const TLargeArray<std::uint8_t> bytes = ReadFileBytes(path);
  // The content decides, so a PNG named .jpg still goes to DecodePng.
  const TImageFileType type = ImageFileTypeForContent(bytes, path);
  TLoadedImage image;
  image.raster = DecodeImage(bytes, type);
  TImageMetadata metadata = ReadImageMetadata(bytes, type);
  // A resolution of 0 or below leaves the default 96 and dpiRecorded false.
  if (metadata.dpi > 0) {
    image.dpi = metadata.dpi;
    image.dpiRecorded = true;
  }
  image.iccProfile = std::move(metadata.iccProfile);
  image.profileNote = std::move(metadata.profileNote);
  return image;
}

TSaveFileFormat SaveFileFormatFromInt(int value) {
  switch (value) {
  // Only 1, 2 and 3 pass through; 0, 7 or -1 all give JPEG.
  case sffTIFF:
  case sffPNG:
  case sffGIF:
    return static_cast<TSaveFileFormat>(value);
  default:
    return sffJPEG;
  }
}

const char* SaveFileFormatExtension(TSaveFileFormat format) {
  switch (format) {
  case sffTIFF:
    return "tif";
  case sffPNG:
    return "png";
  case sffGIF:
    return "gif";
  case sffJPEG:
    break;
  }
  return "jpg";
}

std::vector<std::uint8_t> EncodeImage(const TRaster& raster, TSaveFileFormat format, int quality,
                                      const TImageMetadata& metadata) {
  switch (format) {
  case sffTIFF:
    return EncodeTiff(raster, metadata);
  case sffPNG:
    return EncodePng(raster, metadata);
  case sffGIF:
    // GIF takes no metadata, so the resolution and profile are dropped.
    return EncodeGif(raster);
  case sffJPEG:
    break;
  }
  std::vector<std::uint8_t> bytes = EncodeJpeg(raster, quality);
  // Stamped in memory, so that the file reaches the disc complete in one write; a
  // resolution of 0 keeps the encoder's neutral 1 x 1.
  if (metadata.dpi > 0)
    StampJfifDensity(bytes, metadata.dpi, metadata.dpi);
  // The profile goes in after the density stamp, into the same in-memory bytes.
  AddJpegIccProfile(bytes, metadata.iccProfile);
  return bytes;
}

} // namespace fq
