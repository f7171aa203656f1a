// The two-dimensional cell map of the analysis: every map and mask of an analysed scan.
#pragma once

#include "analysis/CellBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace fq {

// A map of 32-bit unsigned cells, indexed map[x][y]: x the column (0 at the left), y the
// row (0 at the top). Maps of a range of values and 0/1 masks share this type.
//
// The cells live in one contiguous buffer, row after row, so that the row-by-row passes
// of the analysis walk memory in order; map[x] is a light view of column x whose [y]
// reaches the cell. A newly sized map holds zeros. Copies are deep; copying onto a map
// of the same size reuses its memory.
class TMapArray {
public:
  template <typename TCell>
  class TColumnView {
  public:
    TColumnView(TCell* top, std::size_t stride) : FTop(top), FStride(stride) {}
    // Cell y of the column; y must lie in 0 .. Height() - 1 (not checked).
    TCell& operator[](int y) const { return FTop[static_cast<std::size_t>(y) * FStride]; }

  private:
    TCell* FTop;
    std::size_t FStride;
  };

  TMapArray() = default;
  // A map of width columns and height rows, every cell 0. Throws std::invalid_argument
  // for a negative size.
  TMapArray(int width, int height) { Resize(width, height); }

  // Gives the map the new size with every cell 0 (old contents are not kept; a map that
  // already has as many cells keeps its memory). Throws std::invalid_argument for a
  // negative size; std::bad_alloc when memory runs out.
  void Resize(int width, int height) {
    if (width < 0 || height < 0)
      throw std::invalid_argument("negative map size " + std::to_string(width) + " x " + std::to_string(height));
    if (width == 0 || height == 0)
      width = height = 0;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (count == FCells.Size())
      FCells.Fill(0);
    else
      FCells = TCellBuffer(count);
    FWidth = width;
    FHeight = height;
  }

  [[nodiscard]] int Width() const { return FWidth; }
  [[nodiscard]] int Height() const { return FHeight; }
  [[nodiscard]] bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < FWidth && y < FHeight; }

  // Column x; x must lie in 0 .. Width() - 1 (not checked).
  [[nodiscard]] TColumnView<std::uint32_t> operator[](int x) {
    return {FCells.Data() + x, static_cast<std::size_t>(FWidth)};
  }
  [[nodiscard]] TColumnView<const std::uint32_t> operator[](int x) const {
    return {FCells.Data() + x, static_cast<std::size_t>(FWidth)};
  }

  // Cell (x, y) with its position checked: throws std::out_of_range outside the map.
  [[nodiscard]] std::uint32_t At(int x, int y) const { return FCells.Data()[CheckedIndex(x, y)]; }
  [[nodiscard]] std::uint32_t& At(int x, int y) { return FCells.Data()[CheckedIndex(x, y)]; }

  // The Width() cells of row y, left to right; y must lie in 0 .. Height() - 1.
  [[nodiscard]] std::uint32_t* Row(int y) { return FCells.Data() + static_cast<std::size_t>(y) * FWidth; }
  [[nodiscard]] const std::uint32_t* Row(int y) const {
    return FCells.Data() + static_cast<std::size_t>(y) * FWidth;
  }

  // Every cell, row after row.
  [[nodiscard]] std::span<std::uint32_t> Cells() { return {FCells.Data(), FCells.Size()}; }
  [[nodiscard]] std::span<const std::uint32_t> Cells() const { return {FCells.Data(), FCells.Size()}; }

  void Fill(std::uint32_t value) { FCells.Fill(value); }

  // Same size and same cells.
  friend bool operator==(const TMapArray& a, const TMapArray& b) {
    return a.FWidth == b.FWidth && a.FHeight == b.FHeight &&
           std::equal(a.FCells.Data(), a.FCells.Data() + a.FCells.Size(), b.FCells.Data());
  }

private:
  [[nodiscard]] std::size_t CheckedIndex(int x, int y) const {
    if (!Contains(x, y))
      throw std::out_of_range("cell (" + std::to_string(x) + ", " + std::to_string(y) + ") outside a map of " +
                              std::to_string(FWidth) + " x " + std::to_string(FHeight));
    return static_cast<std::size_t>(y) * FWidth + x;
  }

  int FWidth = 0;
  int FHeight = 0;
  TCellBuffer FCells;
};

} // namespace fq
