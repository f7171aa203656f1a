// Trimming white borders: many people keep a print's white border as part of the print,
// many want only the picture.
//
// Evidence: the flat, paper-coloured band inside each side (see TrimWhiteBorder).
// Changes: every split found on its print's edges loses its print's border; a split kept
// as fitted was not found on its edges, and there is nothing to measure a border from.
// Pinned by: the trim-border cases of RefineSplitsTest and WhiteBordersTest.
#pragma once

#include "detection/refine/RefineTrace.h"
#include "detection/refine/SnappedSplit.h"
#include "imaging/Raster.h"

#include <vector>

namespace fq {

// Trims the splits in place; events, when given, receive one per split trimmed.
void TrimBorders(const TRaster& raster, double k, std::vector<TSnappedSplit>& splits,
                 std::vector<TRuleEvent>* events = nullptr);

} // namespace fq
