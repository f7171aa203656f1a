#include "detection/refine/EdgeProfile.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fq {

TSideSegments::TSideSegments(const TSideFrame& side, double k) {
  const double clear = 0.08 * side.length;
  const double rest = side.length - 2 * clear;
  count = std::max(3, static_cast<int>(std::floor(rest / (40 * k))));
  length = rest / count;
  start = -side.length / 2 + clear;
}

double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  const std::size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
  const double upper = values[mid];
  if (values.size() % 2 == 1)
    return upper;
  const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
  return (lower + upper) / 2;
}

#if defined(__SSE2__)
namespace {
// A pixel's three channels as floats in the register's first three lanes (the fourth 0).
// The three bytes are read one by one: the last pixel of a raster has nothing after it.
__m128 PixelChannels(const std::uint8_t* pixel) {
  const int packed = pixel[0] | (pixel[1] << 8) | (pixel[2] << 16);
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(packed);
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}
} // namespace
#endif

TProfile::TProfile(const TRaster& raster, double x, double y, double nx, double ny, double ax, double ay,
                   double halfLength, int sMin, int sMax, double step)
    : FRaster(raster), FX(x), FY(y), FNx(nx), FNy(ny), FMin(sMin), FMax(sMax),
      FValues(static_cast<std::size_t>(sMax - sMin + 1)), FDone(static_cast<std::size_t>(sMax - sMin + 1), 0) {
  // The samples' places at depth 0, once; every depth is these moved along the normal.
  const int count = std::max(1, static_cast<int>(std::floor(2 * halfLength / step)) + 1);
  const double first = -(count - 1) * step / 2;
  FSamplesX.reserve(static_cast<std::size_t>(count));
  FSamplesY.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double t = first + i * step;
    FSamplesX.push_back(x + ax * t);
    FSamplesY.push_back(y + ay * t);
  }
}

bool TProfile::Inside(int s) const {
  // The samples lie on a line: its two ends decide.
  const auto inside = [&](double x, double y) {
    return x >= 0 && y >= 0 && x <= FRaster.Width() - 1 && y <= FRaster.Height() - 1;
  };
  return inside(FSamplesX.front() + FNx * s, FSamplesY.front() + FNy * s) &&
         inside(FSamplesX.back() + FNx * s, FSamplesY.back() + FNy * s);
}

const std::optional<TColour>& TProfile::At(int s) const {
  const auto at = static_cast<std::size_t>(s - FMin);
  if (FDone[at])
    return FValues[at];
  FDone[at] = 1;
  const int width = FRaster.Width();
  const int height = FRaster.Height();
  const double shiftX = FNx * s;
  const double shiftY = FNy * s;
  // Usually the whole segment lies inside the scan, and no sample needs its own check.
  const bool allInside = Inside(s);
  const std::size_t stride = FRaster.Stride();
  int n = 0;
#if defined(__SSE2__)
  // The three channels side by side in one register, each worked out exactly as the
  // plain loop below would.
  __m128 sums = _mm_setzero_ps();
#else
  float sum[3] = {0, 0, 0};
#endif
  for (std::size_t i = 0; i < FSamplesX.size(); ++i) {
    const double x = FSamplesX[i] + shiftX;
    const double y = FSamplesY[i] + shiftY;
    if (!allInside && !(x >= 0 && y >= 0 && x <= width - 1 && y <= height - 1))
      continue;
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    // On the last column or row the neighbour is the pixel itself (its weight is 0).
    const std::size_t right = x0 + 1 < width ? 3 : 0;
    const std::size_t down = y0 + 1 < height ? stride : 0;
    const auto fx = static_cast<float>(x - x0);
    const auto fy = static_cast<float>(y - y0);
    const std::uint8_t* a = FRaster.Row(y0) + static_cast<std::size_t>(x0) * 3;
#if defined(__SSE2__)
    const __m128 p00 = PixelChannels(a);
    const __m128 p01 = PixelChannels(a + right);
    const __m128 p10 = PixelChannels(a + down);
    const __m128 p11 = PixelChannels(a + down + right);
    const __m128 wx = _mm_set1_ps(fx);
    const __m128 top = _mm_add_ps(p00, _mm_mul_ps(wx, _mm_sub_ps(p01, p00)));
    const __m128 bottom = _mm_add_ps(p10, _mm_mul_ps(wx, _mm_sub_ps(p11, p10)));
    sums = _mm_add_ps(sums, _mm_add_ps(top, _mm_mul_ps(_mm_set1_ps(fy), _mm_sub_ps(bottom, top))));
#else
    for (std::size_t channel = 0; channel < 3; ++channel) {
      const auto p00 = static_cast<float>(a[channel]);
      const auto p01 = static_cast<float>(a[channel + right]);
      const auto p10 = static_cast<float>(a[channel + down]);
      const auto p11 = static_cast<float>(a[channel + down + right]);
      const float top = p00 + fx * (p01 - p00);
      const float bottom = p10 + fx * (p11 - p10);
      sum[channel] += top + fy * (bottom - top);
    }
#endif
    ++n;
  }
#if defined(__SSE2__)
  alignas(16) float sum[4];
  _mm_store_ps(sum, sums);
#endif
  if (n > 0) {
    const float scale = 1.0F / static_cast<float>(n);
    FValues[at] = TColour{sum[0] * scale, sum[1] * scale, sum[2] * scale};
  }
  return FValues[at];
}

} // namespace fq
