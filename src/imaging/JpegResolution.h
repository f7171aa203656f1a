// The resolution recorded in image files: the EXIF block and the JFIF header of a JPEG.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace fq {

// The resolution of an image file in dots per inch: from its EXIF block when that holds
// a resolution, else from its JFIF header (at least 96), else 96. Files of other formats
// give 96. Opens the file read-only. Throws EFileError when the file cannot be read and
// EDecodeError when its EXIF block is truncated or points outside the file; callers then
// take 96.
[[nodiscard]] int ReadImageDPI(const std::filesystem::path& path);

// The same from the file's bytes.
[[nodiscard]] int ImageDPIFromBytes(std::span<const std::uint8_t> bytes);

// Stamps a resolution into the JFIF header found in the first 50 bytes of a JPEG file:
// unit 1 (dots per inch), then the low 16 bits of x and y, big-endian. Nothing else of
// the file changes; without such a header nothing is written. Throws EFileError when the
// file cannot be opened for reading and writing.
void WriteJfifDensity(const std::filesystem::path& path, int xDpi, int yDpi);

// The same on bytes in memory. Returns whether a JFIF header was found and stamped.
bool StampJfifDensity(std::span<std::uint8_t> bytes, int xDpi, int yDpi);

} // namespace fq
