// The colour of the scanner's bed (or lid) everywhere on a scan, also under the photos,
// so that an edge search can tell "still bed" from "inside something" at any place.
#pragma once

#include "detection/Frame.h"
#include "detection/refine/BedColour.h"
#include "detection/refine/CellStats.h"
#include "imaging/Raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace fq {

// How the cells that are not bed get their colour.
enum class TBedFill {
  // Wave by wave, the mean of the known 4-neighbours: smooth, for edge searches.
  neighbourWaves,
  // From the nearest known cell in each of the four axis directions, weighted by one over
  // the squared distance: follows a lid shadow or a tinted strip across a wide print.
  nearestInLine,
};

// Places where content was seen that no split covers: a plain part there (a dark sky, the
// plain light backdrop of a passport photo) is taken for bed only when it has the bed's
// typical colour, within kBedLevels in every channel. A shade of the lid's colour is not
// enough there: a light grey backdrop is a shade of a white lid.
struct TDoubtfulBed {
  TSplitList areas;
  TColour typical{};
};

// A coarse grid over the scan holding the bed's colour per cell.
class TBedMap {
public:
  TBedMap() = default;

  // Cells of cellSize raster pixels (the last row and column may be smaller). A cell is
  // bed when the largest standard deviation of its three channels is below 8 and its
  // centre lies outside every split grown by margin pixels on each side; its colour is
  // its mean. Every other cell takes, wave by wave, the mean of its known 4-neighbours
  // from the waves before, so the bed's colour under a photo is that of the bed around
  // it (or, with TBedFill::nearestInLine, the weighted colour of the nearest known cell
  // left, right, above and below). When no cell is bed, every cell holds the scan's mean
  // colour.
  TBedMap(const TRaster& raster, const TSplitList& splits, int cellSize, double margin,
          TBedFill fill = TBedFill::neighbourWaves);
  // The same from cells already summed.
  TBedMap(const TCellStats& cells, const TSplitList& splits, double margin, TBedFill fill = TBedFill::neighbourWaves,
          const TDoubtfulBed* doubtful = nullptr);

  // The colour at a point in raster pixels (the nearest cell; points outside the scan
  // take the nearest cell on its edge).
  [[nodiscard]] TColour At(double x, double y) const;

  // The bed's typical colour: the median of the cells measured as bed (the scan's mean
  // colour when none is).
  [[nodiscard]] const TColour& Typical() const { return FTypical; }

  [[nodiscard]] int CellSize() const { return FCell; }
  [[nodiscard]] int Columns() const { return FColumns; }
  [[nodiscard]] int Rows() const { return FRows; }
  [[nodiscard]] const TColour& Cell(int column, int row) const {
    return FColours[static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns) + static_cast<std::size_t>(column)];
  }
  // Whether the cell was measured as bed rather than filled in.
  [[nodiscard]] bool Known(int column, int row) const {
    return FKnown[static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns) + static_cast<std::size_t>(column)] != 0;
  }

private:
  void FillFromNearestInLine();

  int FCell = 1;
  int FColumns = 0;
  int FRows = 0;
  std::vector<TColour> FColours;
  std::vector<std::uint8_t> FKnown;
  TColour FTypical{};
};

// Whether the point lies inside the split grown by margin pixels on each side.
[[nodiscard]] bool InsideGrownSplit(const TFrame& split, double x, double y, double margin);

} // namespace fq
