#include "detection/TakenMap.h"

#include "detection/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace fq {

namespace {

// The sample grid of a split on the analysis grid: sample (i, j) lies i cells along the
// split's height and j cells along its width from its first corner.
class TSampleGrid {
public:
  TSampleGrid(const TFrame& split, const TVisual& visual, const TMapArray& map)
      : FRatio(visual.ratio), FMaxX(map.Width() - 1), FMaxY(map.Height() - 1) {
    // The steps are the split's axis directions, kept in double as they always were.
    FU = static_cast<double>((split.rotpts[1].X - split.rotpts[0].X) / split.width);
    FV = static_cast<double>((split.rotpts[2].X - split.rotpts[0].X) / split.height);
    FW = static_cast<double>((split.rotpts[3].Y - split.rotpts[2].Y) / split.width);
    FZ = static_cast<double>((split.rotpts[2].Y - split.rotpts[0].Y) / split.height);
    FOriginX = split.rotpts[0].X * FRatio;
    FOriginY = split.rotpts[0].Y * FRatio;
    FRows = TruncToInt(split.height * FRatio);
    FColumns = TruncToInt(split.width * FRatio);
    // The column terms j x z and j x v are the same in every row: computed once, the sum
    // per sample is the same expression, evaluated in the same order.
    if (FColumns >= 0) {
      FColumnX.resize(static_cast<std::size_t>(FColumns) + 1);
      FColumnY.resize(static_cast<std::size_t>(FColumns) + 1);
      for (int j = 0; j <= FColumns; ++j) {
        FColumnX[static_cast<std::size_t>(j)] = static_cast<long double>(j) * FZ;
        FColumnY[static_cast<std::size_t>(j)] = static_cast<long double>(j) * FV;
      }
    }
  }

  [[nodiscard]] bool Empty() const { return FMaxX < 0 || FMaxY < 0; }

  // Whether some sample may land on a cell with value 1: false only when no such cell
  // lies in the box of the grid's four corner samples widened by a cell (the sample
  // positions are affine in i and j, so they all lie in that box). Most candidates lie
  // on untaken cells, and this spares them the sampling.
  [[nodiscard]] bool MayHit(const TMapArray& map) const {
    long double lowX = 0, highX = 0, lowY = 0, highY = 0;
    bool first = true;
    for (const int i : {0, FRows})
      for (const int j : {0, FColumns}) {
        const long double x = static_cast<long double>(j) * FZ - RowX(i) + FOriginX;
        const long double y = RowY(i) - static_cast<long double>(j) * FV + FOriginY;
        if (!std::isfinite(x) || !std::isfinite(y))
          return true;
        lowX = first ? x : std::min(lowX, x);
        highX = first ? x : std::max(highX, x);
        lowY = first ? y : std::min(lowY, y);
        highY = first ? y : std::max(highY, y);
        first = false;
      }
    const int left = std::clamp(TruncToInt(lowX) - 1, 0, FMaxX);
    const int right = std::clamp(TruncToInt(highX) + 1, 0, FMaxX);
    const int top = std::clamp(TruncToInt(lowY) - 1, 0, FMaxY);
    const int bottom = std::clamp(TruncToInt(highY) + 1, 0, FMaxY);
    for (int y = top; y <= bottom; ++y) {
      const std::uint32_t* row = map.Row(y);
      for (int x = left; x <= right; ++x)
        if (row[x] == 1)
          return true;
    }
    return false;
  }
  [[nodiscard]] int LastRow() const { return FRows; }
  [[nodiscard]] int LastColumn() const { return FColumns; }

  // Sample (i, j): X = Trunc(j z - i w + rotpts[0].X ratio), Y = Trunc(i u - j v +
  // rotpts[0].Y ratio), clamped into the map. rowX and rowY are i w and i u.
  [[nodiscard]] long double RowX(int i) const { return static_cast<long double>(i) * FW; }
  [[nodiscard]] long double RowY(int i) const { return static_cast<long double>(i) * FU; }
  [[nodiscard]] int X(long double rowX, int j) const {
    return std::clamp(TruncToInt(FColumnX[static_cast<std::size_t>(j)] - rowX + FOriginX), 0, FMaxX);
  }
  [[nodiscard]] int Y(long double rowY, int j) const {
    return std::clamp(TruncToInt(rowY - FColumnY[static_cast<std::size_t>(j)] + FOriginY), 0, FMaxY);
  }

private:
  double FRatio;
  int FMaxX;
  int FMaxY;
  double FU = 0, FV = 0, FW = 0, FZ = 0;
  long double FOriginX = 0, FOriginY = 0;
  int FRows = -1;
  int FColumns = -1;
  std::vector<long double> FColumnX;
  std::vector<long double> FColumnY;
};

} // namespace

int TakenScore(const TFrame& split, int limit, const TVisual& visual, const TMapArray& takenMap) {
  const TSampleGrid grid(split, visual, takenMap);
  if (grid.Empty())
    return 0;
  // No hits give 0 either way, unless a limit of 0 ends the first row at once.
  if (limit != 0 && !grid.MayHit(takenMap))
    return 0;
  long long hits = 0;
  long long rows = 0;
  for (int i = 0; i <= grid.LastRow(); ++i) {
    const long double rowX = grid.RowX(i);
    const long double rowY = grid.RowY(i);
    for (int j = 0; j <= grid.LastColumn(); ++j)
      if (takenMap.Row(grid.Y(rowY, j))[grid.X(rowX, j)] == 1)
        ++hits;
    if (limit >= 0 && hits >= limit)
      return 100;
    ++rows;
  }
  if (rows == 0)
    return 0;
  return RoundToInt(static_cast<long double>(hits) / static_cast<long double>(rows) * 100);
}

void MarkTaken(const TFrame& split, const TVisual& visual, TMapArray& takenMap) {
  const TSampleGrid grid(split, visual, takenMap);
  if (grid.Empty())
    return;
  for (int i = 0; i <= grid.LastRow(); ++i) {
    const long double rowX = grid.RowX(i);
    const long double rowY = grid.RowY(i);
    for (int j = 0; j <= grid.LastColumn(); ++j)
      takenMap.Row(grid.Y(rowY, j))[grid.X(rowX, j)] = 1;
  }
}

} // namespace fq
