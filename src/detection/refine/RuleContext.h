// What every rule of refinement works over: the scan, its content grid, the bed map the
// snaps walk against, the scale, and where to record what it did.
#pragma once

#include "detection/refine/BedMap.h"
#include "detection/refine/ContentGrid.h"
#include "detection/refine/RefineTrace.h"
#include "detection/refine/SnappedSplit.h"
#include "imaging/Raster.h"

#include <optional>
#include <string_view>
#include <vector>

namespace fq {

struct TRuleContext {
  const TContentGrid& grid;
  const TRaster& raster;
  // The bed map every snap of a rule walks from.
  const TBedMap& bed;
  // The scale of every length (see RefineScale).
  double k = 1;
  // Snaps grow a split to a white border seen on three sides.
  bool whiteBorders = true;
  // Where the seams looked at and the rules' changes to the list of splits go; either
  // may be null (a rule trying a split out, with nothing of it kept, records no event).
  std::vector<TSeamTrace>* seams = nullptr;
  std::vector<TRuleEvent>* events = nullptr;
};

// The context with no events recorded: for work whose outcome is only looked at.
[[nodiscard]] TRuleContext Quiet(const TRuleContext& ctx);

// Snaps the rectangle onto its print's edges against the context's bed map (see
// SnapPrint); the source is left as 0.
[[nodiscard]] TSnappedSplit Snap(const TRuleContext& ctx, const TEdgeRect& rect);

// Records that the rule changed before into after (either may be none) when the context
// keeps events; a move that left the rectangle exactly as it was is no change.
void Record(const TRuleContext& ctx, std::string_view rule, const std::optional<TEdgeRect>& before,
            const std::optional<TEdgeRect>& after);

} // namespace fq
