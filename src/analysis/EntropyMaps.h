// The entropy maps: how strongly each analysis cell differs from its eight neighbours.
// All maps here are rwidth x rheight analysis cells; sums are exact integers.
#pragma once

#include "analysis/StageCursor.h"
#include "analysis/Visual.h"

#include <cstdint>

namespace fq {

inline constexpr int BriEntropyStep = 20;       // smallest brightness difference counted in map_entropy
inline constexpr int HueEntropyStep = 15;       // smallest hue difference counted
inline constexpr int SatEntropyStep = 15;       // smallest saturation difference counted
inline constexpr int HueSaturationLevel = 60;   // hue differences count only at this own saturation or more
inline constexpr int EntropyBusyLevel = 60;     // a neighbour with map_entropy of this or more is busy
inline constexpr int FineBriEntropyStep = 2;    // smallest brightness difference counted in map_entropy_ext

// |d| when |d| >= step, else 0: a difference below the step counts nothing, one at or
// above it counts in full.
[[nodiscard]] constexpr std::uint32_t StepDifference(std::int64_t d, int step) {
  const std::int64_t magnitude = d < 0 ? -d : d;
  return magnitude >= step ? static_cast<std::uint32_t>(magnitude) : 0u;
}

// Stage 3, "Entropy map". For every cell, summed over its eight neighbours (each
// neighbour position clamped into the grid on its own, so at the edge a missing
// neighbour reads the nearest cell inside, often the cell itself):
//   Eb = sum of StepDifference(brightness, 20), Ef = the same with step 2,
//   Eh = sum of StepDifference(hue, 15), hue compared as a plain number (no wrap-around),
//   Es = sum of StepDifference(saturation, 15);
// map_entropy := max(Eb, Es) when the cell's own saturation is below 60, else
// max(Eh, Eb, Es); map_entropy_ext := Ef. Reads the base maps of stage 2.
void BuildEntropyMaps(TVisual& visual, TStageCursor& cursor);

// Stage 4, "Denoise entropy map". A cell on the outer edge of the grid gets 0; any other
// cell keeps its map_entropy (whatever it is, 0 included) when more than three of its
// eight neighbours have map_entropy >= 60, else 0. Reads map_entropy.
void DenoiseEntropyMap(TVisual& visual, TStageCursor& cursor);

} // namespace fq
