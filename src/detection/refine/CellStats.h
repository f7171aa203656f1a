// The scan summed in square cells, once, for every map refinement makes of it.
#pragma once

#include "detection/refine/BedColour.h"
#include "imaging/Raster.h"

#include <array>
#include <cstdint>
#include <vector>

namespace fq {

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

} // namespace fq
