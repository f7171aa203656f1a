/*
 * Builds the background histograms from the analysis maps and picks their dominant bins. Each
 * Collect function walks the grid row by row, moving the shared stage cursor, and increments a
 * histogram bin through at(), so a map value beyond a histogram's size throws std::out_of_range
 * instead of writing outside it. SelectTopValues takes the largest count, turns it into a limit
 * with TopValueLimit, and keeps every bin reaching that limit.
 */
#include "analysis/BackgroundStatistics.h"

#include <algorithm>
#include <stdexcept>

namespace fq {

std::uint32_t TopValueLimit(std::uint32_t top, int fractionTenths, TLimitRounding rounding) {
  if (fractionTenths < 0 || fractionTenths > 10)
    throw std::invalid_argument("a fraction of the largest count lies within 0 and 10 tenths");
  // In integers, because the fractions are exact tenths and a binary 0.9 is not:
  // 10 x 0.9 in doubles is 9.000000000000002 or 8.999999999999998 depending on the order.
  const std::uint64_t scaled = static_cast<std::uint64_t>(top) * static_cast<std::uint64_t>(fractionTenths);
  std::uint64_t whole = scaled / 10;
  const std::uint64_t tenths = scaled % 10;
  // Ties go to even: top 5 at 9 tenths gives scaled 45, so whole is 4 and tenths is 5, and 4 stays
  // because it is even; top 15 gives 135, and 13 is odd, so it becomes 14.
  if (rounding == TLimitRounding::lrRound && (tenths > 5 || (tenths == 5 && whole % 2 == 1)))
    ++whole;
  // whole never exceeds top because fractionTenths is at most 10, so the narrowing cast keeps the
  // value.
  return static_cast<std::uint32_t>(whole);
}

TValueList SelectTopValues(std::span<const std::uint32_t> histogram, int fractionTenths, TLimitRounding rounding) {
  std::uint32_t top = 0;
  for (const std::uint32_t count : histogram)
    top = std::max(top, count);
  const std::uint32_t limit = TopValueLimit(top, fractionTenths, rounding);
  TValueList chosen;
  for (std::size_t i = 0; i < histogram.size(); ++i)
    if (histogram[i] >= limit)
      chosen.push_back(static_cast<std::uint32_t>(i));
  return chosen;
}

void CollectQuietCellHistograms(TVisual& visual, TStageCursor& cursor) {
  for (int y = 0; y < visual.rheight; ++y) {
    // The cursor names the row in progress and moves to its last column once the row is done.
    cursor = {0, y};
    const std::uint32_t* hue = visual.map_color.Row(y);
    const std::uint32_t* brightness = visual.map_brightness.Row(y);
    const std::uint32_t* saturation = visual.map_saturation.Row(y);
    const std::uint32_t* denoised = visual.map_entropy_denoise.Row(y);
    for (int x = 0; x < visual.rwidth; ++x) {
      // At most 60 here, whereas stage 12 counts only cells strictly below 60.
      if (denoised[x] <= QuietEntropyLevel) {
        ++visual.background_hue.at(hue[x]);
        ++visual.background_bri2.at(brightness[x]);
        ++visual.background_sat.at(saturation[x]);
      }
      // Counted for every cell, quiet or not, so background_hue2 covers the whole grid.
      ++visual.background_hue2.at(hue[x]);
    }
    cursor.x = visual.rwidth - 1;
  }
}

void CollectLowEntropyBrightness(TVisual& visual, TStageCursor& cursor) {
  for (int y = 0; y < visual.rheight; ++y) {
    cursor = {0, y};
    const std::uint32_t* brightness = visual.map_brightness.Row(y);
    const std::uint32_t* entropy = visual.map_entropy.Row(y);
    for (int x = 0; x < visual.rwidth; ++x)
      if (entropy[x] < LowEntropyLevel)
        ++visual.background_bri3.at(brightness[x]);
    cursor.x = visual.rwidth - 1;
  }
}

void CollectBackgroundHueBrightness(TVisual& visual, TStageCursor& cursor) {
  for (int y = 0; y < visual.rheight; ++y) {
    cursor = {0, y};
    const std::uint32_t* brightness = visual.map_brightness.Row(y);
    const std::uint32_t* hueMask = visual.mask_background2.Row(y);
    for (int x = 0; x < visual.rwidth; ++x)
      if (hueMask[x] == 0)
        ++visual.background_bri.at(brightness[x]);
    cursor.x = visual.rwidth - 1;
  }
}

} // namespace fq
