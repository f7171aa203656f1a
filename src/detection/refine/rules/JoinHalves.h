// One print found as two: a light band across a picture (a white wall, a bright sky)
// taken for bed parts one print into two splits.
//
// Evidence: two splits at one angle whose sides across the meeting line lie on common
// lines; no seam where they meet, or the paper's sides going on across the gap between.
// Changes: replaces both splits by the whole print.
// Pinned by: TouchingPrints.PrintFoundAsTwoAcrossALightBandIsJoined,
// PrintFoundAsTwoBetweenPrintsIsJoined, AlignedPrintsApartStayTwo.
#pragma once

#include "detection/refine/Limits.h"
#include "detection/refine/RuleContext.h"

#include <vector>

namespace fq {

struct TJoinParams {
  // The halves' angles lie within this many degrees; so do the seams looked for.
  double sameAngle = 1;
  // Their two sides across the meeting line lie on common lines, within commonLine.
  TLength commonLine = Inches(0.04);
  // They overlap by at most overlap, or lie apart by at most widestBand of the shorter
  // half's length (a band of light across a picture).
  TLength overlap = Inches(0.1);
  double widestBand = 0.6;
  // Halves meeting (at most meeting apart) show no seam within meeting of the line
  // where they meet that steps along meetingSeam of its samples.
  TLength meeting = Inches(1.0 / 15);
  double meetingSeam = 0.4;
  // Halves further apart show each of the paper's sides across the gap as a seam within
  // paperSideReach of the sides' line, stepping along paperSide of its samples.
  TLength paperSideReach = Inches(2.0 / 75);
  double paperSide = 0.5;
};

// Whether the paper's two sides run on across a gap between two parts of a split, as a
// step or a shadow line (see paperSideReach, paperSide): then the gap is a light band
// across one print, where two prints apart leave bed (a gap shorter than kShortestSeam
// along the sides is judged over that length). zone is the gap, as long as the
// parts are across it; stacked: the parts lie one above the other (the gap runs along
// the zone's width, the sides along its height).
[[nodiscard]] bool PaperSidesRunAcross(const TRuleContext& ctx, const TEdgeRect& zone, bool stacked);

// Joins two splits that are halves of one print (see TJoinParams). The joined rectangle
// is snapped (with fewer than kSidesOfAPrint sides found, placed on the seams and scan
// edges round it) and replaces both when it has at least kSidesOfAPrint sides found.
// Repeats until no pair joins.
void JoinHalves(const TRuleContext& ctx, std::vector<TSnappedSplit>& splits);

} // namespace fq
