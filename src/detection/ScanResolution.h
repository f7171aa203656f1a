// The resolution a scan is measured at. A file's resolution record is believed only when
// the scan it describes could be a flatbed's: copies shrunk for mail or the web keep the
// 600 dpi of the scan they were made from, and pictures of every kind say 72 or 96 dpi
// whatever they show. Detection sizes its work in inches, so a resolution that cannot be
// true would make a whole bed look like a stamp, or a stamp like a whole bed.
#pragma once

#include <string>

namespace fq {

// A scan whose longer side, at the resolution its file gives, is at least
// kShortestScanLong and at most kLongestScanLong inches could be a flatbed scan of prints:
// the bed or a part of it holding at least a print of 6 x 4 inch, on any bed up to the
// 12.2 x 17.2 inch of the largest ones. Shrunk to half its pixels, a whole-bed scan of
// A4 or Letter falls below the shortest.
inline constexpr double kShortestScanLong = 6.0;
inline constexpr double kLongestScanLong = 18.0;

// A scan whose resolution cannot be believed is taken for a whole bed of this size
// (inches): the short side of Letter and the long side of A4, the beds most scans are made on.
inline constexpr double kAssumedBedShort = 8.5;
inline constexpr double kAssumedBedLong = 11.7;

enum class TResolutionSource {
  File,     // the file's resolution record (or, without one, the loaders' 96 dpi) is believable
  ScanSize, // taken from the scan's pixels as those of a whole bed
};

struct TScanResolution {
  int dpi = 0;
  TResolutionSource source = TResolutionSource::File;
  // Without the file's resolution: what the file said and what was taken, in a line for
  // the log ("The file says 600 DPI, which would make the scan 1.2 x 1.7 inches, smaller
  // than a scanner's bed; it is measured at 85 DPI, as a whole bed."); else empty.
  std::string note;
};

// The resolution to measure a width x height scan at, given the resolution its file
// records (fileDpi; recorded false when the file has none and fileDpi is the loaders'
// default). Where the file's cannot be true, the scan is taken for a whole bed of
// kAssumedBedShort x kAssumedBedLong inches, whichever way it lies, at the larger of the
// two resolutions its sides give. A raster without pixels keeps the file's resolution.
[[nodiscard]] TScanResolution JudgeScanResolution(int width, int height, int fileDpi, bool recorded);

// The words of a source for --json and the log: "file" or "scan size".
[[nodiscard]] const char* ResolutionSourceName(TResolutionSource source);

} // namespace fq
