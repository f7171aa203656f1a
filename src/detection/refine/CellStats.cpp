/*
 * Sums each cell's sampled channel values, squared values and sample count in one pass over the
 * raster, and later answers every question about a cell (mean, spread, a twice-coarser grid, the
 * whole scan's mean) from those sums alone, never touching the pixels again. The constructor fills
 * the sums row by row in parallel. Coarsened adds blocks of 2 x 2 cells. Mean, Spread and
 * OverallMean only read the sums.
 */
#include "detection/refine/CellStats.h"

#include "imaging/WorkPool.h"

#include <algorithm>
#include <cmath>

namespace fq {

// Counts round up, so a 1000-pixel-wide scan in 16-pixel cells has 63 columns, and the last column
// is 8 pixels wide.
TCellStats::TCellStats(const TRaster& raster, int cellSize, int step, int rowStep, int threads)
    : FCell(std::max(cellSize, 1)), FColumns((raster.Width() + FCell - 1) / FCell),
      FRows((raster.Height() + FCell - 1) / FCell), FWidth(raster.Width()), FHeight(raster.Height()),
      FSums(static_cast<std::size_t>(FColumns) * static_cast<std::size_t>(FRows)) {
  // Clamped to at least 1 so the sample loops always advance.
  step = std::max(step, 1);
  rowStep = std::max(rowStep, 1);
  // Each row of cells is summed by one thread, so the sums do not depend on which.
  const auto sumRow = [&](std::size_t rowIndex) {
    const int row = static_cast<int>(rowIndex);
    // Each task writes only its own row of cells, so no two threads touch the same sums.
    TSums* cells = FSums.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns);
    const int y1 = std::min((row + 1) * FCell, FHeight);
    for (int y = row * FCell; y < y1; y += rowStep) {
      const std::uint8_t* line = raster.Row(y);
      for (int column = 0; column < FColumns; ++column) {
        // Per row of samples the sums stay small enough for 32 bits.
        std::uint32_t sum[3] = {0, 0, 0};
        // A squared sample is at most 255² = 65025, so 32 bits hold the squares of about 66,000
        // samples in one sample row of a cell.
        std::uint32_t square[3] = {0, 0, 0};
        std::uint32_t n = 0;
        const int x1 = std::min((column + 1) * FCell, FWidth);
        for (int x = column * FCell; x < x1; x += step) {
          const std::uint8_t* pixel = line + static_cast<std::size_t>(x) * 3;
          for (int c = 0; c < 3; ++c) {
            sum[c] += pixel[c];
            square[c] += static_cast<std::uint32_t>(pixel[c]) * pixel[c];
          }
          ++n;
        }
        // The per-row partial sums are added into the cell's 64-bit totals, which gather every
        // sample row of the cell.
        TSums& cell = cells[column];
        for (std::size_t c = 0; c < 3; ++c) {
          cell.sum[c] += sum[c];
          cell.square[c] += square[c];
        }
        cell.count += n;
      }
    }
  };
  TWorkPool::Shared().ForEach(static_cast<std::size_t>(FRows), sumRow, {.maxThreads = std::max(threads, 1)});
}

TCellStats TCellStats::Coarsened() const {
  TCellStats coarse;
  // Fine counts round up here too: 63 fine columns give 32 coarse ones, and the last coarse column
  // covers a single fine column.
  coarse.FCell = 2 * FCell;
  coarse.FColumns = (FColumns + 1) / 2;
  coarse.FRows = (FRows + 1) / 2;
  coarse.FWidth = FWidth;
  coarse.FHeight = FHeight;
  coarse.FSums.resize(static_cast<std::size_t>(coarse.FColumns) * static_cast<std::size_t>(coarse.FRows));
  for (int row = 0; row < FRows; ++row)
    for (int column = 0; column < FColumns; ++column) {
      const TSums& fine = At(column, row);
      // Fine cell (column, row) falls into coarse cell (column / 2, row / 2), so each coarse cell
      // sums up to four fine cells.
      TSums& cell = coarse.FSums[static_cast<std::size_t>(row / 2) * static_cast<std::size_t>(coarse.FColumns) +
                                 static_cast<std::size_t>(column / 2)];
      for (std::size_t c = 0; c < 3; ++c) {
        cell.sum[c] += fine.sum[c];
        cell.square[c] += fine.square[c];
      }
      cell.count += fine.count;
    }
  return coarse;
}

TColour TCellStats::Mean(int column, int row) const {
  const TSums& cell = At(column, row);
  // A cell with no samples divides by 1 and reads as mean 0 rather than NaN.
  const double n = static_cast<double>(std::max<std::uint64_t>(cell.count, 1));
  return TColour{static_cast<float>(static_cast<double>(cell.sum[0]) / n),
                 static_cast<float>(static_cast<double>(cell.sum[1]) / n),
                 static_cast<float>(static_cast<double>(cell.sum[2]) / n)};
}

double TCellStats::Spread(int column, int row) const {
  const TSums& cell = At(column, row);
  const double n = static_cast<double>(std::max<std::uint64_t>(cell.count, 1));
  double spread = 0;
  for (std::size_t c = 0; c < 3; ++c) {
    const double mean = static_cast<double>(cell.sum[c]) / n;
    // Variance is the mean of the squares minus the squared mean, clamped at 0 when rounding makes
    // it slightly negative. Samples 10 and 30 give mean 20, mean square 500, variance 100 and
    // deviation 10.
    spread = std::max(spread, std::sqrt(std::max(0.0, static_cast<double>(cell.square[c]) / n - mean * mean)));
  }
  return spread;
}

TColour TCellStats::OverallMean() const {
  double sum[3] = {0, 0, 0};
  double n = 0;
  for (const TSums& cell : FSums) {
    for (std::size_t c = 0; c < 3; ++c)
      sum[c] += static_cast<double>(cell.sum[c]);
    n += static_cast<double>(cell.count);
  }
  // With no samples at all the mean comes out 0.
  n = std::max(n, 1.0);
  return TColour{static_cast<float>(sum[0] / n), static_cast<float>(sum[1] / n), static_cast<float>(sum[2] / n)};
}

} // namespace fq
