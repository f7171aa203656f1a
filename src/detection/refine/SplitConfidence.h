// How sure detection may be that a split is its print exactly, and why it doubts it: a
// figure from 0 to 1 for every split and a few plain reasons, from what refinement saw
// (see SplitEvidence and RefineTrace). A scan needs a look when any of its splits is
// doubtful or its content is not explained (content no split covers, splits overlapping,
// a split much larger than any print).
//
// The figure is a logistic model of whether the split is exact (rotated-rectangle IoU at
// least 0.95 with its print). Its weights are fitted on generated scans against their
// truth: see kConfidenceWeights in the .cpp for how.
#pragma once

#include "detection/Frame.h"
#include "detection/refine/RefineTrace.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace fq {

// The evidence about one split, each a number the model weighs.
enum TDoubtCue : int {
  cueSidesNotFound = 0, // sides that no walk from the bed nor seam found, 0..4
  cueAsFitted,          // the snap ran off and the split was kept as detection fitted it
  cueAdded,             // found in content no fitted split covered, or a cluster's box
  cueOnSeam,            // a side was placed on a seam where it touches another print
  cueCutFromLarger,     // cut out of a split over several prints
  cueJoined,            // joined from two halves
  cueFadedSide,         // a side moved out over a faded part, or gave way to one
  cueShrunkOffBed,      // sides came in from over bed
  cueContentOutside,    // the largest share of content just outside a side, 0..1
  cueUnusualSize,       // how far its size is off the nearest common print size (log, at most 0.5)
  cueOverlap,           // the largest share of it another split covers, 0..1
  cueUncoveredBeside,   // content no split covers lies beside it
  cueBedInside,         // the largest share of bed just inside a side, 0..1 (none with a white border)
  cueSeamInside,        // how well the best straight line across it steps, as a seam between prints, 0..1
  kDoubtCues
};

using TDoubtEvidence = std::array<double, kDoubtCues>;

// The short plain words for a cue ("side on a seam", "touches the scan's edge", ...).
[[nodiscard]] const char* DoubtText(TDoubtCue cue);

// What is doubted of one split. The reasons are given only for a doubtful split, the
// cues that weigh most against it first.
struct TSplitDoubt {
  double confidence = 1;
  bool doubtful = false;
  std::vector<std::string> reasons;
  TDoubtEvidence evidence{};
};

// What is doubted of one scan: each split's doubt, in the splits' order, and what its
// content leaves unexplained ("content no split covers", ...).
struct TScanDoubt {
  // Whether refinement left the evidence to judge by; without it every split is sure.
  bool judged = false;
  std::vector<TSplitDoubt> splits;
  std::vector<std::string> unexplained;

  [[nodiscard]] bool Doubtful() const;
  [[nodiscard]] std::size_t DoubtfulSplits() const;
};

// A split whose confidence is below this is doubtful: chosen on the scans the weights
// were fitted on, where it flags 89.5 % of the scans needing a fix and 13.3 % of the
// clean ones (0.7 flags 84 % and 11 %, 0.85 flags 91 % and 18 %).
inline constexpr double kDoubtfulBelow = 0.8;
// Splits overlap when another covers more than this share of one of them.
inline constexpr double kOverlapping = 0.1;
// A split is larger than any print when its long side exceeds this many inches, or its
// short side the second: a 10 x 8 inch enlargement with room to spare, where a split over
// a whole letter or A4 bed is not.
inline constexpr double kLargestPrintLong = 10.6;
inline constexpr double kLargestPrintShort = 8.6;

// The confidence the model gives the evidence, 0..1.
[[nodiscard]] double Confidence(const TDoubtEvidence& evidence);

// The doubt of every split of the list (as detection returned it, in any order) and of
// the scan, from the trace refinement left of the same splits on a scan width pixels
// wide of imageDPI (see RefineScale). Without the trace's outcome (detection without
// refinement) nothing is known: every split is taken as sure, and the scan too.
[[nodiscard]] TScanDoubt AssessSplits(const TSplitList& splits, const TRefineTrace& trace, int width, int imageDPI);

} // namespace fq
