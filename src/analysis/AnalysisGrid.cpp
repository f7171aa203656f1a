#include "analysis/AnalysisGrid.h"

#include "analysis/AnalysisError.h"
#include "analysis/ColorConversion.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace fq {

namespace {

// Round with ties to even (the default floating-point rounding mode).
std::int64_t RoundHalfEven(double value) { return static_cast<std::int64_t>(std::nearbyint(value)); }

// The truncated hue and saturation of recently seen colours. A scan repeats its colours
// (the bed above all), and the conversion with its divisions and extended-precision
// product costs far more than a look-up. Direct-mapped: a colour evicts whatever shared
// its slot.
class TColourCache {
public:
  struct TEntry {
    std::uint32_t key = 0; // colour + 1, so that 0 marks an empty slot
    std::uint8_t hue = 0;
    std::uint8_t saturation = 0;
  };

  TColourCache() : FEntries(kSlots) {}

  const TEntry& Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const std::uint32_t colour = (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue;
    TEntry& entry = FEntries[(colour * 2654435761u) >> (32 - kSlotBits)];
    if (entry.key != colour + 1) {
      const THsv hsv = RGBToHSV(red, green, blue);
      entry.key = colour + 1;
      entry.hue = static_cast<std::uint8_t>(hsv.h);        // 0..254
      entry.saturation = static_cast<std::uint8_t>(hsv.s); // 0..100
    }
    return entry;
  }

private:
  static constexpr int kSlotBits = 12;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  std::vector<TEntry> FEntries;
};

} // namespace

TAnalysisGrid AnalysisGridOf(int width, int height) {
  if (width <= 0 || height <= 0)
    throw EAnalysisError("The image is empty and cannot be analysed.");
  TAnalysisGrid grid;
  grid.ratio = static_cast<double>(kGridShortSide) / (width > height ? height : width);
  const double columns = width * grid.ratio;
  const double rows = height * grid.ratio;
  // Checked before converting: a thin sliver of a picture gives a grid of billions of cells.
  if (columns * rows > static_cast<double>(kMaxGridCells) * 1.01)
    throw EAnalysisError("The image (" + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels) is too elongated to be analysed.");
  const std::int64_t rwidth = RoundHalfEven(columns);
  const std::int64_t rheight = RoundHalfEven(rows);
  if (rwidth * rheight > kMaxGridCells)
    throw EAnalysisError("The image (" + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels) is too elongated to be analysed.");
  grid.rwidth = static_cast<int>(rwidth);
  grid.rheight = static_cast<int>(rheight);
  grid.invratio = 1 / grid.ratio;
  return grid;
}

void SetupAnalysisGrid(const TRaster& raster, TVisual& visual) {
  const TAnalysisGrid grid = AnalysisGridOf(raster.Width(), raster.Height());
  visual.width = raster.Width();
  visual.height = raster.Height();
  visual.ratio = grid.ratio;
  visual.rwidth = grid.rwidth;
  visual.rheight = grid.rheight;
  visual.invratio = grid.invratio;
  for (TMapArray* map :
       {&visual.map_brightness, &visual.map_color, &visual.map_saturation, &visual.map_entropy,
        &visual.map_entropy_ext, &visual.map_entropy_denoise, &visual.mask_saturation, &visual.mask_background,
        &visual.mask_background2, &visual.mask_background3, &visual.mask_background4, &visual.mask_background5,
        &visual.mask_color, &visual.mask_super})
    map->Resize(grid.rwidth, grid.rheight);
  visual.background_hue.fill(0);
  visual.background_hue2.fill(0);
  visual.background_sat.fill(0);
  visual.background_bri.fill(0);
  visual.background_bri2.fill(0);
  visual.background_bri3.fill(0);
}

void BuildBaseMaps(const TRaster& raster, TVisual& visual, TStageCursor& cursor) {
  const int rwidth = visual.rwidth;
  const int rheight = visual.rheight;
  const double invratio = visual.invratio;
  // The source column of every cell, as a byte offset into a raster row. The clamp never
  // bites for a grid made by SetupAnalysisGrid; it keeps a stray record from reading
  // outside the raster.
  std::vector<std::size_t> sourceOffset(static_cast<std::size_t>(rwidth));
  for (int x = 0; x < rwidth; ++x) {
    const int column = std::min(static_cast<int>(x * invratio), raster.Width() - 1);
    sourceOffset[static_cast<std::size_t>(x)] = static_cast<std::size_t>(column) * 3;
  }
  TColourCache cache;
  for (int y = 0; y < rheight; ++y) {
    cursor = {0, y};
    const int row = std::min(static_cast<int>(y * invratio), raster.Height() - 1);
    const std::uint8_t* source = raster.Row(row);
    std::uint32_t* brightness = visual.map_brightness.Row(y);
    std::uint32_t* color = visual.map_color.Row(y);
    std::uint32_t* saturation = visual.map_saturation.Row(y);
    for (int x = 0; x < rwidth; ++x) {
      const std::uint8_t* pixel = source + sourceOffset[static_cast<std::size_t>(x)];
      const std::uint8_t blue = pixel[0];
      const std::uint8_t green = pixel[1];
      const std::uint8_t red = pixel[2];
      brightness[x] = static_cast<std::uint32_t>((red + green + blue) / 3);
      const TColourCache::TEntry& hs = cache.Lookup(red, green, blue);
      color[x] = hs.hue;
      saturation[x] = hs.saturation;
    }
    cursor.x = rwidth - 1;
  }
}

} // namespace fq
