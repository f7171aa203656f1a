/*
 * Builds, moves, copies, fills and compares TRaster pictures. The constructor checks the size,
 * pads each row to a multiple of 4 bytes and allocates the block. A move leaves the source 0 x 0,
 * so it reads as empty. Clone copies the whole block, padding included, while SamePixels compares
 * only each row's pixel bytes.
 */
#include "imaging/Raster.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace fq {

TRaster::TRaster(int width, int height) {
  if (width < 0 || height < 0)
    throw std::invalid_argument("negative raster size");
  // Multiplied in 64 bits, so a size like 50000 x 50000 (2.5e9) is refused instead of overflowing
  // int.
  if (static_cast<std::int64_t>(width) * height > kMaxRasterPixels)
    throw std::invalid_argument("raster of " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels is too large");
  if (width == 0 || height == 0)
    return; // empty: 0 x 0, whatever the other side was
  FWidth = width;
  FHeight = height;
  // Rounds width * 3 up to a multiple of 4: width 5 gives 15, then a stride of 16.
  FStride = (static_cast<std::size_t>(width) * 3 + 3) & ~static_cast<std::size_t>(3);
  FPixels = TLargeBlock(FStride * static_cast<std::size_t>(height));
}

TRaster::TRaster(TRaster&& other) noexcept
    : FWidth(std::exchange(other.FWidth, 0)), FHeight(std::exchange(other.FHeight, 0)),
      FStride(std::exchange(other.FStride, 0)), FPixels(std::move(other.FPixels)) {}

TRaster& TRaster::operator=(TRaster&& other) noexcept {
  if (this != &other) {
    FWidth = std::exchange(other.FWidth, 0);
    FHeight = std::exchange(other.FHeight, 0);
    FStride = std::exchange(other.FStride, 0);
    FPixels = std::move(other.FPixels);
  }
  return *this;
}

TRaster TRaster::Clone() const {
  TRaster copy(FWidth, FHeight);
  // An empty raster has no block to copy from or into.
  if (!IsEmpty())
    std::memcpy(copy.FPixels.Data(), FPixels.Data(), FStride * static_cast<std::size_t>(FHeight));
  return copy;
}

void TRaster::Fill(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* p = Row(y);
    for (int x = 0; x < FWidth; ++x, p += 3) {
      p[0] = blue;
      p[1] = green;
      p[2] = red;
    }
  }
}

bool SamePixels(const TRaster& a, const TRaster& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height())
    return false;
  // Padding bytes are left out, so they may differ.
  const std::size_t rowBytes = static_cast<std::size_t>(a.Width()) * 3;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Row(y), b.Row(y), rowBytes) != 0)
      return false;
  return true;
}

} // namespace fq
