/*
 * Runs the eighteen analysis stages on one raster in a fixed order, each filling TVisual fields
 * that later stages read, and marks each finished stage on the profiler. One TStageCursor is
 * shared by the cell stages so that the error text can name where a stage stood. Errors from
 * SetupAnalysisGrid go to the caller; any std::exception from a later stage ends the run and
 * becomes the returned message.
 */
#include "analysis/RecognizeImage.h"

#include "analysis/AnalysisGrid.h"
#include "analysis/BackgroundStatistics.h"
#include "analysis/EntropyMaps.h"
#include "analysis/Masks.h"
#include "analysis/StageCursor.h"

#include <exception>

namespace fq {

// Example: x=12, y=340 gives "Error during image preparation, shrink. x=12, y=340".
std::string ImagePreparationErrorText(int x, int y) {
  return "Error during image preparation, shrink. x=" + std::to_string(x) + ", y=" + std::to_string(y);
}

std::optional<std::string> RecognizeImage(const TRaster& raster, TVisual& visual, TStageProfiler& profiler) {
  // The empty name clears the profiler's earlier results and restarts its clock, so the "Array
  // setup" entry times SetupAnalysisGrid alone.
  profiler.ProfileStage("");

  // Memory for the maps and a picture that cannot be analysed are the caller's to report.
  SetupAnalysisGrid(raster, visual);
  profiler.ProfileStage("Array setup");

  // Declared outside the try so that the catch can still read where the failing stage stopped.
  TStageCursor cursor;
  try {
    BuildBaseMaps(raster, visual, cursor);
    profiler.ProfileStage("Shrink & HSV map");

    BuildEntropyMaps(visual, cursor);
    profiler.ProfileStage("Entropy map");

    DenoiseEntropyMap(visual, cursor);
    profiler.ProfileStage("Denoise entropy map");

    CollectQuietCellHistograms(visual, cursor);
    profiler.ProfileStage("Low entropy colors and brightnesses collection");

    // Needs background_hue complete from the collection stage; the resulting chosen_hue is what
    // the next mask call compares map_color against.
    visual.chosen_hue = SelectTopValues(visual.background_hue, ChosenHueTenths, TLimitRounding::lrRound);
    profiler.ProfileStage("Select most frequent color values");

    TopValueMask(visual.map_color, visual.chosen_hue, HueMaskTolerance, visual.mask_background2);
    profiler.ProfileStage("Create mask based on top color values");

    visual.chosen_hue2 = SelectTopValues(visual.background_hue2, ChosenHue2Tenths, TLimitRounding::lrRound);
    profiler.ProfileStage("Select most frequent color values regardless entropy");

    TopValueMask(visual.map_color, visual.chosen_hue2, ColorMaskTolerance, visual.mask_color);
    profiler.ProfileStage("Create mask based on top color values regardless entropy");

    visual.chosen_sat = SelectTopValues(visual.background_sat, ChosenSatTenths, TLimitRounding::lrRound);
    profiler.ProfileStage("Select most frequent sat values");

    TopValueMask(visual.map_saturation, visual.chosen_sat, SaturationMaskTolerance, visual.mask_saturation);
    profiler.ProfileStage("Create mask based on top sat values");

    CollectLowEntropyBrightness(visual, cursor);
    profiler.ProfileStage("Collect common background brightnesses in LOW SAT areas");

    // The brightness selections pass lrTrunc, while the hue and saturation selections pass
    // lrRound.
    visual.chosen_bri3 = SelectTopValues(visual.background_bri3, ChosenBri3Tenths, TLimitRounding::lrTrunc);
    profiler.ProfileStage("Select most frequent bg bri in LOW SAT areas");

    CollectBackgroundHueBrightness(visual, cursor);
    profiler.ProfileStage("Collect common background brightnesses");

    visual.chosen_bri = SelectTopValues(visual.background_bri, ChosenBriTenths, TLimitRounding::lrTrunc);
    profiler.ProfileStage("Select most frequent bg bri");

    visual.chosen_bri2 = SelectTopValues(visual.background_bri2, ChosenBri2Tenths, TLimitRounding::lrTrunc);
    profiler.ProfileStage("Select most frequent brightnesses");

    // Compares against chosen_bri3, chosen_bri and chosen_bri2, so it must follow all three
    // selections above.
    BuildBrightnessMasks(visual, cursor);
    profiler.ProfileStage("Create mask, mask3 and mask5 based on top brightness lists");

    // mask_super votes over mask_background2, mask_background and mask_background5, so this stage
    // comes after the masks it reads.
    BuildCombinedMasks(visual, cursor);
    profiler.ProfileStage("Create combined mask");
  } catch (const std::exception&) {
    // The window shows this text; the record keeps what was written so far.
    return ImagePreparationErrorText(cursor.x, cursor.y);
  }
  // No text means success; the caller shows a message only when one is returned.
  return std::nullopt;
}

// The stage times go into a local profiler and are dropped when it returns.
std::optional<std::string> RecognizeImage(const TRaster& raster, TVisual& visual) {
  TStageProfiler profiler;
  return RecognizeImage(raster, visual, profiler);
}

} // namespace fq
