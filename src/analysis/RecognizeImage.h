// The image analysis: a scan reduced to maps, background statistics and masks.
#pragma once

#include "analysis/Profiling.h"
#include "analysis/Visual.h"
#include "imaging/Raster.h"

#include <optional>
#include <string>

namespace fq {

// Analyses raster into visual in eighteen stages, in this order, timing each with
// profiler.ProfileStage under its name (the profiler is restarted first, so afterwards
// it holds this run's stages):
//    1 "Array setup"  grid size, fourteen maps sized and zeroed, histograms cleared
//    2 "Shrink & HSV map"  map_brightness, map_color, map_saturation
//    3 "Entropy map"  map_entropy, map_entropy_ext
//    4 "Denoise entropy map"  map_entropy_denoise
//    5 "Low entropy colors and brightnesses collection"  background_hue, _bri2, _sat, _hue2
//    6 "Select most frequent color values"  chosen_hue
//    7 "Create mask based on top color values"  mask_background2
//    8 "Select most frequent color values regardless entropy"  chosen_hue2
//    9 "Create mask based on top color values regardless entropy"  mask_color
//   10 "Select most frequent sat values"  chosen_sat
//   11 "Create mask based on top sat values"  mask_saturation
//   12 "Collect common background brightnesses in LOW SAT areas"  background_bri3
//   13 "Select most frequent bg bri in LOW SAT areas"  chosen_bri3
//   14 "Collect common background brightnesses"  background_bri
//   15 "Select most frequent bg bri"  chosen_bri
//   16 "Select most frequent brightnesses"  chosen_bri2
//   17 "Create mask, mask3 and mask5 based on top brightness lists"  mask_background3, 5, mask_background
//   18 "Create combined mask"  mask_background4, mask_super
// Fills every field of visual except filename, selectedmap, dwidth, dheight and the two
// density maps, which it leaves as they were. The grid's shorter side is 400 cells
// (units: analysis cells; see AnalysisGrid.h for the rounding). Reads no setting and no
// global state.
//
// Stage 1 failing (an empty raster, a grid too large: EAnalysisError; memory:
// std::bad_alloc) throws to the caller. A failure in a later stage stops the analysis
// at once and returns the text for the window to show, "Error during image preparation,
// shrink. x=<column>, y=<row>" with the counters of the cell stage in progress; visual
// then keeps what the finished stages and the broken one wrote. Returns nothing when
// every stage finished.
[[nodiscard]] std::optional<std::string> RecognizeImage(const TRaster& raster, TVisual& visual,
                                                        TStageProfiler& profiler);

// The same, with the stage times thrown away.
[[nodiscard]] std::optional<std::string> RecognizeImage(const TRaster& raster, TVisual& visual);

// The message of a failed analysis at cell column x, row y.
[[nodiscard]] std::string ImagePreparationErrorText(int x, int y);

} // namespace fq
