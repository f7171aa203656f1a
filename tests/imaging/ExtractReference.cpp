// The extraction worked out afresh for every output pixel, in doubles: the output pixel
// is traced back through the mirrors and the quarter turn to a pixel of the upright
// picture, and that pixel to its place on the scan. Nothing is stepped, copied or
// shared with the fast extraction, so that a fault there shows as a difference here.
#include "imaging/ExtractReference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <tuple>

namespace fq::test {

namespace {

// An affine map of whole pixel positions, (x, y) -> (xx * x + xy * y + dx,
// yx * x + yy * y + dy): where a pixel of one picture lies in another.
struct TPixelMap {
  std::int64_t xx, xy, dx;
  std::int64_t yx, yy, dy;

  [[nodiscard]] std::array<std::int64_t, 2> operator()(std::int64_t x, std::int64_t y) const {
    return {xx * x + xy * y + dx, yx * x + yy * y + dy};
  }
};

// The map that applies `first`, then `second`.
TPixelMap Then(const TPixelMap& first, const TPixelMap& second) {
  return {second.xx * first.xx + second.xy * first.yx, second.xx * first.xy + second.xy * first.yy,
          second.xx * first.dx + second.xy * first.dy + second.dx,
          second.yx * first.xx + second.yy * first.yx, second.yx * first.xy + second.yy * first.yy,
          second.yx * first.dx + second.yy * first.dy + second.dy};
}

// Where a pixel of the turned picture lies in the upright one of w x h pixels. Turned
// clockwise, the upright picture's left column becomes the top row, read from the bottom
// up: turned (x, y) is upright (y, h - 1 - x). Counter-clockwise the right column becomes
// the top row, read from the top down: upright (w - 1 - y, x). Half a turn reverses both.
TPixelMap UprightPixel(TRotations rotate, std::int64_t w, std::int64_t h) {
  switch (rotate) {
  case rotRight:
    return {0, 1, 0, -1, 0, h - 1};
  case rotLeft:
    return {0, -1, w - 1, 1, 0, 0};
  case rot180:
    return {-1, 0, w - 1, 0, -1, h - 1};
  case rotNone:
    break;
  }
  return {1, 0, 0, 0, 1, 0};
}

// Where a pixel of the mirrored picture lies in the picture of width x height before
// the mirrors: fliphorz reverses the rows, flipvert the columns.
TPixelMap UnmirroredPixel(bool fliphorz, bool flipvert, std::int64_t width, std::int64_t height) {
  return {flipvert ? -1 : 1, 0, flipvert ? width - 1 : 0, 0, fliphorz ? -1 : 1, fliphorz ? height - 1 : 0};
}

// The bounding box of the corners on the scan, in whole pixels: columns left to
// left + width - 1 and rows top to top + height - 1, at least one of each. Pixels of the
// box beyond the scan are white; positions are measured from the box's top-left pixel.
struct TBox {
  std::int64_t left = 0, top = 0, width = 0, height = 0;
};

TBox BoxOf(const TSplitCorners& corners) {
  std::int64_t left = corners[0][0], right = left, top = corners[0][1], bottom = top;
  for (const auto& [x, y] : corners) {
    left = std::min<std::int64_t>(left, x);
    right = std::max<std::int64_t>(right, x);
    top = std::min<std::int64_t>(top, y);
    bottom = std::max<std::int64_t>(bottom, y);
  }
  return {left, top, std::max<std::int64_t>(1, right - left), std::max<std::int64_t>(1, bottom - top)};
}

constexpr std::uint8_t kWhite[3] = {255, 255, 255};

// The three channels of box pixel (col, row), which must lie in the box.
const std::uint8_t* BoxPixel(const TRaster& scan, const TBox& box, std::int64_t col, std::int64_t row) {
  const std::int64_t x = box.left + col, y = box.top + row;
  if (x < 0 || y < 0 || x >= scan.Width() || y >= scan.Height())
    return kWhite;
  return scan.Row(static_cast<int>(y)) + 3 * x;
}

// Round to the nearest whole number, ties to even (the default rounding mode).
std::int64_t RoundEven(double v) { return static_cast<std::int64_t>(std::nearbyint(v)); }

std::uint8_t ToByte(double v) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(RoundEven(v), 0, 255)); }

// The box at position (fx, fy) as the mode samples it, into out's three channels.
void Sample(const TRaster& scan, const TBox& box, TFQAntiAlias mode, double fx, double fy, std::uint8_t* out) {
  if (mode == aaNone) {
    const std::int64_t col = std::clamp<std::int64_t>(RoundEven(fx), 0, box.width - 1);
    const std::int64_t row = std::clamp<std::int64_t>(RoundEven(fy), 0, box.height - 1);
    std::copy_n(BoxPixel(scan, box, col, row), 3, out);
    return;
  }
  if (mode == aaBilinear) {
    // The block whose top-left pixel is the nearest one, kept inside the box.
    const std::int64_t col = std::clamp<std::int64_t>(RoundEven(fx), 0, box.width - 2);
    const std::int64_t row = std::clamp<std::int64_t>(RoundEven(fy), 0, box.height - 2);
    const std::uint8_t* p00 = BoxPixel(scan, box, col, row);
    const std::uint8_t* p10 = BoxPixel(scan, box, col + 1, row);
    const std::uint8_t* p01 = BoxPixel(scan, box, col, row + 1);
    const std::uint8_t* p11 = BoxPixel(scan, box, col + 1, row + 1);
    for (int k = 0; k < 3; ++k)
      out[k] = ToByte((p00[k] + p10[k] + p01[k] + p11[k]) / 4.0);
    return;
  }
  // Interpolated at (fx + 0.5, fy + 0.5): the block starts at the whole part of that
  // position, weighted by its fraction; before the box's first or beyond its last pixel
  // the edge pixel counts alone.
  auto axis = [](double f, std::int64_t size, std::int64_t& first, double& weight) {
    const double u = f + 0.5;
    const double whole = std::floor(u);
    if (whole < 0) {
      first = 0;
      weight = 1;
    } else if (whole > static_cast<double>(size - 2)) {
      first = size - 2;
      weight = 0;
    } else {
      first = static_cast<std::int64_t>(whole);
      weight = 1 - (u - whole);
    }
  };
  std::int64_t col = 0, row = 0;
  double a = 0, b = 0;
  axis(fx, box.width, col, a);
  axis(fy, box.height, row, b);
  const std::uint8_t* p00 = BoxPixel(scan, box, col, row);
  const std::uint8_t* p10 = BoxPixel(scan, box, col + 1, row);
  const std::uint8_t* p01 = BoxPixel(scan, box, col, row + 1);
  const std::uint8_t* p11 = BoxPixel(scan, box, col + 1, row + 1);
  for (int k = 0; k < 3; ++k)
    out[k] = ToByte(p00[k] * a * b + p10[k] * (1 - a) * b + p01[k] * a * (1 - b) + p11[k] * (1 - a) * (1 - b));
}

} // namespace

std::optional<TFQBitmap> ReferenceExtractSplit(const TRaster& scan, const TSplitCorners& corners, std::int32_t w,
                                               std::int32_t h, bool fliphorz, bool flipvert, TRotations rotate,
                                               TFQAntiAlias mode, bool previewOnly) {
  if (w <= 0 || h <= 0)
    return std::nullopt;
  TFQBitmap bitmap;
  bitmap.OutWidth = w;
  bitmap.OutHeight = h;
  if (previewOnly)
    std::tie(w, h) = PreviewSize(w, h);
  if (w <= 0 || h <= 0)
    return std::nullopt;

  // The upright picture is w x h; a quarter turn swaps the sides of what is returned.
  const bool quarter = rotate == rotRight || rotate == rotLeft;
  const int width = quarter ? h : w;
  const int height = quarter ? w : h;
  bitmap.raster = TRaster(width, height); // throws over the raster limit

  const TBox box = BoxOf(corners);
  if (box.width < 2 || box.height < 2)
    mode = aaNone; // no 2 x 2 block to take
  else if (mode != aaBilinear && mode != aaResample)
    mode = aaNone;

  // Upright pixel (i, j) lies i steps along the split's top edge and j steps down its
  // left edge from the top-left corner, a step being a w-th of the edge across and an
  // h-th of it down; measured on the box: x = (i * colX + j * rowX) + x0, y = (i * colY +
  // j * rowY) + y0. The column step of y is taken from the bottom edge, as the extraction
  // takes it. Differences in 64 bits: corners may lie anywhere.
  auto edge = [&](std::size_t from, std::size_t to, std::size_t axis) {
    return static_cast<double>(std::int64_t{corners[to][axis]} - corners[from][axis]);
  };
  const double x0 = static_cast<double>(corners[0][0] - box.left);
  const double y0 = static_cast<double>(corners[0][1] - box.top);
  const double colX = edge(0, 1, 0) / w;
  const double rowX = edge(0, 2, 0) / h;
  const double colY = edge(2, 3, 1) / w;
  const double rowY = edge(0, 2, 1) / h;

  // Output pixel -> pixel before the mirrors -> upright pixel.
  const TPixelMap toUpright = Then(UnmirroredPixel(fliphorz, flipvert, width, height), UprightPixel(rotate, w, h));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const auto [i, j] = toUpright(x, y);
      const double di = static_cast<double>(i), dj = static_cast<double>(j);
      const double fx = (di * colX + dj * rowX) + x0;
      const double fy = (di * colY + dj * rowY) + y0;
      Sample(scan, box, mode, fx, fy, bitmap.raster.Row(y) + 3 * x);
    }
  return bitmap;
}

} // namespace fq::test
