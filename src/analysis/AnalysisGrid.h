// The analysis grid: the scan reduced so that its shorter side has 400 cells.
#pragma once

#include "analysis/StageCursor.h"
#include "analysis/Visual.h"
#include "imaging/Raster.h"

#include <cstdint>

namespace fq {

// Cells on the shorter side of every analysis grid, whatever the scan's resolution.
inline constexpr int kGridShortSide = 400;
// The most analysis cells a grid may have. Only a picture far more elongated than any
// scan (a side ratio beyond about 1 : 100) needs more; it is refused rather than let the
// fourteen maps exhaust memory.
inline constexpr std::int64_t kMaxGridCells = std::int64_t{1} << 24;

// The size of the analysis grid of a width x height pixel raster.
struct TAnalysisGrid {
  double ratio = 0;    // analysis cells per raster pixel: 400 / shorter side (width when square)
  double invratio = 0; // raster pixels per analysis cell: 1 / ratio
  int rwidth = 0;      // Round(width x ratio), ties to even, product in double
  int rheight = 0;     // Round(height x ratio)
};

// Sizes the grid of a raster of the given size in pixels. Throws EAnalysisError for an
// empty raster and for a grid of more than kMaxGridCells cells.
[[nodiscard]] TAnalysisGrid AnalysisGridOf(int width, int height);

// Stage 1, "Array setup": sets width, height, ratio, invratio, rwidth and rheight of
// visual from the raster, sizes the fourteen grid maps to rwidth x rheight (all zero)
// and clears the six histograms. Throws EAnalysisError as AnalysisGridOf, and
// std::bad_alloc when the maps do not fit in memory.
void SetupAnalysisGrid(const TRaster& raster, TVisual& visual);

// Stage 2, "Shrink & HSV map": for every cell (x, y) reads the one raster pixel at column
// Trunc(x x invratio), row Trunc(y x invratio) (products in double; no averaging, so when
// ratio > 1 neighbouring cells repeat a pixel) and writes map_brightness := (R + G + B)
// div 3, map_color := Trunc(hue), map_saturation := Trunc(saturation) of RGBToHSV.
// Needs stage 1 on the same raster.
void BuildBaseMaps(const TRaster& raster, TVisual& visual, TStageCursor& cursor);

} // namespace fq
