// Reading and writing the mask of a mask code: the one view of the masks that corner
// detection and the cluster fallback work through.
#pragma once

#include "analysis/Visual.h"

#include <cstdint>

namespace fq {

// The mask codes. A split records the code of the mask it was found on in its method
// (0 for a split drawn by hand, 98 and 99 for cluster splits).
//   1 mask_background          6  mask_super > 2 (the hue mask says photo)
//   2 mask_background2         7  mask_super > 3 (hue and one brightness mask say photo)
//   3 mask_background3         8  mask_super > 4 (all three say photo)
//   4 mask_background4         9  mask_saturation
//   5 mask_background5         10 mask_saturation inverted
//                              11 mask_color
// Every other code, 0 and negative ones included, means mask_background.

// The cell (x, y) of the mask of visual.selectedmap, in analysis cells. visual is the
// record kept after the analysis (the caller's current one). Throws std::out_of_range
// when (x, y) lies outside that mask.
[[nodiscard]] inline std::uint32_t MaskValue(const TVisual& visual, int x, int y) {
  switch (visual.selectedmap) {
  case 2: return visual.mask_background2.At(x, y);
  case 3: return visual.mask_background3.At(x, y);
  case 4: return visual.mask_background4.At(x, y);
  case 5: return visual.mask_background5.At(x, y);
  case 6: return visual.mask_super.At(x, y) > 2 ? 1u : 0u;
  case 7: return visual.mask_super.At(x, y) > 3 ? 1u : 0u;
  case 8: return visual.mask_super.At(x, y) > 4 ? 1u : 0u;
  case 9: return visual.mask_saturation.At(x, y);
  case 10: return visual.mask_saturation.At(x, y) ^ 1u;
  case 11: return visual.mask_color.At(x, y);
  default: return visual.mask_background.At(x, y);
  }
}

// Writes value into the cell (x, y) of the mask of visual.selectedmap. Codes 6, 7 and 8
// write value into mask_super itself (so 0 reads 0 under all three afterwards); code 10
// stores value xor 1 into mask_saturation, so that it reads back as value. Throws
// std::out_of_range when (x, y) lies outside that mask.
inline void SetMaskValue(TVisual& visual, int x, int y, std::uint32_t value) {
  switch (visual.selectedmap) {
  case 2: visual.mask_background2.At(x, y) = value; break;
  case 3: visual.mask_background3.At(x, y) = value; break;
  case 4: visual.mask_background4.At(x, y) = value; break;
  case 5: visual.mask_background5.At(x, y) = value; break;
  case 6:
  case 7:
  case 8: visual.mask_super.At(x, y) = value; break;
  case 9: visual.mask_saturation.At(x, y) = value; break;
  case 10: visual.mask_saturation.At(x, y) = value ^ 1u; break;
  case 11: visual.mask_color.At(x, y) = value; break;
  default: visual.mask_background.At(x, y) = value; break;
  }
}

} // namespace fq
