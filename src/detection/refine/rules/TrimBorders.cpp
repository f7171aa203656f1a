/*
 * Trims the white border from each split in place, except splits kept as fitted, optionally
 * logging each trim.
 */
#include "detection/refine/rules/TrimBorders.h"

#include "detection/refine/WhiteBorders.h"

#include <optional>

namespace fq {

void TrimBorders(const TRaster& raster, double k, std::vector<TSnappedSplit>& splits, std::vector<TRuleEvent>* events) {
  for (TSnappedSplit& split : splits) {
    // A fitted split has no snapped edges to measure a border inward from.
    if (split.asFitted)
      continue;
    if (const std::optional<TEdgeRect> picture = TrimWhiteBorder(raster, split.rect, k)) {
      if (events != nullptr)
        events->push_back({"white border trimmed", split.rect, *picture});
      split.rect = *picture;
    }
  }
}

} // namespace fq
