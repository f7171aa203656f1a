/*
 * Builds a per-cell estimate of the bed's colour from cell statistics. A cell is known bed when
 * its centre lies outside every split grown by margin, its spread is below 8 and, inside a
 * doubtful area, its mean lies within kBedLevels of that area's typical colour. The median of the
 * known cells becomes the typical colour. The other cells are filled either wave by wave from
 * known four-neighbours or from the nearest known cell in each axis direction, and At reads the
 * cell under a point.
 */
#include "detection/refine/BedMap.h"

#include "detection/refine/Limits.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fq {

bool InsideGrownSplit(const TFrame& split, double x, double y, double margin) {
  const double r = static_cast<double>(split.rotangle) * std::numbers::pi / 180.0;
  const double dx = x - static_cast<double>(split.centerpt.X);
  const double dy = y - static_cast<double>(split.centerpt.Y);
  // Into the split's own axes: turn back by its angle.
  const double along = std::cos(r) * dx + std::sin(r) * dy;
  const double across = -std::sin(r) * dx + std::cos(r) * dy;
  // Margin is added to each half-size, so the box grows by margin on every side: width 100 and
  // margin 10 accept along offsets up to 60.
  return std::fabs(along) <= static_cast<double>(split.width) / 2 + margin &&
         std::fabs(across) <= static_cast<double>(split.height) / 2 + margin;
}

// About 8 x 8 samples per cell: a cell's mean and spread need no more, and the map is made
// for every scan.
TBedMap::TBedMap(const TRaster& raster, const TSplitList& splits, int cellSize, double margin, TBedFill fill)
    : TBedMap(TCellStats(raster, std::max(cellSize, 1), std::max(2, std::max(cellSize, 1) / 8),
                         std::max(2, std::max(cellSize, 1) / 8)),
              splits, margin, fill) {}

TBedMap::TBedMap(const TCellStats& cells, const TSplitList& splits, double margin, TBedFill fill,
                 const TDoubtfulBed* doubtful)
    : FCell(cells.CellSize()), FColumns(cells.Columns()), FRows(cells.Rows()) {
  const std::size_t count = static_cast<std::size_t>(FColumns) * static_cast<std::size_t>(FRows);
  FColours.assign(count, TColour{0, 0, 0});
  FKnown.assign(count, 0);
  // An empty grid leaves both vectors empty, which At answers with black.
  if (count == 0)
    return;
  // Each split's axes once, not once per cell.
  struct TGrown {
    double cx, cy, cosine, sine, halfWidth, halfHeight;
  };
  // Rotated boxes of the given rectangles with each half-size already grown by margin, so the
  // per-cell test is only two projections.
  const auto grow = [&](const TSplitList& rectangles) {
    std::vector<TGrown> grown;
    for (const TFrame& split : rectangles) {
      const double r = static_cast<double>(split.rotangle) * std::numbers::pi / 180.0;
      grown.push_back({static_cast<double>(split.centerpt.X), static_cast<double>(split.centerpt.Y), std::cos(r),
                       std::sin(r), static_cast<double>(split.width) / 2 + margin,
                       static_cast<double>(split.height) / 2 + margin});
    }
    return grown;
  };
  const std::vector<TGrown> grown = grow(splits);
  const std::vector<TGrown> doubtfulAreas = doubtful != nullptr ? grow(doubtful->areas) : std::vector<TGrown>{};
  const auto inside = [](const std::vector<TGrown>& areas, double x, double y) {
    return std::any_of(areas.begin(), areas.end(), [&](const TGrown& g) {
      const double dx = x - g.cx;
      const double dy = y - g.cy;
      return std::fabs(g.cosine * dx + g.sine * dy) <= g.halfWidth &&
             std::fabs(-g.sine * dx + g.cosine * dy) <= g.halfHeight;
    });
  };
  for (int row = 0; row < FRows; ++row)
    for (int column = 0; column < FColumns; ++column) {
      const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns) + static_cast<std::size_t>(column);
      FColours[at] = cells.Mean(column, row);
      // The cell's centre, with the last cell clipped to the raster: cell size 16 and raster width
      // 40 put column 2's centre at (32 + 40) / 2 = 36, not 40.
      const double cx = (column * FCell + std::min((column + 1) * FCell, cells.RasterWidth())) / 2.0;
      const double cy = (row * FCell + std::min((row + 1) * FCell, cells.RasterHeight())) / 2.0;
      // A spread of 8 or more marks the cell as not plain, so it stays unknown wherever it lies.
      if (inside(grown, cx, cy) || cells.Spread(column, row) >= 8)
        continue;
      // Inside a doubtful area a plain cell still counts as bed only when its mean lies within
      // kBedLevels of the area's typical colour.
      if (inside(doubtfulAreas, cx, cy) && !WithinLevels(FColours[at], doubtful->typical, kBedLevels))
        continue;
      FKnown[at] = 1;
    }

  // A working copy in which 1 marks original bed and 2 a filled cell, while FKnown keeps only the
  // original bed cells.
  std::vector<std::uint8_t> known = FKnown;
  // With no bed cell at all, every cell and the typical colour take the scan's overall mean, and
  // no fill runs.
  if (std::find(known.begin(), known.end(), 1) == known.end()) {
    std::fill(FColours.begin(), FColours.end(), cells.OverallMean());
    FTypical = cells.OverallMean();
    return;
  }
  std::vector<TColour> bedColours;
  for (std::size_t at = 0; at < FColours.size(); ++at)
    if (FKnown[at])
      bedColours.push_back(FColours[at]);
  // Taken before any fill, so the typical colour rests on measured bed cells only.
  FTypical = MedianColour(bedColours);
  if (fill == TBedFill::nearestInLine) {
    FillFromNearestInLine();
    return;
  }
  // Waves: a cell filled in this wave does not feed another cell of the same wave, so the
  // result does not depend on the order of the cells.
  std::vector<std::size_t> wave;
  for (;;) {
    wave.clear();
    for (int row = 0; row < FRows; ++row)
      for (int column = 0; column < FColumns; ++column) {
        const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns) + static_cast<std::size_t>(column);
        // Any unknown cell with a known or already filled four-neighbour joins the wave.
        if (known[at] == 0 &&
            ((column > 0 && known[at - 1]) || (column + 1 < FColumns && known[at + 1]) ||
             (row > 0 && known[at - static_cast<std::size_t>(FColumns)]) ||
             (row + 1 < FRows && known[at + static_cast<std::size_t>(FColumns)])))
          wave.push_back(at);
      }
    // The four-neighbour grid is connected and holds at least one known cell, so the loop ends
    // with every cell filled.
    if (wave.empty())
      break;
    for (const std::size_t at : wave) {
      const int column = static_cast<int>(at % static_cast<std::size_t>(FColumns));
      const int row = static_cast<int>(at / static_cast<std::size_t>(FColumns));
      TColour sum{0, 0, 0};
      float n = 0;
      const auto add = [&](std::size_t other) {
        if (known[other] == 0)
          return;
        for (std::size_t c = 0; c < 3; ++c)
          sum[c] += FColours[other][c];
        n += 1;
      };
      if (column > 0)
        add(at - 1);
      if (column + 1 < FColumns)
        add(at + 1);
      if (row > 0)
        add(at - static_cast<std::size_t>(FColumns));
      if (row + 1 < FRows)
        add(at + static_cast<std::size_t>(FColumns));
      // n is at least 1, since the cell joined the wave through a known neighbour; known left
      // (100) and upper (120) neighbours give 110 in that channel.
      for (std::size_t c = 0; c < 3; ++c)
        FColours[at][c] = sum[c] / n;
    }
    for (const std::size_t at : wave)
      known[at] = 2;
  }
}

// Fills each unknown cell from up to four known cells, the nearest along its row and column in
// each direction, weighted by one over distance squared.
void TBedMap::FillFromNearestInLine() {
  const auto index = [&](int column, int row) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns) + static_cast<std::size_t>(column);
  };
  // The nearest known cell in each direction, found by one sweep per direction: -1 when
  // there is none.
  const std::size_t count = FColours.size();
  std::vector<int> left(count, -1), right(count, -1), up(count, -1), down(count, -1);
  for (int row = 0; row < FRows; ++row) {
    int last = -1;
    for (int column = 0; column < FColumns; ++column) {
      // Written before last is updated, so each entry names a known cell strictly to that side,
      // never the cell itself.
      left[index(column, row)] = last;
      if (FKnown[index(column, row)])
        last = column;
    }
    last = -1;
    for (int column = FColumns - 1; column >= 0; --column) {
      right[index(column, row)] = last;
      if (FKnown[index(column, row)])
        last = column;
    }
  }
  for (int column = 0; column < FColumns; ++column) {
    int last = -1;
    for (int row = 0; row < FRows; ++row) {
      up[index(column, row)] = last;
      if (FKnown[index(column, row)])
        last = row;
    }
    last = -1;
    for (int row = FRows - 1; row >= 0; --row) {
      down[index(column, row)] = last;
      if (FKnown[index(column, row)])
        last = row;
    }
  }
  std::vector<TColour> filled = FColours;
  std::vector<std::size_t> unreached;
  for (int row = 0; row < FRows; ++row)
    for (int column = 0; column < FColumns; ++column) {
      const std::size_t at = index(column, row);
      if (FKnown[at])
        continue;
      double sum[3] = {0, 0, 0};
      double weight = 0;
      const auto add = [&](std::size_t other, int distance) {
        // Distance is at least 1 because the known cell is another cell; known cells 2 to the left
        // and 1 to the right weigh 0.25 and 1, giving (0.25 L + R) / 1.25.
        const double w = 1.0 / (static_cast<double>(distance) * distance);
        for (std::size_t c = 0; c < 3; ++c)
          sum[c] += w * FColours[other][c];
        weight += w;
      };
      if (left[at] >= 0)
        add(index(left[at], row), column - left[at]);
      if (right[at] >= 0)
        add(index(right[at], row), right[at] - column);
      if (up[at] >= 0)
        add(index(column, up[at]), row - up[at]);
      if (down[at] >= 0)
        add(index(column, down[at]), down[at] - row);
      if (weight == 0) {
        unreached.push_back(at);
        continue;
      }
      for (std::size_t c = 0; c < 3; ++c)
        filled[at][c] = static_cast<float>(sum[c] / weight);
    }
  // A cell with no known cell in its row or column takes the bed's typical colour.
  for (const std::size_t at : unreached)
    filled[at] = FTypical;
  FColours = std::move(filled);
}

TColour TBedMap::At(double x, double y) const {
  if (FColours.empty())
    return TColour{0, 0, 0};
  // Points outside the map clamp to its edge cells: with 16 px cells, x = 40 falls in column 2 and
  // x = -5 in column 0.
  const int column = std::clamp(static_cast<int>(std::floor(x / FCell)), 0, FColumns - 1);
  const int row = std::clamp(static_cast<int>(std::floor(y / FCell)), 0, FRows - 1);
  return Cell(column, row);
}

} // namespace fq
