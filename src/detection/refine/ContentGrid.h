// The scan in small cells, each told bed-like or content once per scan: what the rules
// of refinement read to see whether a split holds a print, two prints or none.
#pragma once

#include "detection/refine/CellStats.h"
#include "detection/refine/Rectangle.h"
#include "detection/refine/SnappedSplit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace fq {

// One cell of the content grid as a split sees it: its centre (pixel-centre coordinates)
// and whether it holds content.
struct TCell {
  double x = 0;
  double y = 0;
  bool content = false;
};

// The scan in small cells, each either bed-like or content, judged once for the whole
// scan against a bed map made without the splits.
class TContentGrid {
public:
  // typical: the bed's typical colour when known already; else it is measured on the
  // bed map. With shadesOfBed, a plain cell whose colour is the typical colour darkened
  // (every channel by the same share, to no less than half) is bed-like too: the lid's
  // shadow along the scan's edge, where the map does not follow it.
  TContentGrid(const TCellStats& cells, const std::vector<TSnappedSplit>& splits, double k, int threads,
               std::optional<TColour> typical = std::nullopt, bool shadesOfBed = false);

  [[nodiscard]] int CellSize() const { return FCell; }
  // The bed's typical colour.
  [[nodiscard]] const TColour& Typical() const { return FTypical; }
  [[nodiscard]] int RasterWidth() const { return FWidth; }
  [[nodiscard]] int RasterHeight() const { return FHeight; }

  [[nodiscard]] int Columns() const { return FColumns; }
  [[nodiscard]] int Rows() const { return FRows; }
  // Whether the cell differs from the bed's typical colour or is not plain.
  [[nodiscard]] bool OffTypical(int column, int row) const {
    return (FContent[static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns) +
                     static_cast<std::size_t>(column)] & 2) != 0;
  }
  // A cell's centre, pixel-centre coordinates.
  [[nodiscard]] double CentreX(int column) const { return column * FCell + (FCell - 1) / 2.0; }
  [[nodiscard]] double CentreY(int row) const { return row * FCell + (FCell - 1) / 2.0; }

  // Whether the cell holding the point (pixel-centre coordinates) is content; points off
  // the scan take the nearest cell.
  [[nodiscard]] bool ContentAt(double x, double y) const { return (FlagsAt(x, y) & 1) != 0; }
  // Whether the cell holding the point is neither the bed's typical colour nor an even
  // shade of it, whatever the map says: where no split lies, the map may have taken a
  // print's own colour for bed.
  [[nodiscard]] bool UnlikeBedAt(double x, double y) const { return (FlagsAt(x, y) & 6) == 2; }

  // The cells whose centre lies inside the rectangle shrunk by shrink pixels.
  [[nodiscard]] std::vector<TCell> CellsIn(const TEdgeRect& rect, double shrink) const;

private:
  // Per cell: 1 content, 2 off the bed's typical colour, 4 a plain even shade of it.
  [[nodiscard]] std::uint8_t FlagsAt(double x, double y) const {
    const int column = std::clamp(static_cast<int>(std::floor((x + 0.5) / FCell)), 0, FColumns - 1);
    const int row = std::clamp(static_cast<int>(std::floor((y + 0.5) / FCell)), 0, FRows - 1);
    return FContent[static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns) +
                    static_cast<std::size_t>(column)];
  }

  int FCell;
  int FWidth;
  int FHeight;
  int FColumns = 0;
  int FRows = 0;
  TColour FTypical{};
  std::vector<std::uint8_t> FContent;
};

// Whether a bin of cells across a split, content of its total cells, is empty of
// content: at most 2 cells or 4 % of them (dust, a speck of the picture's edge).
[[nodiscard]] inline bool EmptyBin(int content, int total) { return content <= std::max(2.0, 0.04 * total); }

// The smallest-area rectangle around the cells over angles within 6 degrees of angle,
// each cell counted whole (the box of centres grown by half a cell per side).
[[nodiscard]] TEdgeRect EnclosingRect(const std::vector<TCell>& cells, double angle, int cell);

} // namespace fq
