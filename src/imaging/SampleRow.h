// The inner loops of the extraction: one output row sampled in fixed point, with one set
// of loops per instruction set, every set giving the same pixels. Used by ExtractSplit
// alone.
#pragma once

#include "imaging/ExtractSplit.h"

#include <cstddef>
#include <cstdint>

namespace fq::sampling {

// A position is a 64-bit integer with kPositionBits fractional bits, in buffer pixels.
inline constexpr int kPositionBits = 32;
// Along a row, the position is stepped from an anchor computed afresh every
// kAnchorEvery pixels; ExtractSplit bounds the stepping's error from this.
inline constexpr int kAnchorEvery = 64;
// aaResample's weights: 1.0 is 1 << kWeightBits.
inline constexpr int kWeightBits = 12;

// What a row is sampled from: the split's bounding box in the scan, or in a copy of the
// part of it on the scan.
struct TSource {
  const std::uint8_t* pixels = nullptr; // buffer column 0 of buffer row 0
  std::ptrdiff_t stride = 0;
  // Where the first (top-left) pixel of the mode's neighbourhood may lie, in buffer
  // columns and rows, both ends included; every pixel of the neighbourhood there is
  // inside the buffer.
  std::int64_t colLo = 0, colHi = 0, rowLo = 0, rowHi = 0;
};

// One output row.
struct TRowJob {
  // The position of output pixel k * kAnchorEvery, for every k that starts a block.
  const std::int64_t* anchorX = nullptr;
  const std::int64_t* anchorY = nullptr;
  std::int64_t stepX = 0, stepY = 0; // per output pixel
  int width = 0;                     // output pixels, at least 1
  std::uint8_t* out = nullptr;       // the row's first byte
  bool backward = false;             // output pixel q lands at column width - 1 - q
  // aaNone and aaBilinear: a pixel whose position lies within tieMargin / 2^32 of a
  // half is listed in nearTies (its q, ascending; room for width entries) for the caller
  // to choose again from the exact position. Its value here may be the neighbour's.
  std::uint32_t tieMargin = 0;
  int* nearTies = nullptr;
};

// Samples one row in a mode and returns how many pixels it listed in nearTies. Writes
// exactly the row's width * 3 bytes and reads only pixels of the neighbourhoods that
// TSource allows.
using TRowSampler = int (*)(const TSource& source, const TRowJob& job);

// The loops of each instruction set for a mode. The SSE2 and AVX2 ones exist only in
// x86-64 builds, and the AVX2 ones may be run only where the processor has AVX2.
[[nodiscard]] TRowSampler ScalarRowSampler(TFQAntiAlias mode);
#if defined(__x86_64__)
[[nodiscard]] TRowSampler Sse2RowSampler(TFQAntiAlias mode);
[[nodiscard]] TRowSampler Avx2RowSampler(TFQAntiAlias mode);
#endif

// Every file of loops compiles its own copy of what follows (internal linkage): a copy
// inlined into AVX2 code must never be the one that SSE2 code calls.
namespace {

// The per-pixel helpers are inlined whatever the optimiser's estimate: a call per pixel
// costs as much as the pixel.
#define FQ_PIXEL_INLINE [[gnu::always_inline]] inline

constexpr std::int64_t kHalfPosition = std::int64_t{1} << (kPositionBits - 1);
constexpr std::uint32_t kWeightOne = 1u << kWeightBits;

// Round of a position, ties upward: the caller has listed the positions near a tie.
FQ_PIXEL_INLINE std::int64_t NearestIndex(std::int64_t x) { return (x + kHalfPosition) >> kPositionBits; }

FQ_PIXEL_INLINE std::int64_t Limit(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Whether the fraction of x lies within margin (in 2^-32) of a half.
FQ_PIXEL_INLINE bool NearHalf(std::int64_t x, std::uint32_t margin) {
  return static_cast<std::uint32_t>(static_cast<std::uint32_t>(x) - 0x80000000u + margin) <= 2 * margin;
}

// One axis of aaResample: the block's first pixel and the weight of the second one,
// 0..kWeightOne. The weight is the fraction of x + 0.5 rounded to kWeightBits (a carry
// moves to the next pixel with weight 0). Before the range the first pixel counts alone,
// beyond it the second: the edge pixel, as in the written formula.
struct TAxis {
  std::int64_t index;
  std::uint32_t weight;
};

// ResampleAxis where the position is known to lie inside the range.
FQ_PIXEL_INLINE TAxis ResampleAxisInside(std::int64_t x) {
  constexpr int shift = kPositionBits - kWeightBits;
  const std::int64_t u = (x + kHalfPosition + (std::int64_t{1} << (shift - 1))) >> shift;
  return {u >> kWeightBits, static_cast<std::uint32_t>(u & (kWeightOne - 1))};
}

FQ_PIXEL_INLINE TAxis ResampleAxis(std::int64_t x, std::int64_t lo, std::int64_t hi) {
  const TAxis axis = ResampleAxisInside(x);
  if (axis.index < lo)
    return {lo, 0};
  if (axis.index > hi)
    return {hi, kWeightOne};
  return axis;
}

// The axis with or without the clamp.
template <bool kClamp> FQ_PIXEL_INLINE TAxis ResampleAxisOf(std::int64_t x, std::int64_t lo, std::int64_t hi) {
  if constexpr (kClamp)
    return ResampleAxis(x, lo, hi);
  else
    return (void)lo, (void)hi, ResampleAxisInside(x);
}

// Whether every one of count pixels from (x, y) finds its aaResample block inside the
// range without clamping: the block index only grows or only falls along a run, so its
// ends decide. With spareCols, the blocks also keep that many columns clear of the
// range's end.
FQ_PIXEL_INLINE bool ResampleRunInside(const TSource& source, std::int64_t x, std::int64_t y, std::int64_t stepX,
                                       std::int64_t stepY, int count, int spareCols = 0) {
  if (count <= 0)
    return true;
  const std::int64_t lastX = x + (count - 1) * stepX, lastY = y + (count - 1) * stepY;
  auto inside = [](std::int64_t v, std::int64_t lo, std::int64_t hi) {
    const std::int64_t index = ResampleAxisInside(v).index;
    return index >= lo && index <= hi;
  };
  const std::int64_t colHi = source.colHi - spareCols;
  return inside(x, source.colLo, colHi) && inside(lastX, source.colLo, colHi) &&
         inside(y, source.rowLo, source.rowHi) && inside(lastY, source.rowLo, source.rowHi);
}

// A pixel value is packed into an integer as blue | green << 8 | red << 16.
FQ_PIXEL_INLINE std::uint32_t NearestValue(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16;
}

// Round of the mean of the 2 x 2 block, ties to even; the sum is exact.
FQ_PIXEL_INLINE std::uint32_t BlockMeanValue(const std::uint8_t* p, std::ptrdiff_t stride) {
  std::uint32_t value = 0;
  for (int k = 0; k < 3; ++k) {
    const unsigned sum = p[k] + p[k + 3] + p[stride + k] + p[stride + k + 3];
    value |= ((sum + 1 + ((sum >> 2) & 1)) >> 2) << (8 * k);
  }
  return value;
}

// aaResample's arithmetic, which every instruction set repeats step for step: each
// column weighted vertically (fb of the lower row, of kWeightOne) and rounded to 1/128
// of a level, so that it fits 16 bits; the two columns weighted horizontally (fa of the
// right one); the sum, in 2^-19 of a level, rounded ties to even. At most 255 * 2^19:
// no channel leaves 0..255. Error against exact weighting: under 0.07 of a level.
constexpr int kColumnShift = 2 * kWeightBits - 19;
constexpr std::uint32_t kColumnRound = 1u << (kColumnShift - 1);
constexpr int kSumShift = 19;

FQ_PIXEL_INLINE std::uint32_t ResampleValue(const std::uint8_t* p, std::ptrdiff_t stride, std::uint32_t fa,
                                            std::uint32_t fb) {
  std::uint32_t value = 0;
  for (int k = 0; k < 3; ++k) {
    const std::uint32_t left = (p[k] * (kWeightOne - fb) + p[stride + k] * fb + kColumnRound) >> kColumnShift;
    const std::uint32_t right = (p[k + 3] * (kWeightOne - fb) + p[stride + k + 3] * fb + kColumnRound) >> kColumnShift;
    const std::uint32_t sum = left * (kWeightOne - fa) + right * fa;
    value |= ((sum + (1u << (kSumShift - 1)) - 1 + ((sum >> kSumShift) & 1)) >> kSumShift) << (8 * k);
  }
  return value;
}

// Writes four bytes: the pixel and, after it in the direction of writing, one byte of
// the next pixel, which is written later. Backward the extra byte comes first.
FQ_PIXEL_INLINE void PutWide(std::uint8_t* pixel, std::uint32_t value, bool backward) {
  value <<= 8 * static_cast<int>(backward);
  __builtin_memcpy(pixel - static_cast<int>(backward), &value, 4);
}

// Writes exactly the pixel's three bytes.
FQ_PIXEL_INLINE void PutPixel(std::uint8_t* pixel, std::uint32_t value) {
  pixel[0] = static_cast<std::uint8_t>(value);
  pixel[1] = static_cast<std::uint8_t>(value >> 8);
  pixel[2] = static_cast<std::uint8_t>(value >> 16);
}

// The value of one pixel at a position, in plain integers: what every instruction set
// computes for it.
template <TFQAntiAlias Mode>
FQ_PIXEL_INLINE std::uint32_t PixelAt(const TSource& source, std::int64_t x, std::int64_t y) {
  if constexpr (Mode == aaResample) {
    const TAxis col = ResampleAxis(x, source.colLo, source.colHi);
    const TAxis row = ResampleAxis(y, source.rowLo, source.rowHi);
    return ResampleValue(source.pixels + row.index * source.stride + col.index * 3, source.stride, col.weight,
                         row.weight);
  } else {
    const std::int64_t c = Limit(NearestIndex(x), source.colLo, source.colHi);
    const std::int64_t r = Limit(NearestIndex(y), source.rowLo, source.rowHi);
    const std::uint8_t* p = source.pixels + r * source.stride + c * 3;
    if constexpr (Mode == aaNone)
      return NearestValue(p);
    else
      return BlockMeanValue(p, source.stride);
  }
}

// A run of pixels of one row in plain integers, each written wide.
template <TFQAntiAlias Mode> struct TScalarRun {
  static void Run(const TSource& shared, std::int64_t x, std::int64_t y, std::int64_t stepX, std::int64_t stepY,
                  int count, std::uint8_t* pixel, bool backward) {
    // A copy the compiler knows that no pixel written can change.
    const TSource source = shared;
    const std::ptrdiff_t step = backward ? -3 : 3;
    for (int i = 0; i < count; ++i, x += stepX, y += stepY, pixel += step)
      PutWide(pixel, PixelAt<Mode>(source, x, y), backward);
  }
};

// The row: blocks of kAnchorEvery pixels, each from its anchor, sampled by TRun::Run,
// every pixel written wide but the row's last one, which has no pixel after it.
template <TFQAntiAlias Mode, class TRun> int SampleRow(const TSource& source, const TRowJob& job) {
  const bool backward = job.backward;
  std::uint8_t* pixel = job.out + (backward ? static_cast<std::ptrdiff_t>(job.width - 1) * 3 : 0);
  const std::ptrdiff_t step = backward ? -3 : 3;
  int ties = 0;
  for (int q = 0, block = 0; q < job.width; q += kAnchorEvery, ++block) {
    const int count = job.width - q < kAnchorEvery ? job.width - q : kAnchorEvery;
    const bool last = q + count == job.width;
    const std::int64_t x = job.anchorX[block], y = job.anchorY[block];
    const int wide = last ? count - 1 : count;
    TRun::Run(source, x, y, job.stepX, job.stepY, wide, pixel, backward);
    if (last)
      PutPixel(pixel + wide * step, PixelAt<Mode>(source, x + wide * job.stepX, y + wide * job.stepY));
    if constexpr (Mode != aaResample) {
      // Only the fractions matter, and their low 32 bits step on their own: a loop the
      // compiler can run several pixels at a time, seldom followed by the listing.
      const std::uint32_t margin = job.tieMargin;
      const std::uint32_t fromX = static_cast<std::uint32_t>(x) - 0x80000000u + margin;
      const std::uint32_t fromY = static_cast<std::uint32_t>(y) - 0x80000000u + margin;
      const auto stepX = static_cast<std::uint32_t>(job.stepX), stepY = static_cast<std::uint32_t>(job.stepY);
      std::uint32_t any = 0;
      for (int i = 0; i < count; ++i) {
        const auto k = static_cast<std::uint32_t>(i);
        any |= static_cast<std::uint32_t>(fromX + k * stepX <= 2 * margin) |
               static_cast<std::uint32_t>(fromY + k * stepY <= 2 * margin);
      }
      if (any != 0) {
        std::int64_t px = x, py = y;
        for (int i = 0; i < count; ++i, px += job.stepX, py += job.stepY)
          if (NearHalf(px, margin) || NearHalf(py, margin))
            job.nearTies[ties++] = q + i;
      }
    }
    pixel += count * step;
  }
  return ties;
}

#undef FQ_PIXEL_INLINE

} // namespace

} // namespace fq::sampling
