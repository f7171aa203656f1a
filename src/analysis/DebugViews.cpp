/*
 * Turns the maps of an analysis record into grey pictures for inspection. DebugViewMap picks one
 * map, either from the record or one of the two detection work maps, by its enum value.
 * PaintDebugView looks up a view's map and white value in kDebugViews and hands both to
 * PaintAnalysisMap, which scales each cell to a grey byte. PaintCombinedMask paints
 * mask_background4 the same way with max 1, as the "mask: combined" view does.
 */
#include "analysis/DebugViews.h"

#include "analysis/Clusters.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace fq {

// Compilation fails if DensityCell changes without kDensityViewMax following it.
static_assert(kDensityViewMax == 4 * DensityCell * DensityCell, "a density cell sums four windows per analysis cell");

const TMapArray& DebugViewMap(TDebugMap map, const TVisual& visual, const TMapArray& edgeMap,
                              const TMapArray& takenMap) {
  switch (map) {
  case TDebugMap::Brightness: return visual.map_brightness;
  case TDebugMap::Color: return visual.map_color;
  case TDebugMap::Saturation: return visual.map_saturation;
  case TDebugMap::Entropy: return visual.map_entropy;
  case TDebugMap::EntropyExt: return visual.map_entropy_ext;
  case TDebugMap::EntropyDenoise: return visual.map_entropy_denoise;
  case TDebugMap::Background: return visual.mask_background;
  case TDebugMap::Background2: return visual.mask_background2;
  case TDebugMap::Background3: return visual.mask_background3;
  case TDebugMap::Background5: return visual.mask_background5;
  case TDebugMap::ColorMask: return visual.mask_color;
  case TDebugMap::Background4: return visual.mask_background4;
  case TDebugMap::SaturationMask: return visual.mask_saturation;
  case TDebugMap::Super: return visual.mask_super;
  case TDebugMap::Edges: return edgeMap;
  case TDebugMap::Taken: return takenMap;
  case TDebugMap::DensityO: return visual.map_density_o;
  case TDebugMap::Density: return visual.map_density;
  }
  // Reached only for a value outside the named enumerators, such as a cast integer, since every
  // named case returns.
  throw std::out_of_range("unknown debug map");
}

TRaster PaintAnalysisMap(const TVisual& visual, std::uint32_t max, const TMapArray& map) {
  if (max == 0)
    throw std::invalid_argument("a debug view needs a maximum above 0");
  // Before any detection the maps are empty; a black picture would pass for a map.
  if (map.Width() == 0 || map.Height() == 0)
    return {};

  // A density map is the only one narrower than the grid.
  const bool density = map.Width() < visual.rwidth;
  const int width = density ? visual.dwidth : visual.rwidth;
  const int height = density ? visual.dheight : visual.rheight;
  if (width <= 0 || height <= 0)
    return {};

  TRaster picture(width, height);
  // The loops stop at the map's own cells, so a map smaller than the picture is never read past
  // its end.
  const int coveredWidth = std::min(width, map.Width());
  const int coveredHeight = std::min(height, map.Height());
  for (int y = 0; y < coveredHeight; ++y) {
    const std::uint32_t* cells = map.Row(y);
    std::uint8_t* pixel = picture.Row(y);
    for (int x = 0; x < coveredWidth; ++x) {
      // Exact in 64 bits for any cell; the quotient of the two integers truncated is
      // what dividing in floating point and truncating gives for values of this size.
      const std::uint64_t level = 255u * static_cast<std::uint64_t>(cells[x]) / max;
      // Example: a mask cell of 2 painted with max 1 gives 510, kept as 254.
      const auto grey = static_cast<std::uint8_t>(level & 0xFFu);
      pixel[0] = grey;
      pixel[1] = grey;
      pixel[2] = grey;
      // Three bytes per pixel, with the grey written to each of them.
      pixel += 3;
    }
  }
  return picture;
}

TRaster PaintDebugView(int index, const TVisual& visual, const TMapArray& edgeMap, const TMapArray& takenMap) {
  if (index < 0 || index >= kDebugViewCount)
    throw std::out_of_range("no debug view " + std::to_string(index));
  // The range check above guarantees the cast to size_t cannot wrap.
  const TDebugView& view = kDebugViews[static_cast<std::size_t>(index)];
  return PaintAnalysisMap(visual, view.max, DebugViewMap(view.map, visual, edgeMap, takenMap));
}

TRaster PaintCombinedMask(const TVisual& visual) { return PaintAnalysisMap(visual, 1, visual.mask_background4); }

} // namespace fq
