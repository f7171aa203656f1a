// The image being worked on and everything that belongs to it: the scan, its resolution
// and name, the splits found on it and what was cut out of them. The main window owns
// one; the parts of the workspace are handed it by reference.
#pragma once

#include "output/Settings.h"
#include "detection/DetectSplits.h"
#include "detection/Frame.h"
#include "output/NamingContext.h"
#include "imaging/ExtractSplit.h"
#include "imaging/Raster.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fq {

struct TDocument {
  TRaster raster;                 // the working raster; empty before the first image
  std::int32_t ImageDPI = 96;     // its resolution
  std::vector<std::uint8_t> IccProfile; // its colour profile, kept for the photos; empty: none
  std::string SourceName;         // opened file's path, or a scan's base name + ".jpg"; "" before the first image
  std::int32_t W = 0;             // the scan size the splits refer to; 0 x 0 before the first image
  std::int32_t H = 0;
  TSplitList Splits;
  // The last extraction of each split (same index as Splits). SplitBitmaps[i] carries
  // the output size (OutWidth x OutHeight) and, after a full-size extraction (zoom
  // window), its picture; PreviewImages[i] is the picture the preview panel shows
  // (empty when none was made, for example a split of no area).
  std::vector<TFQBitmap> SplitBitmaps;
  std::vector<TRaster> PreviewImages;
  bool SplitsChanged = false;     // splits edited by hand since the image arrived
  TSplitDetector detector;        // the last detection run: CurrentVisual and the work maps

  // A scan is loaded exactly when it has a name.
  [[nodiscard]] bool HasScan() const { return !SourceName.empty(); }
};

// What naming a split needs, from the current image and the settings.
[[nodiscard]] inline TNamingContext NamingContext(const TDocument& document, const TSettings& settings) {
  TNamingContext context;
  context.sourceName = document.SourceName;
  context.outputFormat = SaveFileFormatFromInt(settings.FileFormat);
  context.outputFolder = settings.OutputFolder;
  context.imageDPI = document.ImageDPI;
  return context;
}

} // namespace fq
