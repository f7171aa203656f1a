// The SSE2 and AVX2 loops. SSE2 is part of every x86-64 processor; the AVX2 functions
// carry their own target and run only where the processor has it. Each computes, lane by
// lane, the same integer steps as PixelAt in SampleRow.h. Nearest-pixel sampling is a
// three-byte copy that vectors do not speed up: both sets take the plain loop for it.
#include "imaging/SampleRow.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace fq::sampling {

namespace {

// Columns c and c + 1 of one row, read as bytes [c.B c.G c.R c+1.B | c+1.B c+1.G c+1.R 0]:
// two four-byte reads that stay inside the six bytes of the two pixels.
inline __m128i LoadTwoPixels(const std::uint8_t* p) {
  std::uint32_t left, right;
  __builtin_memcpy(&left, p, 4);
  __builtin_memcpy(&right, p + 2, 4);
  return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(left)), _mm_cvtsi32_si128(static_cast<int>(right >> 8)));
}

// Two weights as the int16 pair (kWeightOne - w, w) in each 32-bit lane.
inline int WeightPair(std::uint32_t w) { return static_cast<int>((kWeightOne - w) | (w << 16)); }

// The 2 x 2 block of one pixel with each top byte beside the byte below it:
// [top, bottom] int16 pairs of the left column in the low half, of the right one in the
// high half (bytes before widening).
inline __m128i ColumnPairs(const std::uint8_t* p, std::ptrdiff_t stride) {
  return _mm_unpacklo_epi8(LoadTwoPixels(p), LoadTwoPixels(p + stride));
}

// ------------------------------------------------------------------------------ SSE2

struct TSse2Resample {
  static void Run(const TSource& shared, std::int64_t x, std::int64_t y, std::int64_t stepX, std::int64_t stepY,
                  int count, std::uint8_t* pixel, bool backward) {
    // A copy the compiler knows that no pixel written can change.
    const TSource source = shared;
    // Most runs lie wholly inside the box: those go without the clamps.
    if (ResampleRunInside(source, x, y, stepX, stepY, count))
      Loop<false>(source, x, y, stepX, stepY, count, pixel, backward);
    else
      Loop<true>(source, x, y, stepX, stepY, count, pixel, backward);
  }

  template <bool kClamp>
  static void Loop(const TSource source, std::int64_t x, std::int64_t y, std::int64_t stepX, std::int64_t stepY,
                   int count, std::uint8_t* pixel, bool backward) {
    const std::ptrdiff_t step = backward ? -3 : 3;
    const std::ptrdiff_t stride = source.stride;
    const __m128i zero = _mm_setzero_si128();
    const __m128i columnRound = _mm_set1_epi32(static_cast<int>(kColumnRound));
    const __m128i sumRound = _mm_set1_epi32((1 << (kSumShift - 1)) - 1);
    const __m128i one = _mm_set1_epi32(1);
    for (int i = 0; i < count; ++i, x += stepX, y += stepY, pixel += step) {
      const TAxis col = ResampleAxisOf<kClamp>(x, source.colLo, source.colHi);
      const TAxis row = ResampleAxisOf<kClamp>(y, source.rowLo, source.rowHi);
      const __m128i pairs = ColumnPairs(source.pixels + row.index * stride + col.index * 3, stride);
      const __m128i vertical = _mm_set1_epi32(WeightPair(row.weight));
      const __m128i left = _mm_srli_epi32(
          _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), vertical), columnRound), kColumnShift);
      const __m128i right = _mm_srli_epi32(
          _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(pairs, zero), vertical), columnRound), kColumnShift);
      // Both columns fit 15 bits: one int16 pair (left, right) per channel.
      const __m128i columns = _mm_or_si128(left, _mm_slli_epi32(right, 16));
      __m128i sum = _mm_madd_epi16(columns, _mm_set1_epi32(WeightPair(col.weight)));
      const __m128i odd = _mm_and_si128(_mm_srli_epi32(sum, kSumShift), one);
      sum = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(sum, sumRound), odd), kSumShift);
      sum = _mm_packs_epi32(sum, sum);
      sum = _mm_packus_epi16(sum, sum);
      PutWide(pixel, static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum)), backward);
    }
  }
};

struct TSse2BlockMean {
  static void Run(const TSource& shared, std::int64_t x, std::int64_t y, std::int64_t stepX, std::int64_t stepY,
                  int count, std::uint8_t* pixel, bool backward) {
    // A copy the compiler knows that no pixel written can change.
    const TSource source = shared;
    const std::ptrdiff_t step = backward ? -3 : 3;
    const std::ptrdiff_t stride = source.stride;
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    for (int i = 0; i < count; ++i, x += stepX, y += stepY, pixel += step) {
      const std::int64_t c = Limit(NearestIndex(x), source.colLo, source.colHi);
      const std::int64_t r = Limit(NearestIndex(y), source.rowLo, source.rowHi);
      const std::uint8_t* p = source.pixels + r * stride + c * 3;
      // int16 lanes [c.B c.G c.R - c+1.B c+1.G c+1.R -] of both rows, added; then the
      // two columns added.
      __m128i sum =
          _mm_add_epi16(_mm_unpacklo_epi8(LoadTwoPixels(p), zero), _mm_unpacklo_epi8(LoadTwoPixels(p + stride), zero));
      sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
      const __m128i odd = _mm_and_si128(_mm_srli_epi16(sum, 2), one);
      sum = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(sum, one), odd), 2);
      PutWide(pixel, static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum))), backward);
    }
  }
};

// ------------------------------------------------------------------------------ AVX2

#define FQ_AVX2 __attribute__((target("avx2")))

// Two pixels' blocks side by side, one per 128-bit half.
FQ_AVX2 inline __m256i TwoBlocks(__m128i first, __m128i second) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
}

// The low 32 bits of the 64-bit lanes of a and then b, in order.
FQ_AVX2 inline __m256i Low32(__m256i a, __m256i b) {
  const __m256 mixed = _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0));
  return _mm256_permute4x64_epi64(_mm256_castps_si256(mixed), _MM_SHUFFLE(3, 1, 2, 0));
}

// Eight bytes from p: two pixels and two bytes of the next, which the caller has made
// sure exist.
inline __m128i LoadEight(const std::uint8_t* p) {
  std::uint64_t bytes;
  __builtin_memcpy(&bytes, p, 8);
  return _mm_cvtsi64_si128(static_cast<long long>(bytes));
}

// Two output pixels an iteration, one per 128-bit half; every step as in SSE2.
struct TAvx2Resample {
  FQ_AVX2 static void Run(const TSource& shared, std::int64_t x, std::int64_t y, std::int64_t stepX, std::int64_t stepY,
                          int count, std::uint8_t* pixel, bool backward) {
    // A copy the compiler knows that no pixel written can change.
    const TSource source = shared;
    if (ResampleRunInside(source, x, y, stepX, stepY, count, 1) && FitsLanes(source)) {
      const int eights = count / 8 * 8;
      LoopEight(source, x, y, stepX, stepY, eights, pixel, backward);
      Loop<false>(source, x + eights * stepX, y + eights * stepY, stepX, stepY, count - eights,
                  pixel + (backward ? -3 : 3) * eights, backward);
    } else if (ResampleRunInside(source, x, y, stepX, stepY, count)) {
      Loop<false>(source, x, y, stepX, stepY, count, pixel, backward);
    } else {
      Loop<true>(source, x, y, stepX, stepY, count, pixel, backward);
    }
  }

  // Whether every block's position (with 12 fractional bits) and byte offset fit 31 bits.
  static bool FitsLanes(const TSource& source) {
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    return ((source.colHi + 2) << kWeightBits) < kLimit && ((source.rowHi + 2) << kWeightBits) < kLimit &&
           (source.rowHi + 2) * source.stride + (source.colHi + 3) * 3 < kLimit;
  }

  // Eight pixels a round, their blocks and weights computed in the lanes of a vector:
  // the same values as ResampleAxisInside, for a run whose blocks all lie inside with a
  // column to spare, so that one eight-byte read takes both pixels of a row.
  FQ_AVX2 static void LoopEight(const TSource source, std::int64_t x, std::int64_t y, std::int64_t stepX,
                                std::int64_t stepY, int count, std::uint8_t* pixel, bool backward) {
    if (count <= 0)
      return;
    constexpr int shift = kPositionBits - kWeightBits;
    const std::int64_t bias = kHalfPosition + (std::int64_t{1} << (shift - 1));
    const std::ptrdiff_t step = backward ? -3 : 3;
    const std::ptrdiff_t stride = source.stride;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i columnRound = _mm256_set1_epi32(static_cast<int>(kColumnRound));
    const __m256i sumRound = _mm256_set1_epi32((1 << (kSumShift - 1)) - 1);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i fraction = _mm256_set1_epi32(static_cast<int>(kWeightOne - 1));
    const __m256i weightOne = _mm256_set1_epi32(static_cast<int>(kWeightOne));
    const __m256i strideLanes = _mm256_set1_epi32(static_cast<int>(stride));
    // Lanes 0..3 and 4..7 of a coordinate, 64 bits each, biased so that the shift
    // rounds as ResampleAxisInside does (the positions are not negative inside).
    __m256i xLow = _mm256_setr_epi64x(x + bias, x + bias + stepX, x + bias + 2 * stepX, x + bias + 3 * stepX);
    __m256i yLow = _mm256_setr_epi64x(y + bias, y + bias + stepY, y + bias + 2 * stepY, y + bias + 3 * stepY);
    const __m256i xFour = _mm256_set1_epi64x(4 * stepX), yFour = _mm256_set1_epi64x(4 * stepY);
    const __m256i xEight = _mm256_set1_epi64x(8 * stepX), yEight = _mm256_set1_epi64x(8 * stepY);
    __m256i xHigh = _mm256_add_epi64(xLow, xFour), yHigh = _mm256_add_epi64(yLow, yFour);
    // Each pixel's pair of weights, for both its halves: lanes k, k of a pair.
    const __m256i pairLanes[4] = {_mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1), _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3),
                                  _mm256_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5), _mm256_setr_epi32(6, 6, 6, 6, 7, 7, 7, 7)};
    alignas(32) std::int32_t offsets[8];
    for (int i = 0; i < count; i += 8) {
      const __m256i u = Low32(_mm256_srli_epi64(xLow, shift), _mm256_srli_epi64(xHigh, shift));
      const __m256i v = Low32(_mm256_srli_epi64(yLow, shift), _mm256_srli_epi64(yHigh, shift));
      xLow = _mm256_add_epi64(xLow, xEight);
      xHigh = _mm256_add_epi64(xHigh, xEight);
      yLow = _mm256_add_epi64(yLow, yEight);
      yHigh = _mm256_add_epi64(yHigh, yEight);
      const __m256i col = _mm256_srli_epi32(u, kWeightBits);
      const __m256i row = _mm256_srli_epi32(v, kWeightBits);
      _mm256_store_si256(
          reinterpret_cast<__m256i*>(offsets),
          _mm256_add_epi32(_mm256_mullo_epi32(row, strideLanes), _mm256_add_epi32(col, _mm256_slli_epi32(col, 1))));
      const __m256i fa = _mm256_and_si256(u, fraction), fb = _mm256_and_si256(v, fraction);
      const __m256i horizontalPairs = _mm256_or_si256(_mm256_sub_epi32(weightOne, fa), _mm256_slli_epi32(fa, 16));
      const __m256i verticalPairs = _mm256_or_si256(_mm256_sub_epi32(weightOne, fb), _mm256_slli_epi32(fb, 16));
      for (int k = 0; k < 8; k += 2, pixel += 2 * step) {
        const std::uint8_t* p0 = source.pixels + offsets[k];
        const std::uint8_t* p1 = source.pixels + offsets[k + 1];
        // Bytes [c.B c.G c.R c+1.B c+1.G c+1.R - -] of the top and bottom rows, interleaved.
        const __m256i pairs = TwoBlocks(_mm_unpacklo_epi8(LoadEight(p0), LoadEight(p0 + stride)),
                                        _mm_unpacklo_epi8(LoadEight(p1), LoadEight(p1 + stride)));
        const __m256i vertical = _mm256_permutevar8x32_epi32(verticalPairs, pairLanes[k / 2]);
        const __m256i horizontal = _mm256_permutevar8x32_epi32(horizontalPairs, pairLanes[k / 2]);
        // [c.B c.G c.R c+1.B] and [c+1.G c+1.R - -] weighted down the columns.
        const __m256i first = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(pairs, zero), vertical), columnRound),
            kColumnShift);
        const __m256i rest = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi8(pairs, zero), vertical), columnRound),
            kColumnShift);
        const __m256i right = _mm256_or_si256(_mm256_srli_si256(first, 12), _mm256_slli_si256(rest, 4));
        const __m256i columns = _mm256_or_si256(first, _mm256_slli_epi32(right, 16));
        __m256i sum = _mm256_madd_epi16(columns, horizontal);
        const __m256i odd = _mm256_and_si256(_mm256_srli_epi32(sum, kSumShift), one);
        sum = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(sum, sumRound), odd), kSumShift);
        sum = _mm256_packs_epi32(sum, sum);
        sum = _mm256_packus_epi16(sum, sum);
        PutWide(pixel, static_cast<std::uint32_t>(_mm256_cvtsi256_si32(sum)), backward);
        PutWide(pixel + step, static_cast<std::uint32_t>(_mm256_extract_epi32(sum, 4)), backward);
      }
    }
  }

  template <bool kClamp>
  FQ_AVX2 static void Loop(const TSource source, std::int64_t x, std::int64_t y, std::int64_t stepX, std::int64_t stepY,
                           int count, std::uint8_t* pixel, bool backward) {
    const std::ptrdiff_t step = backward ? -3 : 3;
    const std::ptrdiff_t stride = source.stride;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i columnRound = _mm256_set1_epi32(static_cast<int>(kColumnRound));
    const __m256i sumRound = _mm256_set1_epi32((1 << (kSumShift - 1)) - 1);
    const __m256i one = _mm256_set1_epi32(1);
    int i = 0;
    for (; i + 2 <= count; i += 2, pixel += 2 * step) {
      const TAxis col0 = ResampleAxisOf<kClamp>(x, source.colLo, source.colHi);
      const TAxis row0 = ResampleAxisOf<kClamp>(y, source.rowLo, source.rowHi);
      x += stepX;
      y += stepY;
      const TAxis col1 = ResampleAxisOf<kClamp>(x, source.colLo, source.colHi);
      const TAxis row1 = ResampleAxisOf<kClamp>(y, source.rowLo, source.rowHi);
      x += stepX;
      y += stepY;
      const __m256i pairs = TwoBlocks(ColumnPairs(source.pixels + row0.index * stride + col0.index * 3, stride),
                                      ColumnPairs(source.pixels + row1.index * stride + col1.index * 3, stride));
      const __m256i vertical =
          TwoBlocks(_mm_set1_epi32(WeightPair(row0.weight)), _mm_set1_epi32(WeightPair(row1.weight)));
      const __m256i left = _mm256_srli_epi32(
          _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(pairs, zero), vertical), columnRound), kColumnShift);
      const __m256i right = _mm256_srli_epi32(
          _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi8(pairs, zero), vertical), columnRound), kColumnShift);
      const __m256i columns = _mm256_or_si256(left, _mm256_slli_epi32(right, 16));
      const __m256i horizontal =
          TwoBlocks(_mm_set1_epi32(WeightPair(col0.weight)), _mm_set1_epi32(WeightPair(col1.weight)));
      __m256i sum = _mm256_madd_epi16(columns, horizontal);
      const __m256i odd = _mm256_and_si256(_mm256_srli_epi32(sum, kSumShift), one);
      sum = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(sum, sumRound), odd), kSumShift);
      sum = _mm256_packs_epi32(sum, sum);
      sum = _mm256_packus_epi16(sum, sum);
      PutWide(pixel, static_cast<std::uint32_t>(_mm256_cvtsi256_si32(sum)), backward);
      PutWide(pixel + step, static_cast<std::uint32_t>(_mm256_extract_epi32(sum, 4)), backward);
    }
    if (i < count)
      PutWide(pixel, PixelAt<aaResample>(source, x, y), backward);
  }
};

struct TAvx2BlockMean {
  FQ_AVX2 static void Run(const TSource& shared, std::int64_t x, std::int64_t y, std::int64_t stepX, std::int64_t stepY,
                          int count, std::uint8_t* pixel, bool backward) {
    // A copy the compiler knows that no pixel written can change.
    const TSource source = shared;
    const std::ptrdiff_t step = backward ? -3 : 3;
    const std::ptrdiff_t stride = source.stride;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi16(1);
    int i = 0;
    for (; i + 2 <= count; i += 2, pixel += 2 * step) {
      const std::uint8_t* p[2];
      for (const std::uint8_t*& block : p) {
        const std::int64_t c = Limit(NearestIndex(x), source.colLo, source.colHi);
        const std::int64_t r = Limit(NearestIndex(y), source.rowLo, source.rowHi);
        block = source.pixels + r * stride + c * 3;
        x += stepX;
        y += stepY;
      }
      const __m256i top = TwoBlocks(LoadTwoPixels(p[0]), LoadTwoPixels(p[1]));
      const __m256i bottom = TwoBlocks(LoadTwoPixels(p[0] + stride), LoadTwoPixels(p[1] + stride));
      __m256i sum = _mm256_add_epi16(_mm256_unpacklo_epi8(top, zero), _mm256_unpacklo_epi8(bottom, zero));
      sum = _mm256_add_epi16(sum, _mm256_srli_si256(sum, 8));
      const __m256i odd = _mm256_and_si256(_mm256_srli_epi16(sum, 2), one);
      sum = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(sum, one), odd), 2);
      sum = _mm256_packus_epi16(sum, sum);
      PutWide(pixel, static_cast<std::uint32_t>(_mm256_cvtsi256_si32(sum)), backward);
      PutWide(pixel + step, static_cast<std::uint32_t>(_mm256_extract_epi32(sum, 4)), backward);
    }
    if (i < count)
      PutWide(pixel, PixelAt<aaBilinear>(source, x, y), backward);
  }
};

#undef FQ_AVX2

} // namespace

TRowSampler Sse2RowSampler(TFQAntiAlias mode) {
  switch (mode) {
  case aaBilinear:
    return &SampleRow<aaBilinear, TSse2BlockMean>;
  case aaResample:
    return &SampleRow<aaResample, TSse2Resample>;
  case aaNone:
  default:
    return &SampleRow<aaNone, TScalarRun<aaNone>>;
  }
}

TRowSampler Avx2RowSampler(TFQAntiAlias mode) {
  switch (mode) {
  case aaBilinear:
    return &SampleRow<aaBilinear, TAvx2BlockMean>;
  case aaResample:
    return &SampleRow<aaResample, TAvx2Resample>;
  case aaNone:
  default:
    return &SampleRow<aaNone, TScalarRun<aaNone>>;
  }
}

} // namespace fq::sampling

#endif
