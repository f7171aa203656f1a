#include "detection/refine/RefineSplits.h"

#include "detection/SplitGeometry.h"
#include "detection/refine/BedMap.h"
#include "detection/refine/ContentGrid.h"
#include "detection/refine/EdgeSnap.h"
#include "detection/refine/Limits.h"
#include "detection/refine/RuleContext.h"
#include "detection/refine/SnapPrint.h"
#include "detection/refine/SplitEvidence.h"
#include "detection/refine/VerifySplits.h"
#include "detection/refine/rules/TrimBorders.h"
#include "detection/refine/rules/UncoveredPrints.h"
#include "imaging/WorkPool.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace fq {

namespace {

// A snap is kept when it turned the fitted split by at most kGuardTurn degrees and left
// each side at least kGuardShortest of its fitted length and at most kGuardLongest of it
// plus kGuardGrowth (a white border grown over adds its width on both sides).
constexpr double kGuardTurn = 3;
constexpr double kGuardShortest = 0.5;
constexpr double kGuardLongest = 1.6;
constexpr TLength kGuardGrowth = Inches(1.0 / 3);

// The cells of the one pass over the pixels: fine enough for the content grid, four by
// four of them make the bed map's cells.
constexpr TLength kFineCell = Inches(2.0 / 75);

// Whether the refined rectangle is plausibly the same print as the fitted one; a snap
// that ran off onto another print or a shadow turns or stretches the split wildly.
bool PassesGuard(const TEdgeRect& fitted, const TEdgeRect& refined, double k) {
  if (std::fabs(refined.angle - fitted.angle) > kGuardTurn)
    return false;
  const auto sane = [&](double before, double after) {
    return after >= kGuardShortest * before && after <= kGuardLongest * before + kGuardGrowth.Px(k);
  };
  return sane(fitted.width, refined.width) && sane(fitted.height, refined.height);
}

TSnappedSplit RefineOne(const TRaster& raster, const TBedMap& bed, const TFrame& fitted, double k,
                        const TRefineOptions& options) {
  const TEdgeRect start = EdgeRectOf(fitted);
  TSnappedSplit refined;
  refined.rect = start;
  refined.asFitted = true;
  if (!(start.width > 0 && start.height > 0))
    return refined;
  refined = SnapPrint(raster, bed, start, k, options.whiteBorders);
  if (!PassesGuard(start, refined.rect, k)) {
    // Back to the fitted rectangle, with the sides one snap of it finds.
    refined.rect = start;
    refined.good = SnapRect(raster, bed, start, k).good;
    refined.whiteBorder = false;
    refined.asFitted = true;
  }
  return refined;
}

// The bed map round the fitted splits, doubting what may be a print that none of the
// splits covers. Such a print, with a plain part (a dark sky, a white background), is
// taken for bed on a map made round the splits alone, and the walks beside it take its
// edge for their own print's. The pieces of content that none of the splits covers (see
// UncoveredPieces, on a content grid made round them) are doubtful bed there (see
// TDoubtfulBed), but for a piece round splits: a page the prints are mounted on is their
// background. Nothing when no piece is doubtful.
std::optional<TBedMap> DoubtingMissedPrints(const TCellStats& bedCells, const TSplitList& fitted, double margin,
                                            const TRuleContext& ctx, const std::vector<TSnappedSplit>& splits) {
  TDoubtfulBed doubtful{{}, ctx.grid.Typical()};
  for (const TEdgeRect& piece : MissedPieces(ctx, splits)) {
    TFrame area;
    StoreEdgeRect(piece, area);
    doubtful.areas.push_back(area);
  }
  if (doubtful.areas.empty())
    return std::nullopt;
  return TBedMap(bedCells, fitted, margin, TBedFill::neighbourWaves, &doubtful);
}

} // namespace

TCellStats RefinementCells(const TRaster& raster, int imageDPI, int threads) {
  const double k = RefineScale(imageDPI, raster.Width());
  // One pass over the pixels, in cells of 8 k px with 4 x 2 samples each, serves
  // every map of the refinement: the bed map for the edge walks is made of 4 x 4 of them
  // (32 k px, the grain the walks need), the content grid of verification of the cells
  // themselves.
  const int fineCell = std::max(1, static_cast<int>(std::lround(kFineCell.Px(k))));
  // Every second row of samples only: the pass is bound by reading the rows.
  return TCellStats(raster, fineCell, std::max(1, fineCell / 4), std::max(1, fineCell / 2), threads);
}

TSplitList RefineSplits(const TRaster& raster, TSplitList fitted, int imageDPI, const TRefineOptions& options,
                        const TCancelFlag* cancel, TRefineTrace* trace) {
  if (trace != nullptr)
    *trace = {fitted, {}, {}, {}, {}};
  if (raster.IsEmpty() || fitted.empty())
    return fitted;
  return RefineSplits(raster, std::move(fitted), imageDPI, RefinementCells(raster, imageDPI, options.threads), options,
                      cancel, trace);
}

TSplitList RefineSplits(const TRaster& raster, TSplitList fitted, int imageDPI, const TCellStats& cells,
                        const TRefineOptions& options, const TCancelFlag* cancel, TRefineTrace* trace) {
  if (trace != nullptr)
    *trace = {fitted, {}, {}, {}, {}};
  if (raster.IsEmpty() || fitted.empty())
    return fitted;
  const int threads = std::clamp(options.threads, 1, 64);
  const double k = RefineScale(imageDPI, raster.Width());
  const TCellStats bedCells = cells.Coarsened().Coarsened();
  const double margin = kBedMapMargin.Px(k) + bedCells.CellSize();
  // The walks of the snaps go against a bed map round the fitted splits, doubting any
  // print that none of them covers.
  TBedMap bed(bedCells, fitted, margin);
  {
    std::vector<TSnappedSplit> asFitted;
    asFitted.reserve(fitted.size());
    for (const TFrame& split : fitted)
      asFitted.push_back({.rect = EdgeRectOf(split)});
    const TContentGrid grid(cells, asFitted, k, threads);
    if (std::optional<TBedMap> doubting = DoubtingMissedPrints(bedCells, fitted, margin, {grid, raster, bed, k}, asFitted))
      bed = std::move(*doubting);
  }

  std::vector<TSnappedSplit> snapped(fitted.size());
  // Every split is refined on its own against the same bed map and kept in its own place,
  // so which thread takes it does not change the result. Threads take the next split as
  // they come free, largest first: prints differ much in size, and no thread should be
  // left with a big one when the other is done.
  std::vector<std::size_t> order(fitted.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return fitted[a].width * fitted[a].height > fitted[b].width * fitted[b].height;
  });
  TWorkPool::Shared().ForEach(order.size(), [&](std::size_t at) {
    const std::size_t i = order[at];
    snapped[i] = RefineOne(raster, bed, fitted[i], k, options);
    snapped[i].source = i;
  }, {.maxThreads = threads, .cancel = cancel});
  if (trace != nullptr)
    for (std::size_t i = 0; i < fitted.size(); ++i)
      if (!snapped[i].asFitted)
        trace->events.push_back({"snap", EdgeRectOf(fitted[i]), snapped[i].rect});

  // Content is told from bed on a map made round the snapped splits.
  const TContentGrid grid(cells, snapped, k, threads);
  const TRuleContext checking{grid, raster, bed, k, options.whiteBorders};
  std::vector<TSnappedSplit> verified = VerifySplits(checking, snapped, threads, cancel, trace);
  ThrowIfCancelled(cancel);

  // A print none of the splits covers, with a plain part (a dark sky), took the maps made
  // round the splits for bed there: the pieces of content no split covers are judged on
  // maps made round them too, where a plain shade of the bed's colour still counts as bed
  // (the lid's shadow along the scan's edge).
  const std::vector<TEdgeRect> pieces = UncoveredPieces(checking, verified);
  std::optional<TContentGrid> widerGrid;
  std::optional<TBedMap> widerBed;
  if (!pieces.empty()) {
    std::vector<TSnappedSplit> prints = snapped;
    TDoubtfulBed doubtful{{}, grid.Typical()};
    for (const TEdgeRect& piece : pieces) {
      prints.push_back({.rect = piece});
      StoreEdgeRect(piece, doubtful.areas.emplace_back());
    }
    widerGrid.emplace(cells, prints, k, threads, grid.Typical(), true);
    widerBed.emplace(bedCells, fitted, margin, TBedFill::neighbourWaves, &doubtful);
  }
  const TRuleContext settling{widerGrid ? *widerGrid : grid, raster, widerBed ? *widerBed : bed, k,
                              options.whiteBorders};
  SettleList(settling, pieces, verified, threads, trace);
  if (options.trimBorders)
    TrimBorders(raster, k, verified, trace != nullptr ? &trace->events : nullptr);
  if (trace != nullptr)
    RecordOutcome(settling, verified, *trace);

  TSplitList refined;
  refined.reserve(verified.size());
  const double factor = 1 + static_cast<double>(options.autoExpand) / 100;
  for (const TSnappedSplit& split : verified) {
    TFrame frame;
    if (split.source == kNoSource)
      InitDetectedSplit(frame, kMethodClusterColor, imageDPI);
    else
      frame = fitted[split.source];
    if (split.asFitted) {
      refined.push_back(frame);
      continue;
    }
    TEdgeRect rect = split.rect;
    rect.width *= factor;
    rect.height *= factor;
    StoreEdgeRect(rect, frame);
    UpdateSplitCorners(frame);
    refined.push_back(frame);
  }
  return refined;
}

} // namespace fq
