/*
 * Builds the evidence trace for splits taken as they lie. ObserveSplits snaps each split in place
 * to mark which sides already sit on an edge, then builds a content grid and a bed map as
 * refinement does and collects the best seams across each split. RecordOutcome then fills one
 * evidence entry per split, in input order, with content shares from ContentBeside, and adds the
 * content that no split covers. ContentBeside reads the grid carried in the rule context, so the
 * grid must be built from the snapped splits before RecordOutcome runs.
 */
#include "detection/refine/SplitEvidence.h"

#include "detection/refine/BedMap.h"
#include "detection/refine/EdgeSnap.h"
#include "detection/refine/RefineSplits.h"
#include "detection/refine/Seams.h"
#include "detection/refine/rules/UncoveredPrints.h"

#include <algorithm>
#include <cmath>

namespace fq {

double ContentBeside(const TRuleContext& ctx, const TEdgeRect& rect, int side, bool outside,
                     const TSplitList& others) {
  const TSideFrame f = SideOf(rect, side);
  const double gap = kBandGap.Px(ctx.k);
  const double depth = kBandDepth.Px(ctx.k);
  const double along = kBandAlong * f.length;
  const bool upright = side == sideLeft || side == sideRight;
  // The band's centre lies gap + depth/2 along the side's normal, so the band covers gap to gap +
  // depth from the side: a positive sign puts it outside, a negative sign inside.
  const double away = (outside ? 1 : -1) * (gap + depth / 2);
  const TEdgeRect band{.cx = f.ox + f.nx * away,
                       .cy = f.oy + f.ny * away,
                       .width = upright ? depth : along,
                       .height = upright ? along : depth,
                       .angle = rect.angle};
  const std::vector<TCell> cells = ctx.grid.CellsIn(band, 0);
  if (cells.empty())
    return 0;
  // Cells are tested at their centres; content inside another split's grown frame is explained by
  // that split and is not counted.
  const auto content = std::count_if(cells.begin(), cells.end(), [&](const TCell& c) {
    return c.content && std::none_of(others.begin(), others.end(), [&](const TFrame& other) {
             return InsideGrownSplit(other, c.x + 0.5, c.y + 0.5, 0);
           });
  });
  // For example, 12 counted cells out of 40 give 0.3.
  return static_cast<double>(content) / static_cast<double>(cells.size());
}

void RecordOutcome(const TRuleContext& ctx, const std::vector<TSnappedSplit>& splits, TRefineTrace& trace) {
  trace.outcome.clear();
  TSplitList frames(splits.size());
  for (std::size_t i = 0; i < splits.size(); ++i)
    StoreEdgeRect(splits[i].rect, frames[i]);
  for (std::size_t i = 0; i < splits.size(); ++i) {
    const TSnappedSplit& split = splits[i];
    TSplitList others = frames;
    // The split's own frame is dropped, otherwise it would explain away the content in its own
    // bands.
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
    TSplitEvidence evidence{.rect = split.rect,
                            .found = split.good,
                            .asFitted = split.asFitted,
                            .added = split.source == kNoSource,
                            .whiteBorder = split.whiteBorder};
    // A split with a white border counts as found on all four sides, whatever the snap reported.
    if (split.whiteBorder)
      evidence.found = {true, true, true, true};
    for (int side = 0; side < 4; ++side) {
      evidence.contentOutside[static_cast<std::size_t>(side)] = ContentBeside(ctx, split.rect, side, true, others);
      // No others are passed here, so inside content counts even where a neighbour overlaps it.
      evidence.contentInside[static_cast<std::size_t>(side)] = ContentBeside(ctx, split.rect, side, false);
    }
    trace.outcome.push_back(evidence);
  }
  trace.uncovered = MissedPieces(ctx, splits);
}

TRefineTrace ObserveSplits(const TRaster& raster, const TSplitList& splits, int imageDPI) {
  TRefineTrace trace;
  trace.fitted = splits;
  // With an empty raster or no splits, the trace holds only the fitted list.
  if (raster.IsEmpty() || splits.empty())
    return trace;
  const double k = RefineScale(imageDPI, raster.Width());
  const TCellStats cells = RefinementCells(raster, imageDPI, 1);
  const TCellStats bedCells = cells.Coarsened().Coarsened();
  // The margin adds one coarse cell to the bed map margin, because the cells were coarsened twice.
  const TBedMap bed(bedCells, splits, kBedMapMargin.Px(k) + bedCells.CellSize());
  std::vector<TSnappedSplit> seen;
  for (std::size_t i = 0; i < splits.size(); ++i) {
    TSnappedSplit split{.rect = EdgeRectOf(splits[i]), .source = i};
    // A side counts as found when the snap finds an edge where the side already lies.
    const TSnap snap = SnapRect(raster, bed, split.rect, k);
    for (int side = 0; side < 4; ++side) {
      const TSideFrame was = SideOf(split.rect, side);
      const TSideFrame now = SideOf(snap.rect, side);
      split.good[static_cast<std::size_t>(side)] =
          snap.good[static_cast<std::size_t>(side)] &&
          std::fabs((now.ox - was.ox) * was.nx + (now.oy - was.oy) * was.ny) <= kFoundWithin.Px(k);
    }
    seen.push_back(split);
  }
  const TContentGrid grid(cells, seen, k, 1);
  TSeamSearch search;
  search.bed = grid.Typical();
  for (const TSnappedSplit& split : seen)
    for (const bool partsWidth : {true, false})
      for (const TSeam& seam : FindSeams(raster, split.rect, k, partsWidth, search, 2)) {
        TSeamTrace line{.score = seam.score, .lineScore = seam.lineScore};
        SeamEnds(split.rect, seam, line.x0, line.y0, line.x1, line.y1);
        trace.seams.push_back(line);
      }
  RecordOutcome({grid, raster, bed, k}, seen, trace);
  return trace;
}

} // namespace fq
