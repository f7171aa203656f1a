// The developer's views of an analysis: each map or mask of a TVisual (and the two work
// maps of a detection run) painted as a grey picture, so that one can see what
// detection worked on. Pure: a record in, a raster out; showing it is the window's part.
#pragma once

#include "analysis/MapArray.h"
#include "analysis/Visual.h"
#include "imaging/Raster.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace fq {

// Which map of the analysis a view paints.
enum class TDebugMap {
  Brightness,
  Color,
  Saturation,
  Entropy,
  EntropyExt,
  EntropyDenoise,
  Background,
  Background2,
  Background3,
  Background5,
  ColorMask,
  Background4,
  SaturationMask,
  Super,
  Edges,   // the edge cells of the last corner pass (a work map of detection)
  Taken,   // where accepted splits lie (a work map of detection)
  DensityO,
  Density,
};

// One entry of the view list: its text, the map it paints and the value painted white.
struct TDebugView {
  std::string_view name;
  TDebugMap map;
  std::uint32_t max;
};

// The largest value of a density cell: four 2 x 2 windows in each of its 3 x 3 cells.
inline constexpr std::uint32_t kDensityViewMax = 36;

// The views in the order of the window's list; a view's index is its place here.
inline constexpr std::array<TDebugView, 18> kDebugViews{{
    {"map: brightness", TDebugMap::Brightness, 255},
    {"map: color", TDebugMap::Color, 255},
    {"map: saturation", TDebugMap::Saturation, 100},
    {"map: entropy", TDebugMap::Entropy, 200},
    {"map: entropy_ext", TDebugMap::EntropyExt, 200},
    {"map: entropy_denoise", TDebugMap::EntropyDenoise, 200},
    {"mask: background (bri gray)", TDebugMap::Background, 1},
    {"mask: background2 (col)", TDebugMap::Background2, 1},
    {"mask: background3 (bri)", TDebugMap::Background3, 1},
    {"mask: background5 (bri2)", TDebugMap::Background5, 1},
    {"mask: color no entropy", TDebugMap::ColorMask, 1},
    {"mask: combined", TDebugMap::Background4, 1},
    {"mask: saturation", TDebugMap::SaturationMask, 1},
    {"mask: super (ranged)", TDebugMap::Super, 5},
    {"edges", TDebugMap::Edges, 1},
    {"taken", TDebugMap::Taken, 1},
    {"density", TDebugMap::DensityO, kDensityViewMax},
    {"density used", TDebugMap::Density, kDensityViewMax},
}};

inline constexpr int kDebugViewCount = static_cast<int>(kDebugViews.size());

// The menu entry that paints the combined mask (mask_background4, max 1), and the entry
// beside it that does nothing.
inline constexpr std::string_view kCombinedMaskEntry = "BG4";
inline constexpr std::string_view kSquareLevelMapEntry = "Square level map";

// The map a view reads: one of visual's, or edgeMap / takenMap for the two work maps.
[[nodiscard]] const TMapArray& DebugViewMap(TDebugMap map, const TVisual& visual, const TMapArray& edgeMap,
                                            const TMapArray& takenMap);

// Paints map as grey. The picture is dwidth x dheight of visual when the map has fewer
// columns than visual.rwidth (a density map), else rwidth x rheight. Pixel (x, y) gets
// g = Trunc(255 x map[x][y] / max) in its blue, green and red bytes, only g's low eight
// bits kept, so values above max wrap around (entropy 300 at max 200: 382, painted 126).
// A map without cells paints nothing (an empty raster), as before any detection; a
// pixel beyond the map's own cells is black. Throws std::invalid_argument when max is 0.
[[nodiscard]] TRaster PaintAnalysisMap(const TVisual& visual, std::uint32_t max, const TMapArray& map);

// The view of the given index (0 .. kDebugViewCount - 1) of kDebugViews: its map with its
// max, painted by PaintAnalysisMap. edgeMap and takenMap are the work maps of the run
// that made visual (views 14 and 15 read them). Throws std::out_of_range for another
// index.
[[nodiscard]] TRaster PaintDebugView(int index, const TVisual& visual, const TMapArray& edgeMap,
                                     const TMapArray& takenMap);

// "BG4": mask_background4 with max 1.
[[nodiscard]] TRaster PaintCombinedMask(const TVisual& visual);

} // namespace fq
