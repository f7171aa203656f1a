// The working raster: one 24-bit colour picture held in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/LargeBlock.h"

namespace fq {

// The largest picture any decoder will create, in pixels (about 6 GB of memory).
inline constexpr std::int64_t kMaxRasterPixels = 2'000'000'000;

// A 24-bit colour picture: three bytes per pixel in the order blue, green, red; row 0 at
// the top. Each row is contiguous and starts on a 4-byte boundary (Stride() bytes apart),
// so that a window can show the rows without copying them. An empty raster is 0 x 0.
//
// A raster is moved, never copied by accident: Clone() makes the one deliberate copy.
class TRaster {
public:
  TRaster() = default;
  // A raster of the given size, every pixel black. Throws
  // std::invalid_argument for a negative size or one over kMaxRasterPixels.
  TRaster(int width, int height);

  TRaster(TRaster&& other) noexcept;
  TRaster& operator=(TRaster&& other) noexcept;
  TRaster(const TRaster&) = delete;
  TRaster& operator=(const TRaster&) = delete;
  ~TRaster() = default;

  [[nodiscard]] TRaster Clone() const;

  [[nodiscard]] int Width() const { return FWidth; }
  [[nodiscard]] int Height() const { return FHeight; }
  [[nodiscard]] bool IsEmpty() const { return FWidth == 0 || FHeight == 0; }
  // Bytes from the start of one row to the start of the next.
  [[nodiscard]] std::size_t Stride() const { return FStride; }

  [[nodiscard]] std::uint8_t* Row(int y) { return FPixels.Data() + static_cast<std::size_t>(y) * FStride; }
  [[nodiscard]] const std::uint8_t* Row(int y) const {
    return FPixels.Data() + static_cast<std::size_t>(y) * FStride;
  }

  // Sets every pixel to one colour.
  void Fill(std::uint8_t blue, std::uint8_t green, std::uint8_t red);

private:
  int FWidth = 0;
  int FHeight = 0;
  std::size_t FStride = 0;
  TLargeBlock FPixels;
};

// Two rasters of the same size with the same pixels (row padding is not compared).
[[nodiscard]] bool SamePixels(const TRaster& a, const TRaster& b);

} // namespace fq
