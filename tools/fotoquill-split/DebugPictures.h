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
// a line (cut along: blue; else yellow, dimmer the lower its score) with its number; and
// <stem>.seams.txt: one line per seam, its number, score, thin-line
// score, ends in raster pixels and
// whether it was cut along. Throws std::runtime_error when a file cannot be written.
void WriteDebugPictures(const std::filesystem::path& folder, const std::string& stem, const TRaster& raster,
                        const TRefineTrace& trace, const TSplitList& refined);

} // namespace fq
