// Small helpers for tests that work with files: a temporary folder, raw bytes, and a
// deterministic picture to feed the codecs.
#pragma once

#include "imaging/Raster.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fq::test {

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& Path() const { return FPath; }
  [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return FPath / name; }

private:
  std::filesystem::path FPath;
};

[[nodiscard]] std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

// A file's bytes as text ("" when it cannot be read), and text written as a file's bytes.
[[nodiscard]] std::string FileText(const std::filesystem::path& path);
void WriteText(const std::filesystem::path& path, const std::string& text);

// The names of every entry of a folder (hidden ones too), sorted.
[[nodiscard]] std::vector<std::string> FilesIn(const std::filesystem::path& folder);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A picture whose every pixel differs from its neighbours in a known way: smooth
// gradients in red and green, a checkerboard in blue. The same size always gives the
// same pixels.
[[nodiscard]] TRaster TestPattern(int width, int height);

// TestPattern cut to at most 64 colours (red and green to a few levels, blue
// two-valued), so that palette formats can hold it exactly.
[[nodiscard]] TRaster FewColours(int width, int height);

// A raster of one colour.
[[nodiscard]] TRaster SolidRaster(int width, int height, std::uint8_t blue, std::uint8_t green, std::uint8_t red);

// A light grey bed (230, 230, 230) with one "photo" on pixels [left, right) x [top,
// bottom): a checkerboard of 4-pixel squares in red (255, 0, 0) and dark blue (0, 0, 128).
[[nodiscard]] TRaster CheckerPhotoOnBed(int width, int height, int left, int top, int right, int bottom);

// The pixel at (x, y) as "r,g,b", for readable assertion messages.
[[nodiscard]] std::string PixelText(const TRaster& raster, int x, int y);

// The largest difference of any colour byte between two rasters of the same size
// (-1 when the sizes differ).
[[nodiscard]] int MaxChannelDifference(const TRaster& a, const TRaster& b);

// Appends a number to a file being built byte by byte, least significant byte first.
void PutLittle16(std::vector<std::uint8_t>& bytes, std::uint32_t value);
void PutLittle32(std::vector<std::uint8_t>& bytes, std::uint32_t value);

// Runs decode in a child process whose address space is capped at what it uses now plus
// 256 MB, and expects decode to throw EDecodeError there: a picture declared huge must be
// refused before memory is taken for it (taking it would fail outright, not go unnoticed).
void ExpectDecodeErrorWithoutAllocating(const std::function<void()>& decode);

// The same for work that refuses by its result: check runs under the same cap and must
// return true.
void ExpectTrueWithoutAllocating(const std::function<bool()>& check);

// Binary PPM (P6), the plain exchange format with the witnesses.
void WritePpm(const TRaster& raster, const std::filesystem::path& path);
[[nodiscard]] TRaster ReadPpm(const std::filesystem::path& path);

// The folder of the sample scans that ship with the program.
[[nodiscard]] std::filesystem::path SamplesDir();

} // namespace fq::test
