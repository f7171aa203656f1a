// The EXIF reader: the resolution tags of IFD0 in a JPEG file's APP1 segment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace fq {

class TExif {
public:
  // Reads the EXIF block of a file, opened read-only. A file that does not exist leaves
  // the fields as they were. Throws EFileError when the file cannot be read and
  // EDecodeError when the EXIF block is truncated or points outside the file.
  void ReadFromFile(const std::filesystem::path& path);
  // The same from the file's bytes.
  void ReadFromBytes(std::span<const std::uint8_t> bytes);

  // The file is a JPEG with an APP1 segment where the reader looks for one.
  [[nodiscard]] bool Valid() const { return FValid; }
  // IFD0 XResolution and YResolution in dots per inch, rounded to the nearest integer
  // (ties to even), centimetre units converted; 0 when absent or unusable.
  [[nodiscard]] std::uint32_t XResolution() const { return FXResolution; }
  [[nodiscard]] std::uint32_t YResolution() const { return FYResolution; }
  // The TIFF data are big-endian ("MM").
  [[nodiscard]] bool Swap() const { return FSwap; }

private:
  bool FValid = false;
  std::uint32_t FXResolution = 0;
  std::uint32_t FYResolution = 0;
  bool FSwap = false;
};

} // namespace fq
