// The detection driver: a scan in, the photos on it out as splits in reading order.
// It names nothing and touches no file: the caller names the splits by position.
#pragma once

#include "analysis/MapArray.h"
#include "analysis/Visual.h"
#include "detection/CalibrationParams.h"
#include "detection/Corners.h"
#include "detection/Frame.h"
#include "detection/refine/RefineSplits.h"
#include "detection/refine/SplitConfidence.h"
#include "imaging/Cancellation.h"
#include "imaging/Raster.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace fq {

// Told the progress of a run: a percentage and the text to show beside it.
using TDetectionProgress = std::function<void(int percent, const std::string& text)>;

inline constexpr const char* kFindingSplitsText = "Finding splits";
inline constexpr const char* kRefiningSplitsText = "Refining splits";
inline constexpr int kRefiningSplitsProgress = 78;

// How a run treats the fitted splits before ordering them. Off by default: then the run
// is the plain driver.
struct TDetectOptions {
  // Moves the splits onto the prints' edges at full resolution (RefineSplits) between
  // the cluster fallbacks and the ordering, at the scan's resolution.
  bool refineEdges = false;
  // Options of the refinement; its auto expand is taken from the calibration.
  TRefineOptions refine;
  // When given and raised, the run stops at its next step (a corner pass, a fallback,
  // the refinement of a split) with ECancelled.
  const TCancelFlag* cancel = nullptr;
  // When given, the refinement leaves in it what it started from, the seams it looked at,
  // every change its rules made and what it saw of the splits it returned (for a
  // developer's pictures and lists); emptied when refineEdges is off.
  TRefineTrace* trace = nullptr;
  // With refineEdges: a split that is an album page is looked at again alone, and the
  // prints found on it take its place (FindPrintsOnPages). Off for that look itself.
  bool printsOnPages = true;
};

// The mask code of each corner pass, in the order the passes run.
inline constexpr std::array<std::int32_t, 11> kPassMaskCodes{1, 2, 4, 3, 9, 10, 5, 11, 7, 6, 8};

// Cluster fallback: boxes are enlarged by this factor; a box whose TakenScore (limit
// 5000) reaches 10 lies on photos already found and is dropped.
inline constexpr long double kClusterSizeFactor = 1.05L;
inline constexpr int kClusterOverlapLimit = 5000;
inline constexpr int kClusterRejectScore = 10;

// What a run leaves behind. The caller keeps it as the current detection: visual is the
// current analysis (the debug views and the cluster view read it), the maps are the
// run's work maps.
struct TDetection {
  TSplitList splits;   // in reading order, not named yet
  // How sure the run is of each split (in the splits' order) and what of the scan it
  // leaves unexplained; with refineEdges off every split is taken as sure.
  TScanDoubt doubt;
  TVisual visual;      // the analysis; its masks carry the border writes of the passes, selectedmap is 8
  TMapArray takenMap;  // 1 where an accepted split lies (analysis cells)
  TMapArray edgeMap;   // the edge cells of the last pass
  // The message of an analysis that broke off after its first stage, for the window to
  // show ("Error during image preparation, shrink. x=..., y=..."); detection went on
  // with what the analysis had made.
  std::optional<std::string> analysisError;
};

// The band along the grid's edge that the corner passes treat as background: 1, or with
// ignoreEdges min(Round(rwidth/200), Round(rheight/200)) raised to 1.
[[nodiscard]] int BorderWidth(const TVisual& visual, bool ignoreEdges);

// The percentage reported after corner pass k (1..11): Round(k/13 x 55) + 20.
[[nodiscard]] int PassProgress(int pass);

// Appends a split for every cluster FindClusters finds on mask (a mask of visual) beside
// takenMap: centre 3 x cluster centre x invratio, size 3 x cluster size x invratio x
// 1.05, no skew, method code. A split whose TakenScore(5000) reaches 10 is removed
// again; the others are painted into takenMap. Each is readied by InitDetectedSplit
// (method code, ScanDPI imageDpi).
void ClusterFallback(TVisual& visual, const TMapArray& mask, std::int32_t code, TMapArray& takenMap,
                     TSplitList& splits, std::int32_t imageDpi);

// Runs detection on a scan and keeps the memory of one run for the next, so that a new
// scan of the same size needs no fresh memory for the analysis and the work maps.
class TSplitDetector {
public:
  // Detects the photos on raster, in this order: the analysis into a fresh record; the
  // border width; TakenMap cleared; the eleven corner passes of kPassMaskCodes, each
  // FindCorners then FitSplitsFromCorners and a report of PassProgress(k) "Finding
  // splits" (the corners of later passes are found on a second thread meanwhile: each
  // pass's view is the same whenever it is read, and the masks' border bands are
  // written in pass order before the fallbacks); 71 "Finding splits" and the cluster fallback on mask_color (method 99); 75
  // "Finding splits" and the fallback on mask_background5 (method 98); OrderSplits.
  // Returns the run's result, valid until the next run. A failure of the analysis's
  // first stage (EAnalysisError for an empty raster, std::bad_alloc) throws and leaves
  // the previous result as it was, and so does a failure of any later step, on any
  // thread (std::bad_alloc included), and a cancel (ECancelled, see TDetectOptions).
  // Reads no setting and no file: calibration and progress (may be empty) come in here.
  // Every split is readied by InitDetectedSplit with the mask code of the pass that
  // found it (98 or 99 for the fallbacks) and imageDpi, the scan's resolution; names
  // are left empty.
  const TDetection& DetectSplits(const TRaster& raster, const TCalibrationParams& calibration,
                                 std::int32_t imageDpi, const TDetectionProgress& progress = {},
                                 const TDetectOptions& options = {});

  [[nodiscard]] const TDetection& Last() const { return FLast; }
  // The corners the last corner pass of the last run found (analysis cells), for the
  // window's debug view.
  [[nodiscard]] const TCorners& LastCorners() const { return FLastCorners; }
  [[nodiscard]] TDetection& Last() { return FLast; }

private:
  TDetection FLast;
  TVisual FSpare;          // the record the next analysis fills
  TMapArray FSpareTaken;   // the next run's work maps
  TMapArray FSpareEdge;
  TCorners FLastCorners; // of the last run's last pass
  // The corner passes' memory: each pass's corners, and the work memory and edge map of
  // each of the two threads that find them.
  std::array<TCorners, kPassMaskCodes.size()> FPassCorners;
  std::array<TCornerScratch, 2> FCornerScratch;
  std::array<TMapArray, 2> FCornerEdges;
};

// One run on fresh memory; see TSplitDetector::DetectSplits.
[[nodiscard]] TDetection DetectSplits(const TRaster& raster, const TCalibrationParams& calibration,
                                      std::int32_t imageDpi, const TDetectionProgress& progress = {},
                                      const TDetectOptions& options = {});

} // namespace fq
