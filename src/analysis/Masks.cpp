#include "analysis/Masks.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace fq {

namespace {

// Whether a value lies within tolerance of some list value. The values a map holds
// (hue, saturation, brightness) are small, so a table answers each cell in one look-up
// instead of a walk of the list, which holds up to 361 values when its histogram was
// empty; a larger value walks the list.
class TNearTable {
public:
  TNearTable(const TValueList& list, std::uint32_t tolerance) : FList(list), FTolerance(tolerance) {
    std::uint64_t size = 0;
    for (const std::uint32_t v : list)
      size = std::max<std::uint64_t>(size, std::uint64_t{v} + tolerance + 1);
    size = std::min<std::uint64_t>(size, kTableSize);
    FNear.assign(static_cast<std::size_t>(size), 0);
    for (const std::uint32_t v : list) {
      const std::uint64_t from = v >= tolerance ? v - tolerance : 0;
      const std::uint64_t to = std::min<std::uint64_t>(std::uint64_t{v} + tolerance + 1, size);
      for (std::uint64_t value = from; value < to; ++value)
        FNear[static_cast<std::size_t>(value)] = 1;
    }
  }

  [[nodiscard]] bool Near(std::uint32_t value) const {
    if (value < FNear.size())
      return FNear[value] != 0;
    return value >= kTableSize && WalkList(value);
  }

private:
  static constexpr std::uint64_t kTableSize = 4096;

  [[nodiscard]] bool WalkList(std::uint32_t value) const {
    for (const std::uint32_t v : FList) {
      const std::uint32_t distance = value >= v ? value - v : v - value;
      if (distance <= FTolerance)
        return true;
    }
    return false;
  }

  const TValueList& FList;
  std::uint32_t FTolerance;
  std::vector<std::uint8_t> FNear;
};

void RequireSameSize(const TMapArray& a, const TMapArray& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height())
    throw std::invalid_argument("a mask must have the size of its map");
}

} // namespace

void TopValueMask(const TMapArray& map, const TValueList& list, std::uint32_t tolerance, TMapArray& mask) {
  RequireSameSize(map, mask);
  const TNearTable near(list, tolerance);
  for (int y = 0; y < map.Height(); ++y) {
    const std::uint32_t* values = map.Row(y);
    std::uint32_t* cells = mask.Row(y);
    for (int x = 0; x < map.Width(); ++x)
      cells[x] = near.Near(values[x]) ? 0u : 1u;
  }
}

void BuildBrightnessMasks(TVisual& visual, TStageCursor& cursor) {
  const TNearTable nearBri(visual.chosen_bri, BrightnessMaskTolerance);
  const TNearTable nearBri2(visual.chosen_bri2, BrightnessMaskTolerance);
  const TNearTable nearBri3(visual.chosen_bri3, BrightnessMaskTolerance);
  for (int y = 0; y < visual.rheight; ++y) {
    cursor = {0, y};
    const std::uint32_t* brightness = visual.map_brightness.Row(y);
    const std::uint32_t* entropyExt = visual.map_entropy_ext.Row(y);
    std::uint32_t* mask3 = visual.mask_background3.Row(y);
    std::uint32_t* mask5 = visual.mask_background5.Row(y);
    std::uint32_t* mask1 = visual.mask_background.Row(y);
    for (int x = 0; x < visual.rwidth; ++x) {
      const std::uint32_t b = brightness[x];
      mask3[x] = nearBri.Near(b) ? 0u : 1u;
      mask5[x] = nearBri2.Near(b) ? 0u : 1u;
      // A cell of the background's brightness is still photo when it is finely textured.
      mask1[x] = nearBri3.Near(b) ? (entropyExt[x] > TextureEntropyLevel ? 1u : 0u) : 1u;
    }
    cursor.x = visual.rwidth - 1;
  }
}

void BuildCombinedMasks(TVisual& visual, TStageCursor& cursor) {
  for (int y = 0; y < visual.rheight; ++y) {
    cursor = {0, y};
    const std::uint32_t* mask1 = visual.mask_background.Row(y);
    const std::uint32_t* mask2 = visual.mask_background2.Row(y);
    const std::uint32_t* mask3 = visual.mask_background3.Row(y);
    const std::uint32_t* mask5 = visual.mask_background5.Row(y);
    const std::uint32_t* saturation = visual.map_saturation.Row(y);
    std::uint32_t* combined = visual.mask_background4.Row(y);
    std::uint32_t* super = visual.mask_super.Row(y);
    for (int x = 0; x < visual.rwidth; ++x) {
      const std::uint32_t m1 = mask1[x];
      const std::uint32_t m2 = mask2[x];
      const std::uint32_t m3 = mask3[x];
      const std::uint32_t m5 = mask5[x];
      // The hue mask decides unless every brightness mask contradicts it; even then it
      // decides in clearly coloured cells.
      if (m2 == m3 || m2 == m5 || m2 == m1)
        combined[x] = m2;
      else if (saturation[x] > CombinedMaskSaturationLevel)
        combined[x] = m2;
      else
        combined[x] = m1 | m5;
      super[x] = 3 * m2 + m1 + m5;
    }
    cursor.x = visual.rwidth - 1;
  }
}

} // namespace fq
