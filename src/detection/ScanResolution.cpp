/*
 * Decides the resolution a scan is measured at. The file's DPI is kept when it puts the scan's
 * longer side within the flatbed range. Otherwise the DPI is worked out from the pixels, taking
 * the scan as a whole bed, and a one-line note for the log says why. Inches formats a size with
 * one decimal for that note.
 */
#include "detection/ScanResolution.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fq {

namespace {

std::string Inches(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

} // namespace

TScanResolution JudgeScanResolution(int width, int height, int fileDpi, bool recorded) {
  TScanResolution judged;
  judged.dpi = fileDpi;
  if (width <= 0 || height <= 0)
    return judged;
  const double longSide = std::max(width, height);
  const double shortSide = std::min(width, height);
  if (fileDpi > 0) {
    const double longInches = longSide / fileDpi;
    // For example, 7000 px at 600 DPI is 11.7 inches, so the file's value stands.
    if (longInches >= kShortestScanLong && longInches <= kLongestScanLong)
      return judged;
  }
  judged.source = TResolutionSource::ScanSize;
  // Each side is measured against the bed side it would lie on. For example, 2000 x 1400 px gives
  // 2000/11.7 ≈ 170.9 and 1400/8.5 ≈ 164.7, and the larger rounds to 171 DPI.
  judged.dpi = std::max(1, static_cast<int>(std::lround(std::max(longSide / kAssumedBedLong, shortSide / kAssumedBedShort))));
  const std::string measured = "it is measured at " + std::to_string(judged.dpi) + " DPI, as a whole bed.";
  if (!recorded || fileDpi <= 0) {
    judged.note = "The file records no resolution; " + measured;
    return judged;
  }
  const double longInches = longSide / fileDpi;
  judged.note = "The file says " + std::to_string(fileDpi) + " DPI, which would make the scan " +
                Inches(width / static_cast<double>(fileDpi)) + " x " + Inches(height / static_cast<double>(fileDpi)) +
                " inches, " + (longInches < kShortestScanLong ? "smaller" : "larger") + " than a scanner's bed; " +
                measured;
  return judged;
}

const char* ResolutionSourceName(TResolutionSource source) {
  return source == TResolutionSource::File ? "file" : "scan size";
}

} // namespace fq
