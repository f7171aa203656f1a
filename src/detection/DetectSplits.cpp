#include "detection/DetectSplits.h"

#include "analysis/Clusters.h"
#include "analysis/RecognizeImage.h"
#include "detection/AlbumPages.h"
#include "detection/FrameFitting.h"
#include "detection/OrderSplits.h"
#include "detection/Rounding.h"
#include "detection/SplitGeometry.h"
#include "detection/TakenMap.h"
#include "imaging/WorkPool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>

namespace fq {

namespace {

constexpr int kProgressBeforeColorClusters = 71;
constexpr int kProgressBeforeBrightnessClusters = 75;

// A record as a fresh one would be before the analysis: what the analysis does not fill
// is zero or empty. The maps keep their memory; stage 1 sizes and zeroes them.
void ResetForAnalysis(TVisual& visual) {
  visual.filename.clear();
  visual.selectedmap = 0;
  visual.dwidth = 0;
  visual.dheight = 0;
  visual.map_density_o.Resize(0, 0);
  visual.map_density.Resize(0, 0);
  for (TValueList* list : {&visual.chosen_hue, &visual.chosen_hue2, &visual.chosen_sat, &visual.chosen_bri,
                           &visual.chosen_bri2, &visual.chosen_bri3})
    list->clear();
}

void Report(const TDetectionProgress& progress, int percent) {
  if (progress)
    progress(percent, kFindingSplitsText);
}

// A map of the grid's size with every cell 0, keeping its memory when it has the size.
void ClearToGrid(TMapArray& map, const TVisual& visual) {
  if (map.Width() == visual.rwidth && map.Height() == visual.rheight)
    map.Fill(0);
  else
    map.Resize(visual.rwidth, visual.rheight);
}

// A run fills the result in place; the last result waits in the spare memory (and here)
// until the run is through, and goes back whole when the run throws: cancelled, or out
// of memory half-way.
class TLastResultKeeper {
public:
  TLastResultKeeper(TDetection& last, TVisual& spare, TMapArray& spareTaken, TMapArray& spareEdge)
      : FLast(last), FSpare(spare), FSpareTaken(spareTaken), FSpareEdge(spareEdge),
        FSplits(std::move(last.splits)), FAnalysisError(std::move(last.analysisError)) {
    Exchange();
  }
  ~TLastResultKeeper() {
    if (FKept)
      return;
    Exchange();
    FLast.splits = std::move(FSplits);
    FLast.analysisError = std::move(FAnalysisError);
  }
  TLastResultKeeper(const TLastResultKeeper&) = delete;
  TLastResultKeeper& operator=(const TLastResultKeeper&) = delete;

  // The run is through: its result stays.
  void Keep() { FKept = true; }

private:
  void Exchange() noexcept {
    std::swap(FLast.visual, FSpare);
    std::swap(FLast.takenMap, FSpareTaken);
    std::swap(FLast.edgeMap, FSpareEdge);
  }

  TDetection& FLast;
  TVisual& FSpare;
  TMapArray& FSpareTaken;
  TMapArray& FSpareEdge;
  TSplitList FSplits;
  std::optional<std::string> FAnalysisError;
  bool FKept = false;
};

} // namespace

int BorderWidth(const TVisual& visual, bool ignoreEdges) {
  if (!ignoreEdges)
    return 1;
  const int border = std::min(RoundToInt(static_cast<long double>(visual.rwidth) / 200),
                              RoundToInt(static_cast<long double>(visual.rheight) / 200));
  return std::max(border, 1);
}

int PassProgress(int pass) { return RoundToInt(static_cast<long double>(pass) / 13 * 55) + 20; }

void ClusterFallback(TVisual& visual, const TMapArray& mask, std::int32_t code, TMapArray& takenMap,
                     TSplitList& splits, std::int32_t imageDpi) {
  const TClusters clusters = FindClusters(visual, mask, takenMap);
  const auto invratio = static_cast<long double>(visual.invratio);
  for (const TCluster& cluster : clusters) {
    TFrame& split = splits.emplace_back();
    InitDetectedSplit(split, code, imageDpi);
    split.centerpt = {DensityCell * cluster.x * invratio, DensityCell * cluster.y * invratio};
    split.width = static_cast<long double>(cluster.wid) * DensityCell * invratio * kClusterSizeFactor;
    split.height = static_cast<long double>(cluster.hei) * DensityCell * invratio * kClusterSizeFactor;
    split.rotangle = 0;
    UpdateSplitCorners(split);
    // A box lying mostly on photos already found is one of them seen again.
    if (TakenScore(split, kClusterOverlapLimit, visual, takenMap) >= kClusterRejectScore)
      splits.pop_back();
    else
      MarkTaken(split, visual, takenMap);
  }
}

const TDetection& TSplitDetector::DetectSplits(const TRaster& raster, const TCalibrationParams& calibration,
                                               std::int32_t imageDpi, const TDetectionProgress& progress,
                                               const TDetectOptions& options) {
  // The raster is 24-bit colour already: every loader makes it so.
  ThrowIfCancelled(options.cancel);

  // Refinement's one pass over the pixels needs nothing of detection: it runs on the
  // work pool while the analysis and the corner passes keep this thread busy.
  TTask<TCellStats> refinementCells;
  if (options.refineEdges && !raster.IsEmpty())
    refinementCells = TWorkPool::Shared().Submit([&raster, dpi = imageDpi] {
      return RefinementCells(raster, dpi, 1);
    });

  // The analysis, into the spare record so that a failure of its setup leaves the last
  // result whole.
  ResetForAnalysis(FSpare);
  std::optional<std::string> analysisError = RecognizeImage(raster, FSpare);
  TLastResultKeeper lastResult(FLast, FSpare, FSpareTaken, FSpareEdge);
  FLast.analysisError = std::move(analysisError);
  TVisual& visual = FLast.visual;

  const int border = BorderWidth(visual, calibration.ignoreEdges);

  ClearToGrid(FLast.takenMap, visual);
  ClearToGrid(FLast.edgeMap, visual);

  TSplitList& splits = FLast.splits;
  splits.clear();

  TFitContext fitting{visual, FLast.takenMap, splits, 0, imageDpi, calibration, raster.Width(), raster.Height()};
  // Fitting needs the passes in order, finding their corners does not: they read the
  // record only. So this thread and a helper task take the next pass whose corners are
  // still to be found, and this thread fits each pass as soon as its corners are there.
  {
    constexpr int passes = static_cast<int>(kPassMaskCodes.size());
    std::atomic<int> nextPass{0};
    std::array<std::atomic<bool>, passes> found{};
    // A pass the helper failed on carries its exception to the fitting thread.
    std::array<std::exception_ptr, passes> failures;
    const auto find = [&](int k, std::size_t worker) {
      const auto at = static_cast<std::size_t>(k);
      TMapArray& edgeMap = k == passes - 1 ? FLast.edgeMap : FCornerEdges[worker];
      FindCornersInView(visual, kPassMaskCodes[at], border, calibration, edgeMap, FPassCorners[at],
                        FCornerScratch[worker]);
    };
    const auto markFound = [&](int k) {
      found[static_cast<std::size_t>(k)].store(true, std::memory_order_release);
      found[static_cast<std::size_t>(k)].notify_one();
    };
    // The helper takes no pass once cancelled, but finishes the one it has: this thread
    // may be waiting for it.
    TTask<void> helper = TWorkPool::Shared().Submit([&] {
      for (int k = 0; !Cancelled(options.cancel) && (k = nextPass++) < passes;) {
        try {
          find(k, 1);
        } catch (...) {
          failures[static_cast<std::size_t>(k)] = std::current_exception();
          markFound(k);
          return;
        }
        markFound(k);
      }
    });
    for (int k = 0; k < passes; ++k) {
      ThrowIfCancelled(options.cancel);
      const auto at = static_cast<std::size_t>(k);
      while (!found[at].load(std::memory_order_acquire)) {
        ThrowIfCancelled(options.cancel);
        const int next = nextPass++;
        if (next < passes) {
          find(next, 0);
          markFound(next);
        } else {
          found[at].wait(false, std::memory_order_acquire);
        }
      }
      if (failures[at])
        std::rethrow_exception(failures[at]);
      visual.selectedmap = kPassMaskCodes[at];
      fitting.method = visual.selectedmap;
      FitSplitsFromCorners(FPassCorners[at], fitting);
      Report(progress, PassProgress(k + 1));
    }
  }
  // The border bands as each pass would have written them into its mask, in pass order.
  for (const std::int32_t code : kPassMaskCodes)
    ClearMaskBorder(visual, code, border);

  Report(progress, kProgressBeforeColorClusters);
  ThrowIfCancelled(options.cancel);
  ClusterFallback(visual, visual.mask_color, kMethodClusterColor, FLast.takenMap, splits, imageDpi);
  Report(progress, kProgressBeforeBrightnessClusters);
  ThrowIfCancelled(options.cancel);
  ClusterFallback(visual, visual.mask_background5, kMethodClusterBrightness, FLast.takenMap, splits, imageDpi);

  // Refinement's trace is the evidence the splits' confidence is judged from.
  TRefineTrace ownTrace;
  TRefineTrace* trace = options.trace != nullptr ? options.trace : &ownTrace;
  *trace = {};
  if (options.refineEdges) {
    if (progress)
      progress(kRefiningSplitsProgress, kRefiningSplitsText);
    ThrowIfCancelled(options.cancel);
    TRefineOptions refine = options.refine;
    refine.autoExpand = calibration.autoExpand;
    splits = refinementCells.Valid()
                 ? RefineSplits(raster, std::move(splits), imageDpi, refinementCells.Get(), refine, options.cancel,
                                trace)
                 : RefineSplits(raster, std::move(splits), imageDpi, refine, options.cancel, trace);
    if (options.printsOnPages)
      FindPrintsOnPages(raster, calibration, imageDpi, refine, options.cancel, splits, *trace);
  }

  OrderSplits(splits);
  TScanDoubt doubt = AssessSplits(splits, *trace, raster.Width(), imageDpi);
  FLast.doubt = std::move(doubt);
  std::swap(FLastCorners, FPassCorners.back());
  lastResult.Keep();
  return FLast;
}

TDetection DetectSplits(const TRaster& raster, const TCalibrationParams& calibration, std::int32_t imageDpi,
                        const TDetectionProgress& progress, const TDetectOptions& options) {
  TSplitDetector detector;
  detector.DetectSplits(raster, calibration, imageDpi, progress, options);
  return std::move(detector.Last());
}

} // namespace fq
