// The background masks: 0 where a cell looks like scanner background, 1 where it does not.
// Every mask is a map of analysis cells, the size of the analysis grid.
#pragma once

#include "analysis/MapArray.h"
#include "analysis/StageCursor.h"
#include "analysis/Visual.h"

#include <cstdint>

namespace fq {

inline constexpr std::uint32_t HueMaskTolerance = 10;        // mask_background2 against chosen_hue
inline constexpr std::uint32_t ColorMaskTolerance = 12;      // mask_color against chosen_hue2
inline constexpr std::uint32_t SaturationMaskTolerance = 5;  // mask_saturation against chosen_sat
inline constexpr std::uint32_t BrightnessMaskTolerance = 12; // mask_background, 3 and 5
// A background-bright cell whose fine brightness contrast exceeds this is taken for photo.
inline constexpr std::uint32_t TextureEntropyLevel = 20;
// Above this saturation the hue mask decides the combined mask even against all three
// brightness masks.
inline constexpr std::uint32_t CombinedMaskSaturationLevel = 60;

// mask[x][y] := 0 when map[x][y] lies within tolerance (|map - v| <= tolerance) of some
// value v of list, else 1, for every cell. Values are compared as plain numbers: hue 3
// is not near hue 250. mask must have map's size. An empty list makes every cell 1.
void TopValueMask(const TMapArray& map, const TValueList& list, std::uint32_t tolerance, TMapArray& mask);

// Stage 17, "Create mask, mask3 and mask5 based on top brightness lists": per cell,
// mask_background3 from map_brightness against chosen_bri and mask_background5 against
// chosen_bri2 (tolerance 12), and mask_background by the texture rule: a cell within 12
// of a chosen_bri3 value gets 1 when its map_entropy_ext is above 20, else 0; a cell
// near no value gets 1.
void BuildBrightnessMasks(TVisual& visual, TStageCursor& cursor);

// Stage 18, "Create combined mask": per cell, with m1 = mask_background,
// m2 = mask_background2, m3 = mask_background3, m5 = mask_background5:
// mask_background4 := m2 when any of m1, m3, m5 equals m2; otherwise (all three
// brightness masks contradict the hue mask) m2 when map_saturation > 60, else m1 or m5.
// mask_super := 3 x m2 + m1 + m5.
void BuildCombinedMasks(TVisual& visual, TStageCursor& cursor);

} // namespace fq
