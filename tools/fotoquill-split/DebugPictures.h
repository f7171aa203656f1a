// Pictures for a developer who wants to see why refinement cut a split or left it whole.
#pragma once

#include "detection/Frame.h"
#include "detection/refine/RefineTrace.h"
#include "imaging/Raster.h"

#include <filesystem>
#include <string>

namespace fq {

// Writes, into folder (made when missing), <stem>.debug.png: the scan reduced to at most
// 1600 px across, the splits as fitted in red, as refined in green, each seam looked at as
// a line (cut along: blue; else yellow, dimmer the lower its score) with its number, and
// each rule's change with its number (the split it made in magenta, one it dropped in
// grey); <stem>.seams.txt: one line per seam, its number, score, thin-line score, ends in
// raster pixels and whether it was cut along; and <stem>.rules.txt: one line per change a
// rule of refinement made, in the order they were made, its number, the rule's name and
// the split before and after ("none" where the rule added or dropped one), each as centre
// (raster pixels, as in --json), width, height and angle, unexpanded; tab-separated. Throws std::runtime_error when a file cannot be written.
void WriteDebugPictures(const std::filesystem::path& folder, const std::string& stem, const TRaster& raster,
                        const TRefineTrace& trace, const TSplitList& refined);

} // namespace fq
