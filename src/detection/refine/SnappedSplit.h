// A split as refinement carries it between its rules: a rectangle and what was seen of it.
#pragma once

#include "detection/refine/Rectangle.h"

#include <array>
#include <cstddef>

namespace fq {

// The source of a split that no fitted split led to (a print found in content that no
// split covered).
inline constexpr std::size_t kNoSource = static_cast<std::size_t>(-1);

// A split after snapping: its rectangle (pixel-centre coordinates, not expanded), which
// sides the last snap found along enough of their length, whether a white border was
// found on at least three sides, and the index of the fitted split it came from.
struct TSnappedSplit {
  TEdgeRect rect;
  std::array<bool, 4> good{};
  bool whiteBorder = false;
  std::size_t source = 0;
  // The rectangle is the fitted split's own, kept as it was (auto expand already applied).
  bool asFitted = false;

  // Good sides, a white border found on three sides counting as three.
  [[nodiscard]] int GoodSides() const;
};

} // namespace fq
