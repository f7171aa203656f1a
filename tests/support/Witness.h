// The independent witnesses: ImageMagick writes and reads image files, exiftool writes
// and reads EXIF and JFIF records. Both run as separate programs with fixed arguments.
#pragma once

#include "imaging/Raster.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fq::test {

// Runs a program with the given arguments (no shell) and returns its standard output.
// Throws std::runtime_error when it cannot start or exits with a non-zero status.
std::string RunProgram(const std::vector<std::string>& argv);

// ImageMagick's convert with these arguments.
std::string Magick(const std::vector<std::string>& args);

// exiftool with these arguments.
std::string ExifTool(const std::vector<std::string>& args);

// Writes a raster to a file through ImageMagick: the raster goes out as PPM, and
// options (for example {"-type", "Palette"}) sit between input and output. The output
// path may carry a format prefix ("BMP3:x.bmp").
void MagickWrite(const TRaster& raster, const std::string& output, const std::vector<std::string>& options = {});

// The same for a file of several images (pages, frames), in the order given.
void MagickWriteFrames(const std::vector<const TRaster*>& frames, const std::string& output,
                       const std::vector<std::string>& options = {});

// How ImageMagick sees the first image of a file, composited over white.
[[nodiscard]] TRaster MagickRead(const std::filesystem::path& path);

} // namespace fq::test
