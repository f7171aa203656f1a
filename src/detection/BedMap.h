// The colour of the scanner's bed (or lid) everywhere on a scan, also under the photos,
// so that an edge search can tell "still bed" from "inside something" at any place.
#pragma once

#include "detection/Frame.h"
#include "imaging/Raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace fq {

// Mean colour (blue, green, red) of a cell or a sample, 0..255.
using TColour = std::array<float, 3>;

// How the cells that are not bed get their colour.
enum class TBedFill {
  // Wave by wave, the mean of the known 4-neighbours: smooth, for edge searches.
  neighbourWaves,
  // From the nearest known cell in each of the four axis directions, weighted by one over
  // the squared distance: follows a lid shadow or a tinted strip across a wide print.
  nearestInLine,
};

// The scan cut into square cells, each with the sums of its samples' colours, so that a
// cell's mean and spread (and those of a cell twice the size) come without another pass
// over the pixels. Samples lie step pixels apart along a row and rowStep pixels apart down
// the scan, starting at each cell's top-left pixel; the last row and column of cells may
// be cut short by the scan.
class TCellStats {
public:
  TCellStats() = default;
  // Rows of cells are shared out among at most `threads` threads of the work pool, the
  // caller included; each cell is summed by one of them, so the sums do not depend on
  // the number of threads.
  TCellStats(const TRaster& raster, int cellSize, int step, int rowStep, int threads = 1);

  // Cells twice the size, each the union of up to 2 x 2 of these.
  [[nodiscard]] TCellStats Coarsened() const;

  [[nodiscard]] int CellSize() const { return FCell; }
  [[nodiscard]] int Columns() const { return FColumns; }
  [[nodiscard]] int Rows() const { return FRows; }
  [[nodiscard]] int RasterWidth() const { return FWidth; }
  [[nodiscard]] int RasterHeight() const { return FHeight; }
  // The cell's mean colour and the largest standard deviation of its three channels.
  [[nodiscard]] TColour Mean(int column, int row) const;
  [[nodiscard]] double Spread(int column, int row) const;
  // The colour of all samples together.
  [[nodiscard]] TColour OverallMean() const;

private:
  struct TSums {
    std::array<std::uint64_t, 3> sum{};
    std::array<std::uint64_t, 3> square{};
    std::uint64_t count = 0;
  };
  [[nodiscard]] const TSums& At(int column, int row) const {
    return FSums[static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns) + static_cast<std::size_t>(column)];
  }

  int FCell = 1;
  int FColumns = 0;
  int FRows = 0;
  int FWidth = 0;
  int FHeight = 0;
  std::vector<TSums> FSums;
};

// Whether every channel of the two colours lies within levels of the other's.
[[nodiscard]] inline bool WithinLevels(const TColour& a, const TColour& b, float levels) {
  return std::fabs(a[0] - b[0]) <= levels && std::fabs(a[1] - b[1]) <= levels && std::fabs(a[2] - b[2]) <= levels;
}

// Whether a colour is that of light paper (a white border): every channel at least 120
// and the channels within 70 of each other.
[[nodiscard]] inline bool PaperColour(const TColour& colour) {
  const auto [lowest, highest] = std::minmax({colour[0], colour[1], colour[2]});
  return lowest >= 120 && highest - lowest <= 70;
}

// Whether a plain colour is the bed's typical colour darkened evenly (every channel by
// the same share, to no less than half): the lid's shadow along the scan's edge.
[[nodiscard]] bool IsShadeOf(const TColour& colour, const TColour& typical);

// Places where content was seen that no split covers: a plain part there (a dark sky) is
// taken for bed only when it has the bed's typical colour, within 14 levels in every
// channel, or is a shade of it.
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
};

// Whether the point lies inside the split grown by margin pixels on each side.
[[nodiscard]] bool InsideGrownSplit(const TFrame& split, double x, double y, double margin);

} // namespace fq
