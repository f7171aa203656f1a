// The extraction as it was first written: every output pixel computed in doubles, each
// product and sum rounded as the formula is written, Round ties to even. The tests hold
// the fast extraction against it.
#include "imaging/ExtractReference.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <vector>

namespace fq::test {

namespace {

constexpr double kShift = 6755399441055744.0; // 1.5 * 2^52

// Round with ties to even, without a library call per pixel: adding 1.5 * 2^52 leaves no
// bits for a fraction, so the hardware's default rounding (to nearest, ties to even)
// does the work. Exact for |v| < 2^51; every position here stays far below that.
inline std::int64_t RoundHalfEven(double v) {
  return static_cast<std::int64_t>((v + kShift) - kShift);
}

// Every byte value as a double: a table read costs less than a conversion per channel.
constexpr std::array<double, 256> kByte = [] {
  std::array<double, 256> table{};
  for (int v = 0; v < 256; ++v)
    table[static_cast<std::size_t>(v)] = v;
  return table;
}();

// The bounding box of the split copied out of the scan, white where the box leaves it.
// Only the part of the box that meets the scan is held, with a margin of two white
// columns and rows where the box reaches beyond: everything further out is the same
// white, so a sample there is taken from the margin instead (see Clamp). Corners far
// off the scan therefore cost no memory.
struct TRegion {
  TRaster pixels;
  std::int64_t boxWidth = 0, boxHeight = 0;
  std::int64_t firstCol = 0, firstRow = 0; // box position of pixels' column 0 and row 0
  std::int64_t scanCol0 = 0, scanCol1 = 0; // box columns [scanCol0, scanCol1) lie on the scan
  std::int64_t scanRow0 = 0, scanRow1 = 0;
};

// One axis of the sampling clamp for a neighbourhood of `span` pixels (1 or 2): the
// range, in buffer positions, of the neighbourhood's first pixel. The box allows
// [0, size - span]; a neighbourhood wholly in the white beyond the scan reads the same
// as one in the margin, so it is pulled onto the margin.
struct TClamp {
  std::int64_t lo = 0, hi = 0;
};

TClamp Clamp(std::int64_t size, std::int64_t scan0, std::int64_t scan1, std::int64_t first, int span) {
  return {std::max<std::int64_t>(0, scan0 - span) - first, std::min<std::int64_t>(size - span, scan1) - first};
}

TRegion CopyRegion(const TRaster& scan, std::int64_t left, std::int64_t top, std::int64_t boxWidth,
                   std::int64_t boxHeight) {
  TRegion region;
  region.boxWidth = boxWidth;
  region.boxHeight = boxHeight;
  region.scanCol0 = std::clamp<std::int64_t>(-left, 0, boxWidth);
  region.scanCol1 = std::clamp<std::int64_t>(scan.Width() - left, 0, boxWidth);
  region.scanRow0 = std::clamp<std::int64_t>(-top, 0, boxHeight);
  region.scanRow1 = std::clamp<std::int64_t>(scan.Height() - top, 0, boxHeight);
  region.firstCol = std::max<std::int64_t>(0, region.scanCol0 - 2);
  region.firstRow = std::max<std::int64_t>(0, region.scanRow0 - 2);
  const std::int64_t endCol = std::min(boxWidth, region.scanCol1 + 2);
  const std::int64_t endRow = std::min(boxHeight, region.scanRow1 + 2);
  // At most the scan plus the margins: within the raster limit whenever the scan is.
  region.pixels = TRaster(static_cast<int>(endCol - region.firstCol), static_cast<int>(endRow - region.firstRow));

  const std::size_t whiteBefore = static_cast<std::size_t>(region.scanCol0 - region.firstCol) * 3;
  const std::size_t inside = static_cast<std::size_t>(region.scanCol1 - region.scanCol0) * 3;
  const std::size_t rowBytes = static_cast<std::size_t>(region.pixels.Width()) * 3;
  for (int y = 0; y < region.pixels.Height(); ++y) {
    std::uint8_t* row = region.pixels.Row(y);
    const std::int64_t boxRow = region.firstRow + y;
    if (boxRow < region.scanRow0 || boxRow >= region.scanRow1 || inside == 0) {
      std::memset(row, 255, rowBytes);
      continue;
    }
    const std::uint8_t* source = scan.Row(static_cast<int>(top + boxRow)) + (left + region.scanCol0) * 3;
    std::memset(row, 255, whiteBefore);
    std::memcpy(row + whiteBefore, source, inside);
    std::memset(row + whiteBefore + inside, 255, rowBytes - whiteBefore - inside);
  }
  return region;
}

// Where output pixel (q, s) samples the box: fx = (q * colX + s * rowX) + x0 and
// fy = (q * colY + s * rowY) + y0, each product and sum rounded exactly as written so
// that every mode sees the same positions however the loop is arranged.
struct TMapping {
  double colX, rowX, colY, rowY, x0, y0;
};

struct TTarget {
  TRaster* raster;
  bool fliphorz, flipvert;
};

// One function per mode so that the inner loop has no mode test; the mirrors are a
// start pointer and a step.
template <TFQAntiAlias Mode>
void Sample(const TRegion& region, const TMapping& map, const TTarget& target) {
  constexpr int span = Mode == aaNone ? 1 : 2;
  const TClamp cols = Clamp(region.boxWidth, region.scanCol0, region.scanCol1, region.firstCol, span);
  const TClamp rows = Clamp(region.boxHeight, region.scanRow0, region.scanRow1, region.firstRow, span);
  const std::uint8_t* const buffer = region.pixels.Row(0);
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(region.pixels.Stride());
  TRaster& out = *target.raster;
  const int width = out.Width();
  const int height = out.Height();
  const std::ptrdiff_t step = target.flipvert ? -3 : 3;

  for (int s = 0; s < height; ++s) {
    const double sd = s;
    const double rowX = sd * map.rowX;
    const double rowY = sd * map.rowY;
    std::uint8_t* pixel = out.Row(target.fliphorz ? height - 1 - s : s) + (target.flipvert ? (width - 1) * 3 : 0);
    double qd = 0;
    for (int q = 0; q < width; ++q, qd += 1.0, pixel += step) {
      const double fx = (qd * map.colX + rowX) + map.x0;
      const double fy = (qd * map.colY + rowY) + map.y0;
      if constexpr (Mode == aaNone || Mode == aaBilinear) {
        const std::int64_t c = std::clamp(RoundHalfEven(fx) - region.firstCol, cols.lo, cols.hi);
        const std::int64_t r = std::clamp(RoundHalfEven(fy) - region.firstRow, rows.lo, rows.hi);
        const std::uint8_t* p = buffer + r * stride + c * 3;
        if constexpr (Mode == aaNone) {
          pixel[0] = p[0];
          pixel[1] = p[1];
          pixel[2] = p[2];
        } else {
          for (int k = 0; k < 3; ++k) {
            // Round(sum / 4), ties to even, in integers: the sum is exact.
            const unsigned sum = p[k] + p[k + 3] + p[stride + k] + p[stride + k + 3];
            pixel[k] = static_cast<std::uint8_t>((sum + 1 + ((sum >> 2) & 1)) >> 2);
          }
        }
      } else {
        // Bilinear interpolation at (fx + 0.5, fy + 0.5): the block starts at the whole
        // part of that position and the weights are its fraction. Not at Round(fx): on a
        // tie rounded down to even (fx = 10.5) that would give column 10 alone where the
        // position 11.0 is column 11. Beyond the box's edge the edge pixel counts alone,
        // so that no weight leaves 0..1 and no channel wraps below 0.
        const double u = fx + 0.5;
        const double v = fy + 0.5;
        std::int64_t c = static_cast<std::int64_t>(u);
        c -= static_cast<double>(c) > u; // toward minus infinity
        std::int64_t r = static_cast<std::int64_t>(v);
        r -= static_cast<double>(r) > v;
        double a = 1 - (u - static_cast<double>(c));
        double b = 1 - (v - static_cast<double>(r));
        c -= region.firstCol;
        r -= region.firstRow;
        a = c < cols.lo ? 1.0 : (c > cols.hi ? 0.0 : a);
        b = r < rows.lo ? 1.0 : (r > rows.hi ? 0.0 : b);
        c = std::clamp(c, cols.lo, cols.hi);
        r = std::clamp(r, rows.lo, rows.hi);
        const double na = 1 - a;
        const double nb = 1 - b;
        const std::uint8_t* p = buffer + r * stride + c * 3;
        for (int k = 0; k < 3; ++k) {
          const double value = kByte[p[k]] * a * b + kByte[p[k + 3]] * na * b + kByte[p[stride + k]] * a * nb +
                               kByte[p[stride + k + 3]] * na * nb;
          pixel[k] = static_cast<std::uint8_t>(std::min<std::int64_t>(255, RoundHalfEven(value)));
        }
      }
    }
  }
}

} // namespace

std::optional<TFQBitmap> ReferenceExtractSplit(const TRaster& scan, const TSplitCorners& corners, std::int32_t w,
                                      std::int32_t h, bool fliphorz, bool flipvert, TRotations rotate,
                                      TFQAntiAlias mode, bool previewOnly) {
  const std::int32_t outWidth = w;
  const std::int32_t outHeight = h;
  if (w <= 0 || h <= 0)
    return std::nullopt;

  bool transpose = false;
  switch (rotate) {
  case rot180:
    fliphorz = !fliphorz;
    flipvert = !flipvert;
    break;
  case rotRight:
    transpose = true;
    flipvert = !flipvert;
    break;
  case rotLeft:
    transpose = true;
    fliphorz = !fliphorz;
    break;
  case rotNone:
    break;
  }

  if (previewOnly)
    std::tie(w, h) = PreviewSize(w, h);
  if (w <= 0 || h <= 0)
    return std::nullopt;

  // The box over all four corners: for any split turned by less than a quarter it is the
  // box of the top-left and bottom-left corners on the left, top-left and top-right on
  // top, and so on; for anything else it still holds the whole split. A box with no
  // width or height still has its one line of pixels. 64 bits: corners may lie anywhere.
  std::int64_t left = corners[0][0], right = left, top = corners[0][1], bottom = top;
  for (const auto& corner : corners) {
    left = std::min<std::int64_t>(left, corner[0]);
    right = std::max<std::int64_t>(right, corner[0]);
    top = std::min<std::int64_t>(top, corner[1]);
    bottom = std::max<std::int64_t>(bottom, corner[1]);
  }
  const std::int64_t boxWidth = std::max<std::int64_t>(1, right - left);
  const std::int64_t boxHeight = std::max<std::int64_t>(1, bottom - top);
  double x[4], y[4];
  for (int k = 0; k < 4; ++k) {
    x[k] = static_cast<double>(corners[k][0] - left);
    y[k] = static_cast<double>(corners[k][1] - top);
  }

  // Steps per output pixel. The column step of y comes from the bottom edge, the others
  // from the top and left edges.
  const double dw = w;
  const double dh = h;
  const double dxc = (x[1] - x[0]) / dw;
  const double dxr = (x[2] - x[0]) / dh;
  const double dyc = (y[3] - y[2]) / dw;
  const double dyr = (y[2] - y[0]) / dh;
  // Turned a quarter, output column q walks down the split's rows and output row s along
  // its columns, with the upright picture's own steps: fx = q*dxr + s*dxc + x0, fy =
  // q*dyr + s*dyc + y0, so that the turned picture is the upright one's pixels moved. Not
  // one edge's step turned by a right angle in place of the other's: the two agree only
  // where both sides are sampled at the same scale, and the rounded corners and sizes of
  // a skewed split part them by a pixel or two over a photo.
  // The box keeps its own sides when the output is turned: fx stays a column of it.
  const TMapping map = transpose ? TMapping{dxr, dxc, dyr, dyc, x[0], y[0]} : TMapping{dxc, dxr, dyc, dyr, x[0], y[0]};

  TFQBitmap bitmap;
  bitmap.OutWidth = outWidth;
  bitmap.OutHeight = outHeight;
  bitmap.raster = transpose ? TRaster(h, w) : TRaster(w, h); // throws over the raster limit

  const TRegion region = CopyRegion(scan, left, top, boxWidth, boxHeight);
  if (mode != aaNone && (boxWidth < 2 || boxHeight < 2))
    mode = aaNone; // no 2 x 2 block to take
  const TTarget target{&bitmap.raster, fliphorz, flipvert};
  switch (mode) {
  case aaBilinear:
    Sample<aaBilinear>(region, map, target);
    break;
  case aaResample:
    Sample<aaResample>(region, map, target);
    break;
  case aaNone:
  default:
    Sample<aaNone>(region, map, target);
    break;
  }
  return bitmap;
}

} // namespace fq::test
