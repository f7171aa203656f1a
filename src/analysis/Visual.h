// The analysis record of one scan: its grid, base maps, background statistics and masks.
#pragma once

#include "analysis/MapArray.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fq {

// A histogram over hue values. Hue never exceeds 254, but the bins run to 360 so that a
// list chosen from an empty histogram holds 0 .. 360.
using THueHistogram = std::array<std::uint32_t, 361>;
// A histogram over brightness (0..255) or saturation (0..100) values.
using TLevelHistogram = std::array<std::uint32_t, 256>;
// Map values chosen from a histogram, ascending.
using TValueList = std::vector<std::uint32_t>;

// The analysis of one image. Every map of the analysis grid is rwidth x rheight cells;
// the two density maps are dwidth x dheight density cells (3 x 3 analysis cells each).
// RecognizeImage fills everything except filename, selectedmap, dwidth, dheight and the
// density maps; FindClusters adds those four density fields. A copy is deep.
struct TVisual {
  std::string filename;      // the image's name (UTF-8); the analysis leaves it empty
  std::int32_t width = 0;    // raster pixels
  std::int32_t height = 0;   // raster pixels
  std::int32_t rwidth = 0;   // analysis cells
  std::int32_t rheight = 0;  // analysis cells
  std::int32_t dwidth = 0;   // density cells
  std::int32_t dheight = 0;  // density cells
  double ratio = 0;          // analysis cells per raster pixel
  double invratio = 0;       // raster pixels per analysis cell (1 / ratio)

  TMapArray map_brightness;      // (R + G + B) div 3, 0..255
  TMapArray map_color;           // hue on a 0..255 scale (0..254 occur); grey cells hold 212
  TMapArray map_saturation;      // 0..100
  TMapArray map_entropy;         // contrast of brightness, saturation and hue, 0..2040
  TMapArray map_entropy_ext;     // fine brightness contrast, 0..2040
  TMapArray map_entropy_denoise; // map_entropy inside busy areas, else 0

  std::int32_t selectedmap = 0;  // the mask code MaskValue reads; set by detection

  THueHistogram background_hue{};   // hue of quiet cells
  TValueList chosen_hue;
  THueHistogram background_hue2{};  // hue of every cell
  TValueList chosen_hue2;
  TLevelHistogram background_sat{}; // saturation of quiet cells
  TValueList chosen_sat;
  TLevelHistogram background_bri{}; // brightness of cells of a dominant quiet hue
  TValueList chosen_bri;
  TLevelHistogram background_bri2{}; // brightness of quiet cells
  TValueList chosen_bri2;
  TLevelHistogram background_bri3{}; // brightness of cells with raw entropy below 60
  TValueList chosen_bri3;

  // 0 = looks like scanner background, 1 = not background; mask_super is a vote 0..5.
  TMapArray mask_background;   // brightness against chosen_bri3, with the texture rule
  TMapArray mask_background2;  // hue against chosen_hue
  TMapArray mask_background3;  // brightness against chosen_bri
  TMapArray mask_background4;  // the combined mask
  TMapArray mask_background5;  // brightness against chosen_bri2
  TMapArray mask_saturation;   // saturation against chosen_sat
  TMapArray mask_color;        // hue against chosen_hue2
  TMapArray mask_super;        // 3 x mask_background2 + mask_background + mask_background5

  TMapArray map_density_o;  // density of the last cluster search, after the gap cuts
  TMapArray map_density;    // the same with every cell of every grown cluster set to 1
};

} // namespace fq
