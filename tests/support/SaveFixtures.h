// Tiny scans, splits and folders for the tests of saving, and the files they leave.
#pragma once

#include "detection/Frame.h"
#include "output/SaveSplits.h"
#include "imaging/ImageFile.h"
#include "imaging/Raster.h"
#include "support/TestFiles.h"
#include "support/TestSplit.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fq::test {

// A scan of 200 x 120: a red block at x 20..79, y 10..59, a blue one at x 110..169,
// y 60..109, white elsewhere. A split centred on a block samples only its colour.
inline TRaster TwoBlockScan() {
  TRaster scan = SolidRaster(200, 120, 255, 255, 255);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x) {
      std::uint8_t* pixel = scan.Row(y) + 3 * x;
      if (x >= 20 && x < 80 && y >= 10 && y < 60) {
        pixel[0] = 0, pixel[1] = 0, pixel[2] = 255;
      } else if (x >= 110 && x < 170 && y >= 60 && y < 110) {
        pixel[0] = 255, pixel[1] = 0, pixel[2] = 0;
      }
    }
  return scan;
}

// An upright split of a 300-DPI scan, not saved yet.
inline TFrame UnsavedSplitAt(long double cx, long double cy, long double w, long double h, std::string name,
                             TFileNameResult state = fnAvailable) {
  TFrame split = SplitAt(cx, cy, w, h, 0, {.name = std::move(name)});
  split.nameinfo = state;
  split.changed = true;
  split.ScanDPI = 300;
  return split;
}

// Three small splits inside the red block.
inline TSplitList ThreeSplits(const std::string& a, const std::string& b, const std::string& c) {
  return {UnsavedSplitAt(35, 30, 20, 16, a), UnsavedSplitAt(50, 30, 20, 16, b), UnsavedSplitAt(65, 30, 20, 16, c)};
}

inline TSaveSettings SettingsFor(const std::filesystem::path& folder, TSaveFileFormat format = sffPNG) {
  TSaveSettings settings;
  settings.fileFormat = format;
  settings.outputFolder = folder;
  return settings;
}

} // namespace fq::test
