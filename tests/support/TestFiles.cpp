/*
 * Shared helpers for the tests: a temporary folder that is removed with its contents when it goes
 * out of scope, whole-file reads and writes, synthetic rasters, little-endian byte writers for
 * hand-built headers, PPM conversion, and death-test checks that a decoder stays inside a memory
 * cap. Rasters hold three bytes per pixel in blue, green, red order. PixelText and PPM files use
 * red, green, blue, so both PPM functions swap the first and third bytes.
 */
#include "support/TestFiles.h"

#include "imaging/ImageErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace fq::test {

TempDir::TempDir() {
  // mkdtemp rewrites the XXXXXX in place, which is why it needs the writable buffer of a
  // std::string. On failure it throws instead of handing out an empty path.
  std::string pattern = (std::filesystem::temp_directory_path() / "fotoquill-test-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot create a temporary folder");
  FPath = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing, even if the folder is already
  // gone.
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A missing file yields an empty string here, whereas ReadBytes throws.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Sorted, so a test can compare against a fixed list whatever order the directory returns.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // One check after the write also covers a failed open, because the stream stays failed.
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
}

TRaster TestPattern(int width, int height) {
  TRaster raster(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = raster.Row(y);
    for (int x = 0; x < width; ++x, p += 3) {
      // Blue is a checkerboard of 4-pixel cells alternating 200 and 40. Green ramps from 0 to 255
      // down the rows and red from 0 to 255 across the columns, e.g. width 5 gives red 0, 63, 127,
      // 191, 255.
      p[0] = static_cast<std::uint8_t>(((x / 4 + y / 4) % 2) ? 200 : 40);
      // The guard avoids dividing by zero for a single row, which then gets green 0.
      p[1] = static_cast<std::uint8_t>(height > 1 ? y * 255 / (height - 1) : 0);
      p[2] = static_cast<std::uint8_t>(width > 1 ? x * 255 / (width - 1) : 0);
    }
  }
  return raster;
}

TRaster FewColours(int width, int height) {
  TRaster raster = TestPattern(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = raster.Row(y);
    for (int x = 0; x < width; ++x, p += 3) {
      // Keeps the top three bits of green and the top two of red, so with two blue values there
      // are at most 2 x 8 x 4 = 64 colours.
      p[1] &= 0xE0;
      p[2] &= 0xC0;
    }
  }
  return raster;
}

// Writes the low byte first and drops anything above 16 bits. PutLittle32 of 0x12345678 gives 78
// 56 34 12.
void PutLittle16(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutLittle32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  PutLittle16(bytes, value & 0xFFFF);
  PutLittle16(bytes, value >> 16);
}

namespace {

void LimitAddressSpace(std::size_t headroom) {
  // The first field of statm is the process's total size in pages. If it cannot be read, pages
  // stays 0 and the cap is the headroom alone. setrlimit's result is not checked.
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  // E.g. 10000 pages of 4096 bytes plus 256 MiB gives a cap of about 297 MB.
  const auto bytes = static_cast<rlim_t>(pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + headroom);
  const rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_AS, &limit);
}

} // namespace

void ExpectDecodeErrorWithoutAllocating(const std::function<void()>& decode) {
  // EXPECT_EXIT runs the block in a child process, so the cap binds only there. Only EDecodeError
  // gives exit 0. Any other exception gives 2, including a failed allocation over the cap, and
  // returning normally gives 1.
  EXPECT_EXIT(
      {
        LimitAddressSpace(std::size_t{256} << 20);
        try {
          decode();
        } catch (const EDecodeError&) {
          // _Exit leaves at once without running destructors or atexit handlers in the child.
          std::_Exit(0);
        } catch (...) {
          std::_Exit(2);
        }
        std::_Exit(1);
      },
      testing::ExitedWithCode(0), "");
}

void ExpectTrueWithoutAllocating(const std::function<bool()>& check) {
  EXPECT_EXIT(
      {
        LimitAddressSpace(std::size_t{256} << 20);
        try {
          // Exit code 0 when the check holds, 1 when it returns false, and 2 when it throws.
          std::_Exit(check() ? 0 : 1);
        } catch (...) {
          std::_Exit(2);
        }
      },
      testing::ExitedWithCode(0), "");
}


TRaster SolidRaster(int width, int height, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  TRaster raster(width, height);
  raster.Fill(blue, green, red);
  return raster;
}

TRaster CheckerPhotoOnBed(int width, int height, int left, int top, int right, int bottom) {
  TRaster raster = SolidRaster(width, height, 230, 230, 230);
  // The photo covers columns left..right-1 and rows top..bottom-1 with no clipping, so the caller
  // keeps it inside the raster.
  for (int y = top; y < bottom; ++y) {
    std::uint8_t* row = raster.Row(y);
    for (int x = left; x < right; ++x) {
      std::uint8_t* p = row + 3 * x;
      // Cells are 4 by 4 pixels; e.g. (0,0)..(3,3) is red (stored 0,0,255), and the next cell is
      // stored 128,0,0.
      const bool red = ((x / 4) + (y / 4)) % 2 == 0;
      p[0] = red ? 0 : 128;
      p[1] = 0;
      p[2] = red ? 255 : 0;
    }
  }
  return raster;
}

std::string PixelText(const TRaster& raster, int x, int y) {
  const std::uint8_t* p = raster.Row(y) + 3 * x;
  return std::to_string(p[2]) + "," + std::to_string(p[1]) + "," + std::to_string(p[0]);
}

int MaxChannelDifference(const TRaster& a, const TRaster& b) {
  // -1 marks a size mismatch, apart from any real difference in 0..255.
  if (a.Width() != b.Width() || a.Height() != b.Height())
    return -1;
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int i = 0; i < a.Width() * 3; ++i)
      worst = std::max(worst, std::abs(int(a.Row(y)[i]) - int(b.Row(y)[i])));
  return worst;
}

void WritePpm(const TRaster& raster, const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Binary PPM header: magic, width, height and maximum value, each followed by one whitespace
  // byte before the pixels.
  out << "P6\n" << raster.Width() << ' ' << raster.Height() << "\n255\n";
  std::vector<char> row(static_cast<std::size_t>(raster.Width()) * 3);
  for (int y = 0; y < raster.Height(); ++y) {
    const std::uint8_t* p = raster.Row(y);
    for (int x = 0; x < raster.Width(); ++x) {
      row[3 * x] = static_cast<char>(p[3 * x + 2]);
      row[3 * x + 1] = static_cast<char>(p[3 * x + 1]);
      row[3 * x + 2] = static_cast<char>(p[3 * x]);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
}

TRaster ReadPpm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  in >> magic >> width >> height >> maxValue;
  in.get(); // the one whitespace byte before the pixels
  if (!in || magic != "P6" || maxValue != 255)
    throw std::runtime_error("not an 8-bit binary PPM: " + path.string());
  TRaster raster(width, height);
  std::vector<char> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    in.read(row.data(), static_cast<std::streamsize>(row.size()));
    std::uint8_t* p = raster.Row(y);
    for (int x = 0; x < width; ++x) {
      p[3 * x] = static_cast<std::uint8_t>(row[3 * x + 2]);
      p[3 * x + 1] = static_cast<std::uint8_t>(row[3 * x + 1]);
      p[3 * x + 2] = static_cast<std::uint8_t>(row[3 * x]);
    }
  }
  // Short reads are caught once after the loop, so a truncated file throws instead of returning a
  // partly filled raster.
  if (!in)
    throw std::runtime_error("truncated PPM: " + path.string());
  return raster;
}

std::filesystem::path SamplesDir() { return FOTOQUILL_SAMPLES_DIR; }

} // namespace fq::test
