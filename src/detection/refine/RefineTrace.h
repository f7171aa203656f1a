// What refinement did on one scan, kept for a developer (and `fotoquill-split --debug`)
// who wants to see why a split is where it is: the splits as detection fitted them, every
// seam looked at, and every change a rule made to the list of splits.
#pragma once

#include "detection/Frame.h"
#include "detection/refine/Rectangle.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace fq {

// One straight line looked at as a seam between two prints: its ends (raster pixels,
// pixel-centre coordinates), the share of its samples that step across it and of those
// that are a thin line, and whether the split was cut along it.
struct TSeamTrace {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double score = 0;
  double lineScore = 0;
  bool cut = false;
};

// One change a rule made to the list of splits: the split before (none when the rule
// added one) and after (none when it dropped one), unexpanded, pixel-centre coordinates.
// A cut gives one event per part, a join one per half.
struct TRuleEvent {
  std::string rule;
  std::optional<TEdgeRect> before;
  std::optional<TEdgeRect> after;
};

// What refinement saw of one split it returned, for judging how sure it may be of it:
// the rectangle (unexpanded, pixel-centre coordinates), which sides the last snap found
// (a white border on three sides counting them all), whether it was kept as fitted or
// added for content no fitted split covered, whether it has a white border, and per side
// the share of the content grid's cells that hold content in a band just outside it (the
// rest of a print the split stops short of) and in a band just inside it (less where the
// split reaches out over bed).
struct TSplitEvidence {
  TEdgeRect rect;
  std::array<bool, 4> found{};
  bool asFitted = false;
  bool added = false;
  bool whiteBorder = false;
  std::array<double, 4> contentOutside{};
  std::array<double, 4> contentInside{};
};

struct TRefineTrace {
  TSplitList fitted;              // before refinement
  std::vector<TSeamTrace> seams;  // in the order of the splits they were looked for in
  std::vector<TRuleEvent> events; // in the order the rules ran, splits in their order
  // The splits refinement returned, in its order (before reading order).
  std::vector<TSplitEvidence> outcome;
  // The pieces of content that none of those splits covers.
  std::vector<TEdgeRect> uncovered;
};

} // namespace fq
