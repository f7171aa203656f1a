#include "analysis/EntropyMaps.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace fq {

namespace {

// Four neighbouring cells at once, in the 128-bit vectors every desktop processor has
// (GCC and Clang vector extensions: element-wise arithmetic; a comparison gives -1 or 0
// per element).
using TLanes = std::int32_t __attribute__((vector_size(16)));
constexpr int kLanes = 4;

inline TLanes LoadLanes(const std::int32_t* cells) {
  TLanes lanes;
  std::memcpy(&lanes, cells, sizeof lanes);
  return lanes;
}

inline TLanes Splat(std::int32_t value) { return TLanes{value, value, value, value}; }

// Element-wise choice: where mask is -1 the element of a, where 0 that of b.
inline TLanes Select(TLanes mask, TLanes a, TLanes b) { return (mask & a) | (~mask & b); }

inline TLanes Max(TLanes a, TLanes b) { return Select(a > b, a, b); }

// One row of a base map as signed values with one extra cell on each side holding the
// nearest edge cell, plus room for the last group of lanes to run past the end. Reading
// padded[x + 1 + dx] is then the clamped neighbour at column x + dx.
class TPaddedRow {
public:
  explicit TPaddedRow(int width) : FWidth(width), FCells(static_cast<std::size_t>(width) + 2 + kLanes, 0) {}

  void Load(const std::uint32_t* row) {
    FCells[0] = static_cast<std::int32_t>(row[0]);
    for (int x = 0; x < FWidth; ++x)
      FCells[static_cast<std::size_t>(x) + 1] = static_cast<std::int32_t>(row[x]);
    std::fill(FCells.begin() + FWidth + 1, FCells.end(), static_cast<std::int32_t>(row[FWidth - 1]));
  }

  [[nodiscard]] const std::int32_t* Cells() const { return FCells.data(); }

private:
  int FWidth;
  std::vector<std::int32_t> FCells;
};

// The three padded rows (above, here, below) of one base map around the row in work.
struct TRowTriple {
  const std::int32_t* above;
  const std::int32_t* here;
  const std::int32_t* below;
};

// The absolute differences of the cells at padded index i .. i + 3 to their eight
// neighbours.
struct TNeighbourDifferences {
  TLanes d[8];

  TNeighbourDifferences(const TRowTriple& rows, int i) {
    const TLanes c = LoadLanes(rows.here + i);
    const std::int32_t* neighbours[8] = {rows.above + i - 1, rows.above + i,     rows.above + i + 1,
                                         rows.here + i - 1,  rows.here + i + 1,  rows.below + i - 1,
                                         rows.below + i,     rows.below + i + 1};
    for (int k = 0; k < 8; ++k) {
      const TLanes diff = c - LoadLanes(neighbours[k]);
      d[k] = Select(diff < 0, -diff, diff);
    }
  }

  // The sum of StepDifference over the eight neighbours.
  [[nodiscard]] TLanes StepSum(std::int32_t step) const {
    const TLanes threshold = Splat(step);
    TLanes sum = Splat(0);
    for (const TLanes& a : d)
      sum += a & (a >= threshold);
    return sum;
  }
};

} // namespace

void BuildEntropyMaps(TVisual& visual, TStageCursor& cursor) {
  const int rwidth = visual.rwidth;
  const int rheight = visual.rheight;
  if (rwidth <= 0 || rheight <= 0)
    return;
  // Three padded rows per base map: grid row r lives in slot r mod 3, so each row is
  // padded once and serves as below, here and above in turn.
  std::array<TPaddedRow, 3> bri = {TPaddedRow(rwidth), TPaddedRow(rwidth), TPaddedRow(rwidth)};
  std::array<TPaddedRow, 3> hue = bri;
  std::array<TPaddedRow, 3> sat = bri;
  std::array<int, 3> slotRow = {-1, -1, -1};
  const auto slotOf = [&](int row) {
    const std::size_t slot = static_cast<std::size_t>(row % 3);
    if (slotRow[slot] != row) {
      bri[slot].Load(visual.map_brightness.Row(row));
      hue[slot].Load(visual.map_color.Row(row));
      sat[slot].Load(visual.map_saturation.Row(row));
      slotRow[slot] = row;
    }
    return slot;
  };
  const TLanes hueSaturation = Splat(HueSaturationLevel);
  for (int y = 0; y < rheight; ++y) {
    cursor = {0, y};
    const std::size_t above = slotOf(std::max(y - 1, 0));
    const std::size_t here = slotOf(y);
    const std::size_t below = slotOf(std::min(y + 1, rheight - 1));
    const TRowTriple b = {bri[above].Cells(), bri[here].Cells(), bri[below].Cells()};
    const TRowTriple h = {hue[above].Cells(), hue[here].Cells(), hue[below].Cells()};
    const TRowTriple s = {sat[above].Cells(), sat[here].Cells(), sat[below].Cells()};
    std::uint32_t* entropy = visual.map_entropy.Row(y);
    std::uint32_t* entropyExt = visual.map_entropy_ext.Row(y);
    for (int x0 = 0; x0 < rwidth; x0 += kLanes) {
      const int i = x0 + 1;
      const TNeighbourDifferences briDiff(b, i);
      const TLanes eb = briDiff.StepSum(BriEntropyStep);
      const TLanes ef = briDiff.StepSum(FineBriEntropyStep);
      const TLanes eh = TNeighbourDifferences(h, i).StepSum(HueEntropyStep);
      const TLanes es = TNeighbourDifferences(s, i).StepSum(SatEntropyStep);
      // A grey cell's hue is meaningless (212 by convention), so only a clearly coloured
      // cell lets hue contrast count.
      const TLanes hueTerm = eh & (LoadLanes(s.here + i) >= hueSaturation);
      const TLanes e = Max(Max(eb, es), hueTerm);
      const int count = std::min(kLanes, rwidth - x0);
      for (int k = 0; k < count; ++k) {
        entropy[x0 + k] = static_cast<std::uint32_t>(e[k]);
        entropyExt[x0 + k] = static_cast<std::uint32_t>(ef[k]);
      }
    }
    cursor.x = rwidth - 1;
  }
}

void DenoiseEntropyMap(TVisual& visual, TStageCursor& cursor) {
  const int rwidth = visual.rwidth;
  const int rheight = visual.rheight;
  const TMapArray& entropy = visual.map_entropy;
  for (int y = 0; y < rheight; ++y) {
    cursor = {0, y};
    std::uint32_t* denoised = visual.map_entropy_denoise.Row(y);
    if (y == 0 || y == rheight - 1) {
      std::fill(denoised, denoised + rwidth, 0u);
      cursor.x = rwidth - 1;
      continue;
    }
    const std::uint32_t* above = entropy.Row(y - 1);
    const std::uint32_t* here = entropy.Row(y);
    const std::uint32_t* below = entropy.Row(y + 1);
    const auto busy = [](std::uint32_t value) { return value >= static_cast<std::uint32_t>(EntropyBusyLevel) ? 1 : 0; };
    for (int x = 0; x < rwidth; ++x) {
      if (x == 0 || x == rwidth - 1) {
        denoised[x] = 0;
        continue;
      }
      const int busyNeighbours = busy(above[x - 1]) + busy(above[x]) + busy(above[x + 1]) + busy(here[x - 1]) +
                                 busy(here[x + 1]) + busy(below[x - 1]) + busy(below[x]) + busy(below[x + 1]);
      // Dust and single noisy cells have few busy neighbours; the inside and rim of a
      // photo have many.
      denoised[x] = busyNeighbours > 3 ? here[x] : 0u;
    }
    cursor.x = rwidth - 1;
  }
}

} // namespace fq
