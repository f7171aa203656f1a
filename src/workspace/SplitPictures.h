// The pictures of splits cut out of a scan, for the previews and the zoom window. They
// read only their arguments, so that they can run on the work pool while the window
// shows another scan.
#pragma once

#include "detection/DetectSplits.h"
#include "detection/Frame.h"
#include "imaging/Cancellation.h"
#include "imaging/ExtractSplit.h"
#include "imaging/Raster.h"

#include <optional>
#include <vector>

namespace fq {

// The picture of one split cut out of the scan; nothing for a split too large to cut out
// (it shows no preview; saving reports it).
[[nodiscard]] std::optional<TFQBitmap> SplitPicture(const TRaster& raster, const TFrame& split, TFQAntiAlias mode,
                                                    bool thumbOnly);

// The previews of every split, cut out on every thread of the pool a round of as many
// as there are threads at a time, each round told in order: so the progress (75 to 100)
// follows the previews as they are cut out. Throws ECancelled when cancel is raised.
[[nodiscard]] std::vector<std::optional<TFQBitmap>> CutOutPictures(const TRaster& raster, const TSplitList& splits,
                                                                   const TDetectionProgress& report,
                                                                   const TCancelFlag* cancel = nullptr);

} // namespace fq
