#include "detection/RefineSplits.h"

#include "detection/BedMap.h"
#include "detection/EdgeSnap.h"
#include "detection/SplitGeometry.h"
#include "detection/SplitVerification.h"
#include "detection/WhiteBorders.h"
#include "imaging/WorkPool.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace fq {

namespace {

// Whether the refined rectangle is plausibly the same print as the fitted one; a snap
// that ran off onto another print or a shadow turns or stretches the split wildly.
bool PassesGuard(const TEdgeRect& fitted, const TEdgeRect& refined, double k) {
  if (std::fabs(refined.angle - fitted.angle) > 3)
    return false;
  const auto sane = [&](double before, double after) {
    return after >= 0.5 * before && after <= 1.6 * before + 100 * k;
  };
  return sane(fitted.width, refined.width) && sane(fitted.height, refined.height);
}

// The snaps and the white-border step of one rectangle: where its print's edges are and
// which of its sides were found.
TSnappedSplit SnapPrint(const TRaster& raster, const TBedMap& bed, const TEdgeRect& rect, double k,
                        const TRefineOptions& options) {
  TSnappedSplit result;
  TSnap snap = SnapRect(raster, bed, rect, k);
  snap = SnapRect(raster, bed, snap.rect, k);
  if (options.whiteBorders) {
    if (const std::optional<TEdgeRect> grown = GrowToWhiteBorder(raster, snap.rect, k)) {
      snap = SnapRect(raster, bed, *grown, k);
      snap = SnapRect(raster, bed, snap.rect, k);
      result.whiteBorder = true;
    }
  }
  result.rect = snap.rect;
  result.good = snap.good;
  return result;
}

TSnappedSplit RefineOne(const TRaster& raster, const TBedMap& bed, const TFrame& fitted, double k,
                        const TRefineOptions& options) {
  const TEdgeRect start = EdgeRectOf(fitted);
  TSnappedSplit refined;
  refined.rect = start;
  refined.asFitted = true;
  if (!(start.width > 0 && start.height > 0))
    return refined;
  refined = SnapPrint(raster, bed, start, k, options);
  if (!PassesGuard(start, refined.rect, k)) {
    // Back to the fitted rectangle, with the sides one snap of it finds.
    refined.rect = start;
    refined.good = SnapRect(raster, bed, start, k).good;
    refined.whiteBorder = false;
    refined.asFitted = true;
  }
  return refined;
}

} // namespace

TCellStats RefinementCells(const TRaster& raster, int imageDPI, int threads) {
  const double k = RefineScale(imageDPI, raster.Width());
  // One pass over the pixels, in cells of 8 k px with 4 x 2 samples each, serves
  // every map of the refinement: the bed map for the edge walks is made of 4 x 4 of them
  // (32 k px, the grain the walks need), the content grid of verification of the cells
  // themselves.
  const int fineCell = std::max(1, static_cast<int>(std::lround(8 * k)));
  // Every second row of samples only: the pass is bound by reading the rows.
  return TCellStats(raster, fineCell, std::max(1, fineCell / 4), std::max(1, fineCell / 2), threads);
}

TSplitList RefineSplits(const TRaster& raster, TSplitList fitted, int imageDPI, const TRefineOptions& options,
                        const TCancelFlag* cancel, TRefineTrace* trace) {
  if (trace != nullptr)
    *trace = {fitted, {}};
  if (raster.IsEmpty() || fitted.empty())
    return fitted;
  return RefineSplits(raster, std::move(fitted), imageDPI, RefinementCells(raster, imageDPI, options.threads), options,
                      cancel, trace);
}

TSplitList RefineSplits(const TRaster& raster, TSplitList fitted, int imageDPI, const TCellStats& cells,
                        const TRefineOptions& options, const TCancelFlag* cancel, TRefineTrace* trace) {
  if (trace != nullptr)
    *trace = {fitted, {}};
  if (raster.IsEmpty() || fitted.empty())
    return fitted;
  const double k = RefineScale(imageDPI, raster.Width());
  const TCellStats bedCells = cells.Coarsened().Coarsened();
  const double margin = 0.15 * 300 * k + bedCells.CellSize();
  const TBedMap bed(bedCells, fitted, margin);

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
  }, {.maxThreads = std::max(options.threads, 1), .cancel = cancel});

  const TSnapRectangle snap = [&](const TEdgeRect& rect) { return SnapPrint(raster, bed, rect, k, options); };
  std::optional<TBedMap> wider;
  const TSnapAround snapAround = [&](const std::vector<TEdgeRect>& pieces, const TColour& typical) -> TSnapRectangle {
    TDoubtfulBed doubtful{{}, typical};
    for (const TEdgeRect& piece : pieces)
      StoreEdgeRect(piece, doubtful.areas.emplace_back());
    wider.emplace(bedCells, fitted, margin, TBedFill::neighbourWaves, &doubtful);
    return [&](const TEdgeRect& rect) { return SnapPrint(raster, *wider, rect, k, options); };
  };
  std::vector<TSnappedSplit> verified =
      VerifySplits(cells, snapped, k, snap, options.threads, cancel, &raster, trace, snapAround);
  if (options.trimBorders)
    for (TSnappedSplit& split : verified)
      // A split kept as fitted was not found on its print's edges: nothing to measure
      // a border from.
      if (!split.asFitted)
        if (const std::optional<TEdgeRect> picture = TrimWhiteBorder(raster, split.rect, k))
          split.rect = *picture;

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
