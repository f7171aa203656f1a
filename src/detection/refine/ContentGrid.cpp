/*
 * Classifies every cell of a summed grid once into flag bits by comparing the cell's mean with a
 * bed map and with the bed's typical colour. The map is built on cells twice the size, with the
 * splits kept out, and filled nearest-in-line. CellsIn then hands out the whole cells whose
 * centres lie inside a turned, shrunk rectangle. EnclosingRect tries angles around a given one and
 * keeps the smallest box.
 */
#include "detection/refine/ContentGrid.h"

#include "detection/refine/BedMap.h"
#include "detection/refine/Limits.h"
#include "imaging/WorkPool.h"

#include <algorithm>
#include <cmath>

namespace fq {

TContentGrid::TContentGrid(const TCellStats& cells, const std::vector<TSnappedSplit>& splits, double k, int threads,
                           std::optional<TColour> typical, bool shadesOfBed)
    : FCell(cells.CellSize()), FWidth(cells.RasterWidth()), FHeight(cells.RasterHeight()) {
  FColumns = cells.Columns();
  FRows = cells.Rows();
  TSplitList frames;
  for (const TSnappedSplit& split : splits) {
    TFrame frame;
    StoreEdgeRect(split.rect, frame);
    frames.push_back(frame);
  }
  const TCellStats bedCells = cells.Coarsened();
  // A coarse cell reaches half its size from its centre. Growing the margin by a whole coarse cell
  // keeps any cell measured as bed clear of the split.
  const TBedMap bed(bedCells, frames, kBedMapMargin.Px(k) + bedCells.CellSize(), TBedFill::nearestInLine);
  // A typical colour passed in wins over the one measured on this map.
  FTypical = typical.value_or(bed.Typical());
  FContent.assign(static_cast<std::size_t>(FColumns) * static_cast<std::size_t>(FRows), 0);
  // With 8-pixel cells, column 2 spans pixels 16 to 23. Its centre is 16 + 3.5 in pixel-centre
  // coordinates, and the extra 0.5 gives 20, the middle of the span 16 to 24.
  const double offset = (FCell - 1) / 2.0;
  const auto classify = [&](std::size_t rowIndex) {
    const int row = static_cast<int>(rowIndex);
    for (int column = 0; column < FColumns; ++column) {
      const TColour mean = cells.Mean(column, row);
      const TColour there = bed.At(column * FCell + offset + 0.5, row * FCell + offset + 0.5);
      const bool nearMap = WithinLevels(mean, there, kBedLevels);
      const bool nearTypical = WithinLevels(mean, FTypical, kBedLevels);
      // A lid shadow beside a split can pull the map off the bed's colour; the typical
      // colour catches that.
      const bool plain = cells.Spread(column, row) <= kPlainSpread;
      // A shade counts only for plain cells that are not already near the typical colour.
      const bool shade = plain && !nearTypical && IsShadeOf(mean, FTypical);
      const bool bedLike = (nearMap || nearTypical || (shadesOfBed && shade)) && plain;
      // Where no split lies, the map there may be a print's own plain colour: only the
      // typical colour tells bed from print.
      FContent[static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns) +
               static_cast<std::size_t>(column)] =
          static_cast<std::uint8_t>((bedLike ? 0 : 1) | (nearTypical && plain ? 0 : 2) | (shade ? 4 : 0));
    }
  };
  TWorkPool::Shared().ForEach(static_cast<std::size_t>(FRows), classify, {.maxThreads = threads});
}

std::vector<TCell> TContentGrid::CellsIn(const TEdgeRect& rect, double shrink) const {
  std::vector<TCell> cells;
  const double halfW = rect.width / 2 - shrink;
  const double halfH = rect.height / 2 - shrink;
  // A shrink of more than half a side leaves no rectangle, so no cells are returned.
  if (halfW < 0 || halfH < 0)
    return cells;
  const double r = rect.angle * kDegree;
  const double ux = std::cos(r), uy = std::sin(r);
  // These are the half-extents of the turned rectangle's axis-aligned box. They bound the columns
  // and rows that are tested.
  const double reachX = std::fabs(ux) * halfW + std::fabs(uy) * halfH;
  const double reachY = std::fabs(uy) * halfW + std::fabs(ux) * halfH;
  // A cell's centre in pixel-centre coordinates is x0 + (cell - 1) / 2.
  const double offset = (FCell - 1) / 2.0;
  // Subtracting the offset before dividing turns a pixel-centre coordinate into a cell index.
  // Floor and ceil widen the range so that edge cells get tested.
  const int c0 = std::max(0, static_cast<int>(std::floor((rect.cx - reachX - offset) / FCell)));
  const int c1 = std::min(FColumns - 1, static_cast<int>(std::ceil((rect.cx + reachX - offset) / FCell)));
  const int r0 = std::max(0, static_cast<int>(std::floor((rect.cy - reachY - offset) / FCell)));
  const int r1 = std::min(FRows - 1, static_cast<int>(std::ceil((rect.cy + reachY - offset) / FCell)));
  for (int row = r0; row <= r1; ++row)
    for (int column = c0; column <= c1; ++column) {
      // Only whole cells: the last row and column may be cut short by the scan's edge.
      if ((column + 1) * FCell > FWidth || (row + 1) * FCell > FHeight)
        continue;
      const double x = column * FCell + offset;
      const double y = row * FCell + offset;
      const double dx = x - rect.cx;
      const double dy = y - rect.cy;
      // Projects the centre onto the rectangle's own axes. It is inside only when both projections
      // are within the half-extents.
      if (std::fabs(ux * dx + uy * dy) > halfW || std::fabs(-uy * dx + ux * dy) > halfH)
        continue;
      cells.push_back({x, y,
                       (FContent[static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns) +
                                 static_cast<std::size_t>(column)] & 1) != 0});
    }
  return cells;
}

TEdgeRect EnclosingRect(const std::vector<TCell>& cells, double angle, int cell) {
  TEdgeRect best;
  double bestArea = -1;
  // Steps of 0.25 degrees from -24 to 24 give 49 angles, spanning ±6 degrees.
  for (int i = -24; i <= 24; ++i) {
    const TEdgeRect box = BoxAtAngle(cells, angle + i * 0.25, cell);
    const double area = box.width * box.height;
    // On equal area the earlier, more negative angle is kept.
    if (bestArea < 0 || area < bestArea) {
      bestArea = area;
      best = box;
    }
  }
  return best;
}

} // namespace fq
