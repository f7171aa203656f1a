/*
 * Helpers every rule shares: a context copy that records no events, a snap using the context's bed
 * map, scale and white-border setting, and event recording.
 */
#include "detection/refine/RuleContext.h"

#include "detection/refine/SnapPrint.h"

namespace fq {

TRuleContext Quiet(const TRuleContext& ctx) {
  TRuleContext quiet = ctx;
  quiet.events = nullptr;
  return quiet;
}

TSnappedSplit Snap(const TRuleContext& ctx, const TEdgeRect& rect) {
  return SnapPrint(ctx.raster, ctx.bed, rect, ctx.k, ctx.whiteBorders);
}

void Record(const TRuleContext& ctx, std::string_view rule, const std::optional<TEdgeRect>& before,
            const std::optional<TEdgeRect>& after) {
  if (ctx.events == nullptr)
    return;
  // All five fields must be exactly equal to skip the event, so a move by any fraction is still
  // recorded.
  if (before && after && before->cx == after->cx && before->cy == after->cy && before->width == after->width &&
      before->height == after->height && before->angle == after->angle)
    return;
  ctx.events->push_back({std::string(rule), before, after});
}

} // namespace fq
