// Looking for one seam near a place on a rectangle, and what lies beside a seam: the
// probes the rules place sides with.
#pragma once

#include "detection/refine/RuleContext.h"
#include "detection/refine/Seams.h"

#include <optional>

namespace fq {

// The best seam across the rectangle within reach of offset (from its centre along the
// parted axis) and maxTurn degrees of its axis, the pixels beyond the rectangle
// included. A wide reach is first looked over on every fourth sample along the lines;
// only the places that score at least kCoarseFloor there are scored on every sample,
// within kFineReach px of them.
// With a stride above 1, the lines are scored on every stride-th sample along them only
// (see TSeamGrid), and no place is scored again.
std::optional<TSeam> SeamNear(const TRuleContext& ctx, const TEdgeRect& rect, bool partsWidth, double offset,
                              double reach, double maxTurn = 2, double turnStep = 0.125, int stride = 1,
                              std::optional<TColour> bed = std::nullopt);

// A seam found on every fourth sample along it scored on every sample, near where it
// was found; nothing when it scored below kCoarseFloor.
std::optional<TSeam> Confirmed(const TRuleContext& ctx, const TEdgeRect& rect, const TSeam& coarse,
                               const TSeamSearch& search);

// The band of the rectangle the lines within reach of offset need: the whole rectangle
// along the lines, and across them the reach with room for the steps either side (10 px
// and a few samples) and the lines' turn over half their length, at most 36 px. The
// room is whole samples, so that the places looked at do not depend on it.
[[nodiscard]] TEdgeRect BandAround(const TRuleContext& ctx, const TEdgeRect& rect, bool partsWidth, double offset,
                                   double reach, double maxTurn);

// The share of the seam's length (across the rectangle) along which plain bed of the
// typical colour lies 5 to 9 px beside it, towards (nx, ny).
[[nodiscard]] double BedBeside(const TRuleContext& ctx, const TEdgeRect& rect, const TSeam& seam, double nx, double ny);

// The share of the seam's length along which light paper that is not the bed's colour
// (a white border) lies 5 to 9 px beside it, towards (nx, ny).
[[nodiscard]] double PaperBeside(const TRuleContext& ctx, const TEdgeRect& rect, const TSeam& seam, double nx,
                                 double ny);

} // namespace fq
