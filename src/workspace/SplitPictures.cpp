/*
 * Cuts split pictures out of a scan. SplitPicture rounds the split's four rotated corners and its
 * sizes to integers, hands them to ExtractSplit together with the mirrors and the turn, and turns
 * any std::exception into an empty result. CutOutPictures cuts thumbnails on the shared work pool
 * in rounds of as many splits as the pool has threads. After each round it reports progress for
 * each split of that round in order.
 */
#include "workspace/SplitPictures.h"

#include "detection/Rounding.h"
#include "imaging/WorkPool.h"

#include <algorithm>
#include <string>

namespace fq {

std::optional<TFQBitmap> SplitPicture(const TRaster& raster, const TFrame& split, TFQAntiAlias mode, bool thumbOnly) {
  TSplitCorners corners{};
  for (std::size_t c = 0; c < 4; ++c) {
    corners[c] = {RoundToInt(split.rotpts[c].X), RoundToInt(split.rotpts[c].Y)};
  }
  try {
    // Width and height are rounded in the same way as the corners, so the cut-out matches the
    // corner geometry.
    return ExtractSplit(raster, corners, RoundToInt(split.width), RoundToInt(split.height), split.fliphorz,
                        split.flipvert, split.rotate, mode, thumbOnly);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<std::optional<TFQBitmap>> CutOutPictures(const TRaster& raster, const TSplitList& splits,
                                                     const TDetectionProgress& report, const TCancelFlag* cancel) {
  const std::size_t count = splits.size();
  // Each round has as many tasks as the pool runs at once, so progress can be reported between
  // rounds.
  const auto round = static_cast<std::size_t>(TWorkPool::Shared().Concurrency());
  std::vector<std::optional<TFQBitmap>> pictures(count);
  for (std::size_t first = 0; first < count; first += round) {
    const std::size_t last = std::min(count, first + round);
    TWorkPool::Shared().ForEach(
        last - first,
        [&](std::size_t k) { pictures[first + k] = SplitPicture(raster, splits[first + k], aaNone, true); },
        {.cancel = cancel});
    if (!report)
      continue;
    for (std::size_t n = first; n < last; ++n) {
      // Maps the splits onto 25 points of progress. With 4 splits, split 1 reports 75 + 6 = 81 and
      // split 4 reports 75 + 25 = 100.
      const long double share = 25.0L / static_cast<long double>(count) * static_cast<long double>(n + 1);
      report(75 + RoundToInt(share), "Creating split #" + std::to_string(n + 1));
    }
  }
  return pictures;
}

} // namespace fq
