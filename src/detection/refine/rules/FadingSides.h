// Fading sides: a picture that fades into the lid (a white wall, an overexposed sky)
// reaches its paper's edge with hardly any difference from the bed, and the walk stops
// where the picture darkens.
//
// Evidence: no paper edge along the side, content just inside it, and a straight paper
// edge further out (a thin line, or a plain step with the picture's faint trace between),
// or a plain backdrop off the lid's colour that steps to the lid along the whole side.
// Changes: moves such sides out onto that edge and counts them found; a neighbour fitted
// over the faded part gives way to it (it ends where the faded part begins).
// Pinned by: TouchingPrints.PictureFadingIntoTheLidIsFoundWhole,
// SplitFittedOverANeighboursFadedPartEndsWhereItBegins.
#pragma once

#include "detection/refine/Limits.h"
#include "detection/refine/RuleContext.h"

#include <cstddef>
#include <vector>

namespace fq {

struct TFadingParams {
  // The side needs this much room beyond it inside the scan.
  TLength room = Inches(1.0 / 30);
  // Content in at least innerContent of the cells within inner inside the side: the
  // picture has not yet faded there.
  TLength inner = Inches(0.2);
  double innerContent = 0.3;
  // The side is a paper edge (no fade) when a seam within edgeHere of it steps along
  // kSeamScore of its samples, or a thin line shows along paperLine of them (on every
  // fourth sample first, by coarseMargin more).
  TLength edgeHere = Inches(0.02);
  double paperLine = 0.3;
  double coarseMargin = 0.1;
  // Seams are looked for within this many degrees of the side.
  double turn = 0.5;
  // The paper edge beyond lies at most farthest of the split's length across the side
  // away, and steps along kSeamScore of its samples with a thin line along paperLine;
  // or, as a plain step, along plainStep of them with content in at least one in
  // traceOneIn of the cells it would take in (the picture's faint trace).
  double farthest = 0.7;
  double plainStep = 0.9;
  std::ptrdiff_t traceOneIn = 10;
  // A plain backdrop's edge (see BackdropEdge), on profiles along backdropShare of each
  // half of the side, in steps of k px outward: the paper's colour is the mean from
  // backdropFirst steps out over backdropLevelSteps; the paper runs on while within
  // paperLevels of it; from backdropStepWidth past its end, backdropLidSteps lie
  // within lidLevels of the bed map's colour, which the paper is further off than that;
  // the two halves' steps agree within backdropAgree steps.
  double backdropShare = 0.8;
  int backdropFirst = 3;
  int backdropLevelSteps = 4;
  float paperLevels = 3;
  int backdropStepWidth = 4;
  int backdropLidSteps = 8;
  float lidLevels = 4;
  double backdropAgree = 3;
  // Another split overlapping by more than this share is in the way.
  double inTheWay = 0.02;
};

// A picture that fades into the lid (a white wall, an overexposed sky) reaches its
// paper's edge with hardly any difference from the bed, and the walk stops where the
// picture darkens. Such a side is no paper edge and has content just inside it; when a
// straight paper edge lies beyond it (see TFadingParams) and no other split is in the
// way, the side moves out onto that line. A split in the way whose side facing the
// faded part was not found was fitted over that part too: it ends where the faded part
// begins, when it is a plausible print so (see Plausible), and the side moves out.
// Each split is grown on its own against the others as they were, on at most threads
// threads; two that grew into each other both stay as they were.
void ExtendFadedSides(const TRuleContext& ctx, std::vector<TSnappedSplit>& splits, int threads);

} // namespace fq
