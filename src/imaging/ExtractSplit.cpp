#include "imaging/ExtractSplit.h"

#include "imaging/SampleRow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace fq {

namespace {

constexpr double kShift = 6755399441055744.0; // 1.5 * 2^52

// Round with ties to even, without a library call per pixel: adding 1.5 * 2^52 leaves no
// bits for a fraction, so the hardware's default rounding (to nearest, ties to even)
// does the work. Exact for |v| < 2^51; every position here stays far below that.
inline std::int64_t RoundHalfEven(double v) {
  return static_cast<std::int64_t>((v + kShift) - kShift);
}

// num / den rounded to the nearest integer, ties to even; num >= 0, den > 0. Exact, so
// that a size lying on a half is never pushed either way by a division's error.
std::int64_t RoundRatio(std::int64_t num, std::int64_t den) {
  std::int64_t quotient = num / den;
  const std::int64_t twiceRest = 2 * (num % den);
  if (twiceRest > den || (twiceRest == den && (quotient & 1) != 0))
    ++quotient;
  return quotient;
}

// Where a split is sampled from: its bounding box, read in place when the box lies
// wholly on the scan, else copied out of the scan with white beyond it. A copy holds only
// the part of the box that meets the scan, with a margin of two white columns and rows
// where the box reaches beyond: everything further out is the same white, so a sample
// there is taken from the margin instead (see Clamp). Corners far off the scan therefore
// cost no memory.
struct TBoxPixels {
  TRaster copy; // empty when read in place
  const std::uint8_t* pixels = nullptr; // buffer column 0 of buffer row 0
  std::ptrdiff_t stride = 0;
  std::int64_t boxWidth = 0, boxHeight = 0;
  std::int64_t firstCol = 0, firstRow = 0; // box position of buffer column 0 and row 0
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

TBoxPixels BoxPixels(const TRasterView& scan, std::int64_t left, std::int64_t top, std::int64_t boxWidth,
                     std::int64_t boxHeight) {
  TBoxPixels box;
  box.boxWidth = boxWidth;
  box.boxHeight = boxHeight;
  if (left >= 0 && top >= 0 && left + boxWidth <= scan.width && top + boxHeight <= scan.height) {
    // The copy would cost as much as the photo: the box's own pixels are read in place.
    box.pixels = scan.Row(static_cast<int>(top)) + left * 3;
    box.stride = static_cast<std::ptrdiff_t>(scan.stride);
    box.scanCol1 = boxWidth;
    box.scanRow1 = boxHeight;
    return box;
  }
  box.scanCol0 = std::clamp<std::int64_t>(-left, 0, boxWidth);
  box.scanCol1 = std::clamp<std::int64_t>(scan.width - left, 0, boxWidth);
  box.scanRow0 = std::clamp<std::int64_t>(-top, 0, boxHeight);
  box.scanRow1 = std::clamp<std::int64_t>(scan.height - top, 0, boxHeight);
  box.firstCol = std::max<std::int64_t>(0, box.scanCol0 - 2);
  box.firstRow = std::max<std::int64_t>(0, box.scanRow0 - 2);
  const std::int64_t endCol = std::min(boxWidth, box.scanCol1 + 2);
  const std::int64_t endRow = std::min(boxHeight, box.scanRow1 + 2);
  // At most the scan plus the margins: within the raster limit whenever the scan is.
  box.copy = TRaster(static_cast<int>(endCol - box.firstCol), static_cast<int>(endRow - box.firstRow));

  const std::size_t whiteBefore = static_cast<std::size_t>(box.scanCol0 - box.firstCol) * 3;
  const std::size_t inside = static_cast<std::size_t>(box.scanCol1 - box.scanCol0) * 3;
  const std::size_t rowBytes = static_cast<std::size_t>(box.copy.Width()) * 3;
  for (int y = 0; y < box.copy.Height(); ++y) {
    std::uint8_t* row = box.copy.Row(y);
    const std::int64_t boxRow = box.firstRow + y;
    if (boxRow < box.scanRow0 || boxRow >= box.scanRow1 || inside == 0) {
      std::memset(row, 255, rowBytes);
      continue;
    }
    const std::uint8_t* source = scan.Row(static_cast<int>(top + boxRow)) + (left + box.scanCol0) * 3;
    std::memset(row, 255, whiteBefore);
    std::memcpy(row + whiteBefore, source, inside);
    std::memset(row + whiteBefore + inside, 255, rowBytes - whiteBefore - inside);
  }
  box.pixels = box.copy.Row(0);
  box.stride = static_cast<std::ptrdiff_t>(box.copy.Stride());
  return box;
}

// Where output pixel (q, s) samples the box: fx = (q * colX + s * rowX) + x0 and
// fy = (q * colY + s * rowY) + y0, each product and sum rounded exactly as written.
struct TMapping {
  double colX, rowX, colY, rowY, x0, y0;
};

// A position in doubles as a fixed-point one (sampling::kPositionBits fractional bits),
// rounded to the nearest; |v| < 2^31.
std::int64_t ToPosition(double v) { return std::llrint(v * 0x1p32); }
static_assert(sampling::kPositionBits == 32);

// The sample at a position given in doubles, the one the written formula computes: for
// aaNone and aaBilinear the pixels are chosen by Round of the position itself.
// aaResample takes its weights from the position rounded to the fixed point; a position
// beyond the clamp reads as the clamp's edge, so it is pulled in first, so that any
// corner fits the fixed point.
std::uint32_t ExactPixel(TFQAntiAlias mode, const sampling::TSource& source, const TBoxPixels& box, double fx,
                         double fy) {
  if (mode == aaResample) {
    const double x = std::clamp(fx - static_cast<double>(box.firstCol), static_cast<double>(source.colLo - 2),
                                static_cast<double>(source.colHi + 2));
    const double y = std::clamp(fy - static_cast<double>(box.firstRow), static_cast<double>(source.rowLo - 2),
                                static_cast<double>(source.rowHi + 2));
    return sampling::PixelAt<aaResample>(source, ToPosition(x), ToPosition(y));
  }
  const std::int64_t c = std::clamp(RoundHalfEven(fx) - box.firstCol, source.colLo, source.colHi);
  const std::int64_t r = std::clamp(RoundHalfEven(fy) - box.firstRow, source.rowLo, source.rowHi);
  const std::uint8_t* p = source.pixels + r * source.stride + c * 3;
  return mode == aaNone ? sampling::NearestValue(p) : sampling::BlockMeanValue(p, source.stride);
}

sampling::TRowSampler RowSampler(TFQAntiAlias mode, TSamplingPath path) {
  if (!SamplingPathAvailable(path))
    throw std::invalid_argument("this processor cannot run the sampling path asked for");
#if defined(__x86_64__)
  if (path == TSamplingPath::Best)
    path = SamplingPathAvailable(TSamplingPath::Avx2) ? TSamplingPath::Avx2 : TSamplingPath::Sse2;
  if (path == TSamplingPath::Avx2)
    return sampling::Avx2RowSampler(mode);
  if (path == TSamplingPath::Sse2)
    return sampling::Sse2RowSampler(mode);
#endif
  return sampling::ScalarRowSampler(mode);
}

// The picture is sampled in strips of this many columns (a whole number of anchor
// blocks), each strip row after row: a skewed row crosses a scan row every few dozen
// pixels, and the scan's pixels under a strip stay in the cache for its next row, where
// a whole row's would be gone (measured on a 2-degree skew: nearest-pixel sampling a
// fifth faster, aaResample a tenth). The scratch of a segment of a row lives on the stack
// whatever the picture's width.
constexpr int kSegment = 8 * sampling::kAnchorEvery;

// Positions are stepped in fixed point along each row (see SampleRow.h) and every pixel
// choice is the written formula's. Why it holds, with P a bound of |x0| + W * |colX| +
// H * |rowX| and of the same for y (W x H the picture), and u = 2^-53:
// - The written position fx(q) = fl(fl(fl(q * colX) + fl(s * rowX)) + x0) takes four
//   roundings of results no larger than P, so it lies within 4P * u (< P * 2^-50) of the
//   exact q * colX + s * rowX + x0 (with colX, rowX and x0 the doubles they are).
// - Every kAnchorEvery pixels the position is set to fx(q0) rounded to 32 fractional
//   bits (error 2^-33) and then advanced by colX rounded the same way (error 2^-33 a
//   step). After k < kAnchorEvery steps the fixed-point position F differs from
//   fx(q0) + k * colX by at most 2^-33 * kAnchorEvery = 2^-27, and fx(q0) + k * colX
//   from fx(q0 + k) by at most 2 * P * 2^-50. So |F - fx| <= 2^-27 + P * 2^-49, that
//   is 32 + P / 2^17 in units of 2^-32, whatever the row's width.
// - Round(F) equals Round(fx) unless F lies within that distance of a half. The loops
//   list every pixel whose F lies within tieMargin = 64 + P / 2^15 (twice the bound or
//   more) of a half, and those pixels are chosen again from fx itself.
// The fixed point holds |F| < 2^31 when P < 2^29. For a split that is a rectangle P is
// about the box's larger side; positions reaching further (never a real scan's) are
// taken from the written formula for every pixel.
constexpr double kLargestSteppedPosition = 0x1p29;

void Sample(TFQAntiAlias mode, const TBoxPixels& box, const TMapping& map, TRaster& out, bool fliphorz,
            bool flipvert, TSamplingPath path) {
  const int span = mode == aaNone ? 1 : 2;
  const TClamp cols = Clamp(box.boxWidth, box.scanCol0, box.scanCol1, box.firstCol, span);
  const TClamp rows = Clamp(box.boxHeight, box.scanRow0, box.scanRow1, box.firstRow, span);
  const sampling::TSource source{box.pixels, box.stride, cols.lo, cols.hi, rows.lo, rows.hi};
  const sampling::TRowSampler sampler = RowSampler(mode, path);
  const int width = out.Width();
  const int height = out.Height();
  auto column = [&](int q) { return flipvert ? width - 1 - q : q; };

  const double reach = std::max(std::abs(map.x0) + width * std::abs(map.colX) + height * std::abs(map.rowX),
                                std::abs(map.y0) + width * std::abs(map.colY) + height * std::abs(map.rowY));
  if (!(reach < kLargestSteppedPosition)) {
    for (int s = 0; s < height; ++s) {
      const double sd = s;
      const double rowX = sd * map.rowX;
      const double rowY = sd * map.rowY;
      std::uint8_t* row = out.Row(fliphorz ? height - 1 - s : s);
      for (int q = 0; q < width; ++q) {
        const double qd = q;
        const double fx = (qd * map.colX + rowX) + map.x0;
        const double fy = (qd * map.colY + rowY) + map.y0;
        sampling::PutPixel(row + column(q) * 3, ExactPixel(mode, source, box, fx, fy));
      }
    }
    return;
  }

  const std::int64_t originX = box.firstCol << sampling::kPositionBits;
  const std::int64_t originY = box.firstRow << sampling::kPositionBits;
  std::array<std::int64_t, kSegment / sampling::kAnchorEvery> anchorX{}, anchorY{};
  std::array<int, kSegment> nearTies{};
  sampling::TRowJob job;
  job.stepX = ToPosition(map.colX);
  job.stepY = ToPosition(map.colY);
  job.tieMargin = static_cast<std::uint32_t>(64 + std::ceil(std::ldexp(reach, -15)));
  job.anchorX = anchorX.data();
  job.anchorY = anchorY.data();
  job.nearTies = nearTies.data();
  job.backward = flipvert;
  for (int q0 = 0; q0 < width; q0 += kSegment) {
    const int count = std::min(kSegment, width - q0);
    for (int s = 0; s < height; ++s) {
      const double sd = s;
      const double rowX = sd * map.rowX;
      const double rowY = sd * map.rowY;
      std::uint8_t* row = out.Row(fliphorz ? height - 1 - s : s);
      for (int k = 0; k * sampling::kAnchorEvery < count; ++k) {
        // The row formula itself at each anchor: no error carries from block to block.
        const double qd = q0 + k * sampling::kAnchorEvery;
        anchorX[static_cast<std::size_t>(k)] = ToPosition((qd * map.colX + rowX) + map.x0) - originX;
        anchorY[static_cast<std::size_t>(k)] = ToPosition((qd * map.colY + rowY) + map.y0) - originY;
      }
      job.width = count;
      job.out = row + static_cast<std::ptrdiff_t>(flipvert ? width - q0 - count : q0) * 3;
      const int ties = sampler(source, job);
      for (int i = 0; i < ties; ++i) {
        const int q = q0 + nearTies[static_cast<std::size_t>(i)];
        const double qd = q;
        const double fx = (qd * map.colX + rowX) + map.x0;
        const double fy = (qd * map.colY + rowY) + map.y0;
        sampling::PutPixel(row + column(q) * 3, ExactPixel(mode, source, box, fx, fy));
      }
    }
  }
}

} // namespace

std::pair<std::int32_t, std::int32_t> PreviewSize(std::int32_t w, std::int32_t h) {
  if (w <= 0 || h <= 0)
    return {0, 0};
  std::int64_t pw = RoundRatio(250 * static_cast<std::int64_t>(w), h);
  std::int64_t ph = 250;
  if (pw > 700) {
    ph = RoundRatio(700 * 250, pw); // from the uncapped width
    pw = 700;
  }
  return {static_cast<std::int32_t>(pw), static_cast<std::int32_t>(ph)};
}

bool SamplingPathAvailable(TSamplingPath path) {
  switch (path) {
  case TSamplingPath::Best:
  case TSamplingPath::Scalar:
    return true;
#if defined(__x86_64__)
  case TSamplingPath::Sse2:
    return true;
  case TSamplingPath::Avx2:
    return __builtin_cpu_supports("avx2") != 0;
#endif
  default:
    return false;
  }
}

std::optional<TFQBitmap> ExtractSplit(const TRaster& scan, const TSplitCorners& corners, std::int32_t w,
                                      std::int32_t h, bool fliphorz, bool flipvert, TRotations rotate,
                                      TFQAntiAlias mode, bool previewOnly) {
  return ExtractSplit(ViewOf(scan), corners, w, h, fliphorz, flipvert, rotate, mode, previewOnly);
}

std::optional<TFQBitmap> ExtractSplit(const TRasterView& scan, const TSplitCorners& corners, std::int32_t w,
                                      std::int32_t h, bool fliphorz, bool flipvert, TRotations rotate,
                                      TFQAntiAlias mode, bool previewOnly, TSamplingPath path) {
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

  const TBoxPixels box = BoxPixels(scan, left, top, boxWidth, boxHeight);
  if (mode != aaNone && (boxWidth < 2 || boxHeight < 2))
    mode = aaNone; // no 2 x 2 block to take
  if (mode != aaBilinear && mode != aaResample)
    mode = aaNone;
  Sample(mode, box, map, bitmap.raster, fliphorz, flipvert, path);
  return bitmap;
}

TRaster PreviewImage(const TRaster& extracted) {
  const auto [pw, ph] = PreviewSize(extracted.Width(), extracted.Height());
  if (pw <= 0 || ph <= 0)
    return TRaster();
  TRaster preview(pw, ph);
  const std::int64_t sw = extracted.Width();
  const std::int64_t sh = extracted.Height();

  // Measured in 1/pw of a source column, source column j spans [j*pw, (j+1)*pw) and
  // preview column i spans [i*sw, (i+1)*sw): the overlaps are whole numbers, each preview
  // column's add up to sw, and the mean is exact until its one final rounding.
  struct TPart {
    std::int32_t index;
    std::int64_t weight;
  };
  auto parts = [](std::int64_t source, std::int64_t dest) {
    std::vector<std::vector<TPart>> result(static_cast<std::size_t>(dest));
    for (std::int64_t i = 0; i < dest; ++i) {
      const std::int64_t from = i * source, to = (i + 1) * source;
      for (std::int64_t j = from / dest; j * dest < to; ++j) {
        const std::int64_t overlap = std::min(to, (j + 1) * dest) - std::max(from, j * dest);
        if (overlap > 0)
          result[static_cast<std::size_t>(i)].push_back({static_cast<std::int32_t>(j), overlap});
      }
    }
    return result;
  };
  const auto colParts = parts(sw, pw);
  const auto rowParts = parts(sh, ph);

  // Sum of 255 * sw * sh stays far inside 64 bits: sw * sh is within the raster limit.
  const std::int64_t total = sw * sh;
  std::vector<std::int64_t> sum(static_cast<std::size_t>(pw) * 3);
  for (int i = 0; i < ph; ++i) {
    std::fill(sum.begin(), sum.end(), 0);
    for (const TPart& rowPart : rowParts[static_cast<std::size_t>(i)]) {
      const std::uint8_t* source = extracted.Row(rowPart.index);
      for (int k = 0; k < pw; ++k) {
        std::int64_t b = 0, g = 0, r = 0;
        for (const TPart& colPart : colParts[static_cast<std::size_t>(k)]) {
          const std::uint8_t* p = source + static_cast<std::size_t>(colPart.index) * 3;
          b += colPart.weight * p[0];
          g += colPart.weight * p[1];
          r += colPart.weight * p[2];
        }
        sum[3 * k] += rowPart.weight * b;
        sum[3 * k + 1] += rowPart.weight * g;
        sum[3 * k + 2] += rowPart.weight * r;
      }
    }
    std::uint8_t* row = preview.Row(i);
    for (std::size_t k = 0; k < sum.size(); ++k)
      row[k] = static_cast<std::uint8_t>(std::min<std::int64_t>(255, RoundRatio(sum[k], total)));
  }
  return preview;
}

} // namespace fq
