// The resolution a scan is measured at: the file's when the scan could be a flatbed's,
// else the one that makes it a whole bed; and detection on a copy shrunk for the web.
#include "detection/DetectSplits.h"
#include "detection/ScanResolution.h"

#include "PrintScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fq {
namespace {

TEST(ScanResolution, TheFilesResolutionIsBelievedOnlyWhenTheScanCouldBeABeds) {
  struct Case {
    const char* what;
    int width, height, fileDpi;
    bool recorded;
    int dpi;
    TResolutionSource source;
    const char* note; // the start of the log line; empty: none
  };
  const std::vector<Case> cases{
      {"a Letter bed at 300 dpi", 2550, 3300, 300, true, 300, TResolutionSource::File, ""},
      {"an A4 bed at 600 dpi", 4961, 7016, 600, true, 600, TResolutionSource::File, ""},
      {"an A3 bed at 1200 dpi, lying", 19843, 14031, 1200, true, 1200, TResolutionSource::File, ""},
      {"a region of one 6 x 4 print at 600 dpi", 3600, 2400, 600, true, 600, TResolutionSource::File, ""},
      {"a file without a record, believable at 96", 1200, 1600, 96, false, 96, TResolutionSource::File, ""},
      {"a copy at 85 dpi of pixels still saying 600", 707, 1000, 600, true, 85, TResolutionSource::ScanSize,
       "The file says 600 DPI, which would make the scan 1.2 x 1.7 inches, smaller than a scanner's bed; it is "
       "measured at 85 DPI, as a whole bed."},
      {"a Letter bed shrunk to half its pixels, still saying 300", 1275, 1650, 300, true, 150,
       TResolutionSource::ScanSize, "The file says 300 DPI, which would make the scan 4.2 x 5.5 inches, smaller"},
      {"a camera's picture saying 72", 4000, 3000, 72, true, 353, TResolutionSource::ScanSize,
       "The file says 72 DPI, which would make the scan 55.6 x 41.7 inches, larger than a scanner's bed"},
      {"an A4 bed at 300 dpi in a file without a record", 2480, 3508, 96, false, 300, TResolutionSource::ScanSize,
       "The file records no resolution; it is measured at 300 DPI, as a whole bed."},
      {"a resolution of nothing", 2550, 3300, 0, true, 300, TResolutionSource::ScanSize, "The file records no"},
      {"a raster without pixels", 0, 0, 600, true, 600, TResolutionSource::File, ""},
  };
  for (const Case& c : cases) {
    const TScanResolution judged = JudgeScanResolution(c.width, c.height, c.fileDpi, c.recorded);
    EXPECT_EQ(judged.dpi, c.dpi) << c.what;
    EXPECT_EQ(judged.source, c.source) << c.what;
    EXPECT_EQ(judged.note.rfind(c.note, 0), 0u) << c.what << ": " << judged.note;
    EXPECT_EQ(judged.note.empty(), std::string(c.note).empty()) << c.what;
  }
}

// Three prints on an A4 bed drawn at 60 dpi of pixels, as a copy shrunk for mail is.
std::vector<TPrint> PrintsAt60Dpi() {
  std::vector<TPrint> prints{
      {.cx = 200, .cy = 150, .width = 360, .height = 240, .angle = 1.5},  // 6 x 4 inch
      {.cx = 130, .cy = 480, .width = 210, .height = 300, .angle = -2.0}, // 3.5 x 5
      {.cx = 380, .cy = 480, .width = 210, .height = 300, .angle = 0.8},
  };
  prints[1].base[0] = 190;
  prints[1].base[1] = 90;
  prints[1].base[2] = 60;
  prints[2].base[0] = 70;
  prints[2].base[1] = 170;
  prints[2].base[2] = 90;
  return prints;
}

// The copy still says 600 dpi. Measured at that, the whole bed is 0.85 x 1.2 inch and
// refinement takes each print for a stamp; measured at the 60 dpi its size gives, every
// print is found to the pixel, as on the scan it was made from.
TEST(ScanResolution, ACopyShrunkToSixtyDotsPerInchIsFoundPrintByPrint) {
  const std::vector<TPrint> prints = PrintsAt60Dpi();
  const TRaster scan = DrawScene(510, 702, 236, prints);
  const TScanResolution judged = JudgeScanResolution(scan.Width(), scan.Height(), 600, true);
  ASSERT_EQ(judged.dpi, 60);
  TDetectOptions options;
  options.refineEdges = true;
  const auto found = [&](int dpi) {
    const TDetection detection = DetectSplits(scan, TCalibrationParams{}, dpi, {}, options);
    int exact = 0;
    for (const TPrint& print : prints)
      exact += BestOverlap(detection.splits, print) >= 0.95L ? 1 : 0;
    return std::pair{exact, detection.splits.size()};
  };
  EXPECT_EQ(found(judged.dpi), std::pair(3, std::size_t{3}));
  EXPECT_LT(found(600).first, 3) << "the file's resolution no longer misleads detection: this test shows nothing";
}

// Every second pixel both ways, each the mean of the four it stands for.
TRaster HalfOf(const TRaster& raster) {
  TRaster half(raster.Width() / 2, raster.Height() / 2);
  for (int y = 0; y < half.Height(); ++y) {
    const std::uint8_t* upper = raster.Row(2 * y);
    const std::uint8_t* lower = raster.Row(2 * y + 1);
    std::uint8_t* out = half.Row(y);
    for (int x = 0; x < 3 * half.Width(); ++x) {
      const int at = 6 * (x / 3) + x % 3;
      out[x] = static_cast<std::uint8_t>((upper[at] + upper[at + 3] + lower[at] + lower[at + 3] + 2) / 4);
    }
  }
  return half;
}

// A Letter bed at 300 dpi and the same scan shrunk to half its pixels, its file still
// saying 300: the half is measured at 150 and gives the same splits, halved.
TEST(ScanResolution, AScanShrunkToHalfItsPixelsGivesTheSameSplitsHalved) {
  std::vector<TPrint> prints;
  for (const TPrint& print : PrintsAt60Dpi()) {
    TPrint at300 = print;
    at300.cx = 5 * print.cx + 100;
    at300.cy = 5 * print.cy + 60;
    at300.width = 5 * print.width;
    at300.height = 5 * print.height;
    prints.push_back(at300);
  }
  const TRaster full = DrawScene(2550, 3300, 236, prints);
  const TRaster half = HalfOf(full);
  const int halfDpi = JudgeScanResolution(half.Width(), half.Height(), 300, true).dpi;
  ASSERT_EQ(halfDpi, 150);
  TDetectOptions options;
  options.refineEdges = true;
  const TSplitList large = DetectSplits(full, TCalibrationParams{}, 300, {}, options).splits;
  const TSplitList small = DetectSplits(half, TCalibrationParams{}, halfDpi, {}, options).splits;
  ASSERT_EQ(large.size(), prints.size());
  ASSERT_EQ(small.size(), large.size());
  for (std::size_t i = 0; i < large.size(); ++i) {
    const TFrame& split = large[i];
    // A pixel of the half is two of the whole, its centre half a pixel further in.
    ExpectNear(small[i],
               SplitAt((split.centerpt.X + 0.5) / 2 - 0.5, (split.centerpt.Y + 0.5) / 2 - 0.5, split.width / 2,
                       split.height / 2, split.rotangle),
               1.0, 0.3, "split " + std::to_string(i));
  }
}

} // namespace
} // namespace fq
