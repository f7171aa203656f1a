// The background statistics: histograms of the quiet cells and their dominant values.
// Histogram bins count analysis cells; bin i stands for the map value i.
#pragma once

#include "analysis/StageCursor.h"
#include "analysis/Visual.h"

#include <cstdint>
#include <span>

namespace fq {

// How the limit of SelectTopValues is made whole.
enum class TLimitRounding {
  lrRound, // to nearest, ties to even
  lrTrunc, // toward zero
};

// A cell is quiet, that is background-like, when its map_entropy_denoise is at most this.
inline constexpr std::uint32_t QuietEntropyLevel = 60;
// Cells with a raw map_entropy below this count in background_bri3.
inline constexpr std::uint32_t LowEntropyLevel = 60;

// rounding(top x fractionTenths / 10), computed exactly in integers: Trunc(10 x 0.9) is
// 9, Round(5 x 0.9) = Round(4.5) is 4, Round(15 x 0.9) = Round(13.5) is 14.
[[nodiscard]] std::uint32_t TopValueLimit(std::uint32_t top, int fractionTenths, TLimitRounding rounding);

// The values (bin indices, ascending) whose count reaches the limit made from the largest
// count: every i with histogram[i] >= TopValueLimit(max count, fractionTenths, rounding).
// The most frequent value always qualifies, so the list is never empty; an all-zero
// histogram gives every index. fractionTenths is the fraction in tenths (5 = one half).
[[nodiscard]] TValueList SelectTopValues(std::span<const std::uint32_t> histogram, int fractionTenths,
                                         TLimitRounding rounding);

// Stage 5, "Low entropy colors and brightnesses collection": one visit per cell adds
// quiet cells (map_entropy_denoise <= 60) to background_hue (hue), background_bri2
// (brightness) and background_sat (saturation), and every cell to background_hue2.
// Adds to the histograms as they are (stage 1 cleared them).
void CollectQuietCellHistograms(TVisual& visual, TStageCursor& cursor);

// Stage 12: background_bri3 counts the brightness of the cells whose raw map_entropy is
// below 60.
void CollectLowEntropyBrightness(TVisual& visual, TStageCursor& cursor);

// Stage 14: background_bri counts the brightness of the cells whose mask_background2 is 0
// (hue within 10 of a chosen_hue value). Needs stage 7.
void CollectBackgroundHueBrightness(TVisual& visual, TStageCursor& cursor);

// The fraction and rounding of each list.
inline constexpr int ChosenHueTenths = 8;   // chosen_hue from background_hue, Round
inline constexpr int ChosenHue2Tenths = 5;  // chosen_hue2 from background_hue2, Round
inline constexpr int ChosenSatTenths = 9;   // chosen_sat from background_sat, Round
inline constexpr int ChosenBri3Tenths = 9;  // chosen_bri3 from background_bri3, Trunc
inline constexpr int ChosenBriTenths = 9;   // chosen_bri from background_bri, Trunc
inline constexpr int ChosenBri2Tenths = 8;  // chosen_bri2 from background_bri2, Trunc

} // namespace fq
