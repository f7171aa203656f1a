// Image files as a whole: which decoder a file goes to, loading a file with its
// resolution, and encoding a raster in one of the output formats.
#pragma once

#include "imaging/ImageMetadata.h"
#include "imaging/Raster.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace fq {

// The decoders a file can be sent to.
enum class TImageFileType { JPEG, PNG, TIF, GIF, BMP };

// The output formats of saved photos, in the order of the format list (the stored
// FileFormat setting); any other stored number means JPEG.
enum TSaveFileFormat : int { sffJPEG = 0, sffTIFF = 1, sffPNG = 2, sffGIF = 3 };

// The decoder for a path, by its extension (the text after the last dot, case ignored):
// "BMP", "PNG", "GIF", "TIF" and "TIFF" have their own; everything else, a path without
// a dot included, is taken as JPEG.
[[nodiscard]] TImageFileType ImageFileTypeForPath(const std::filesystem::path& path);

// The decoder for a file's first bytes, by the signature they begin with: JPEG (FF D8 FF),
// PNG, TIFF (either byte order), GIF (87a or 89a) and BMP ("BM"). Bytes that begin with
// none of these give the decoder of the path's extension (ImageFileTypeForPath), so that
// a damaged file is still reported by the decoder its name promises.
[[nodiscard]] TImageFileType ImageFileTypeForContent(std::span<const std::uint8_t> head,
                                                     const std::filesystem::path& path);

// ImageFileTypeForContent on the first bytes of a file; a file that cannot be read is
// judged by its name alone.
[[nodiscard]] TImageFileType ImageFileTypeOfFile(const std::filesystem::path& path);

// The name of a file type as the loaders show it ("JPG", "PNG", "TIF", "GIF", "BMP").
[[nodiscard]] const char* ImageFileTypeName(TImageFileType type);

// Decodes the bytes of a file with the decoder of the given type.
[[nodiscard]] TRaster DecodeImage(std::span<const std::uint8_t> bytes, TImageFileType type,
                                  std::int64_t maxPixels = kMaxRasterPixels);

struct TLoadedImage {
  TRaster raster;
  int dpi = 96;                         // dots per inch, from the file's resolution records
  bool dpiRecorded = false;             // the file had a usable resolution record (else dpi is 96)
  std::vector<std::uint8_t> iccProfile; // the file's colour profile, whole; empty: none
  std::string profileNote;              // when the file's profile was dropped: why; else empty
};

// Reads and decodes an image file with the decoder its content selects
// (ImageFileTypeForContent), with its resolution and colour profile (ReadImageMetadata).
// Throws EFileError when the file cannot be read and EDecodeError when it cannot be
// decoded; nothing is returned half-done. A file without a usable resolution gives 96.
[[nodiscard]] TLoadedImage LoadImageFile(const std::filesystem::path& path);

// The format a stored FileFormat number stands for.
[[nodiscard]] TSaveFileFormat SaveFileFormatFromInt(int value);

// The file extension of an output format, without the dot: "jpg", "tif", "png", "gif".
[[nodiscard]] const char* SaveFileFormatExtension(TSaveFileFormat format);

// Encodes a raster in an output format; quality applies to JPEG only. metadata.dpi above
// 0 is recorded in JPEG (its JFIF density, StampJfifDensity), PNG and TIFF; the profile is
// written unchanged into JPEG (after the JFIF header), PNG and TIFF. GIF holds neither.
[[nodiscard]] std::vector<std::uint8_t> EncodeImage(const TRaster& raster, TSaveFileFormat format, int quality,
                                                    const TImageMetadata& metadata = {});

} // namespace fq
