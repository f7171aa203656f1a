// Cutting one photo out of the scan: the skewed rectangle of a split sampled into an
// upright picture, turned and mirrored as the split says.
#pragma once

#include "imaging/Raster.h"
#include "imaging/RasterView.h"
#include "imaging/Rotations.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace fq {

// How the scan is sampled.
enum TFQAntiAlias : std::uint8_t {
  aaNone = 0,     // the nearest pixel: fast, for previews
  aaBilinear = 1, // the mean of a 2 x 2 block
  aaResample = 2, // bilinear weighting: for saving and the zoom view
};

// An extracted photo. raster has the size actually extracted (sides swapped by a quarter
// turn, reduced in preview mode); OutWidth and OutHeight are the split's output size as
// requested, before any turn or reduction, for showing and saving the true size.
struct TFQBitmap {
  TRaster raster;
  std::int32_t OutWidth = 0;
  std::int32_t OutHeight = 0;
};

// The four corners of a split in whole raster pixels, in the order top-left, top-right,
// bottom-left, bottom-right of the unturned rectangle.
using TSplitCorners = std::array<std::array<std::int32_t, 2>, 4>; // {x, y} each

// The preview size of a picture of w x h pixels: 250 high, or 700 wide when that would
// be wider (Round, ties to even, of the exact ratio). (0, 0) when w or h is not
// positive; the width may round to 0 for a very narrow picture.
[[nodiscard]] std::pair<std::int32_t, std::int32_t> PreviewSize(std::int32_t w, std::int32_t h);

// The instruction set the sampling runs on. Every one gives the same pixels; Best is the
// fastest this processor has (AVX2, else SSE2 on x86-64; plain integers elsewhere).
enum class TSamplingPath : std::uint8_t { Best, Scalar, Sse2, Avx2 };

// Whether this build and processor can run the path.
[[nodiscard]] bool SamplingPathAvailable(TSamplingPath path);

// Samples the rectangle with the given corners out of the scan into a w x h picture
// (w and h in raster pixels, the split's rounded width and height), applies the quarter
// turn and the mirrors, and returns it. Parts of the rectangle outside the scan come out
// white. With previewOnly the picture is sampled directly at PreviewSize(w, h).
// Returns nothing when w or h (after the preview reduction) is 0 or negative. Where the
// rectangle's bounding box is too small for the mode's 2 x 2 neighbourhood, nearest-pixel
// sampling is used; aaResample beyond the box's edge takes the edge pixel.
//
// Output pixel (q, s) samples at fx = (q * colX + s * rowX) + x0, fy likewise, the
// steps and products in doubles as written (see the notes of the sampling modes). The
// pixels are computed in fixed point:
// - aaNone and aaBilinear choose exactly the pixels that Round (ties to even) of the
//   double position chooses, and give exactly the written values.
// - aaResample weighs with 12-bit weights: each channel differs from the written double
//   formula by at most 1, and only where that formula lies within 0.07 of a level of a
//   rounding tie. Where both fractions of every position are multiples of 1/128
//   (positions on whole, half or quarter pixels, as in an unturned split with whole
//   steps or a 1:1 copy) the values are exactly the written ones.
// Every path gives the same pixels. Reads only pixels of the scan inside the bounding
// box (nothing before the first row or beyond the last pixel of a row).
//
// Memory taken is the picture; when the bounding box leaves the scan, also a copy of
// the part of the box on the scan (at most the scan's size, wherever the corners lie).
// Throws std::invalid_argument when the picture would exceed kMaxRasterPixels (before
// any sampling), std::bad_alloc when memory runs out. Thread-safe: reads the scan only.
[[nodiscard]] std::optional<TFQBitmap> ExtractSplit(const TRaster& scan, const TSplitCorners& corners, std::int32_t w,
                                                    std::int32_t h, bool fliphorz, bool flipvert, TRotations rotate,
                                                    TFQAntiAlias mode, bool previewOnly);

// The same from pixels anywhere in memory, on a chosen path; throws
// std::invalid_argument for a path that SamplingPathAvailable refuses.
[[nodiscard]] std::optional<TFQBitmap> ExtractSplit(const TRasterView& scan, const TSplitCorners& corners,
                                                    std::int32_t w, std::int32_t h, bool fliphorz, bool flipvert,
                                                    TRotations rotate, TFQAntiAlias mode, bool previewOnly,
                                                    TSamplingPath path = TSamplingPath::Best);

// The preview of an extracted picture: reduced to PreviewSize of its size with an
// area-averaging filter (each preview pixel the mean of the pixels it covers, those cut
// by its edges by the part covered; Round, ties to even). An enlarged picture repeats
// its pixels the same way. Empty when the picture or its preview size is.
[[nodiscard]] TRaster PreviewImage(const TRaster& extracted);

} // namespace fq
