/*
 * Runs split detection on generated scans of a grey, grainy bed with textured prints, and checks
 * what a caller of DetectSplits and TSplitDetector sees. It covers reading order, unnamed splits,
 * progress percentages, border width and the cluster fallback. It checks that a reused detector
 * matches a fresh one, and that the two-thread corner passes match the passes run one after
 * another by hand. It checks that a cancel or a failed allocation leaves Last() and LastCorners()
 * as they were before the run. ScanWith builds each scan from TPrint rectangles, and
 * ExpectSameResult compares a detector's last result with a copy taken earlier.
 */
#include "analysis/Clusters.h"
#include "analysis/RecognizeImage.h"
#include "detection/DetectSplits.h"
#include "detection/FrameFitting.h"
#include "detection/OrderSplits.h"
#include "detection/SplitOverlap.h"
#include "detection/TakenMap.h"
#include "support/TestSplit.h"

#include "FailingAllocations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace fq {
namespace {

// This is an axis-parallel print rectangle for ScanWith. It has no angle, so its split is upright.
struct TPrint {
  int left, top, right, bottom; // raster pixels, right and bottom exclusive
};

// A light, slightly noisy bed with colourful, textured prints on it.
TRaster ScanWith(int width, int height, const std::vector<TPrint>& prints) {
  TRaster raster(width, height);
  // The fixed seed makes every scan deterministic. noise() is drawn for every pixel, even under a
  // print, so the bed grain at a pixel does not depend on which prints are painted.
  std::minstd_rand noise(3);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = raster.Row(y);
    for (int x = 0; x < width; ++x, p += 3) {
      const auto grain = static_cast<std::uint8_t>(noise() % 4);
      // The bed is grey, between 226 and 229 on all three channels.
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(226 + grain);
      // Where prints overlap, the later one in the list paints over the earlier one.
      for (const TPrint& print : prints)
        if (x >= print.left && x < print.right && y >= print.top && y < print.bottom) {
          // The first channel is a checkerboard of 16-pixel squares: for x = 20, y = 5, 20/16 +
          // 5/16 = 1 is odd, so the value is 170. The second channel ramps from 40 at the top to
          // under 190 at the bottom, and the third ramps from 60 at the left to under 210 at the
          // right.
          p[0] = static_cast<std::uint8_t>(((x / 16 + y / 16) % 2) ? 170 : 30);
          p[1] = static_cast<std::uint8_t>(40 + (y - print.top) * 150 / (print.bottom - print.top));
          p[2] = static_cast<std::uint8_t>(60 + (x - print.left) * 150 / (print.right - print.left));
        }
    }
  }
  return raster;
}

// The centre comes from the exclusive edges. For {120, 150, 560, 640} it is (340, 395), with a
// size of 440 x 490.
TFrame SplitOfPrint(const TPrint& print) {
  return test::SplitAt((print.left + print.right) / 2.0L, (print.top + print.bottom) / 2.0L, print.right - print.left,
                       print.bottom - print.top);
}

// The resolution every test scan claims; every split found records it.
constexpr std::int32_t kScanDpi = 150;

// The right print is listed first, so reading order has to move it after the left print.
const std::vector<TPrint> kTwoPrints{{700, 180, 1100, 700}, {120, 150, 560, 640}};

// Detection orders the splits and readies them, but names none: that is the caller's.
TEST(DetectSplits, FindsThePrintsInReadingOrderUnnamed) {
  const TRaster scan = ScanWith(1200, 900, kTwoPrints);
  const TDetection detection = DetectSplits(scan, TCalibrationParams{}, kScanDpi);

  EXPECT_FALSE(detection.analysisError.has_value());
  ASSERT_EQ(detection.splits.size(), 2u);
  // Reading order puts the left print first though it was painted second.
  EXPECT_GE(SplitIntersectionOverUnion(detection.splits[0], SplitOfPrint(kTwoPrints[1])), 0.9L);
  EXPECT_GE(SplitIntersectionOverUnion(detection.splits[1], SplitOfPrint(kTwoPrints[0])), 0.9L);
  for (std::size_t j = 0; j < 2; ++j) {
    const TFrame& split = detection.splits[j];
    EXPECT_EQ(split.filename, "");
    EXPECT_EQ(split.directory, "");
    EXPECT_EQ(split.nameinfo, fnUnknown);
    EXPECT_FALSE(split.changed);
    // The order is 1-based in reading order, while the cluster fallback alone leaves it at 0.
    EXPECT_EQ(split.order, static_cast<std::int32_t>(j + 1));
    EXPECT_EQ(split.rotate, rotNone);
    EXPECT_FALSE(split.fliphorz);
    EXPECT_FALSE(split.flipvert);
    EXPECT_EQ(split.ScanDPI, kScanDpi);
    // Only the range 1..11 is checked, which is the span of pass numbers that PassProgress takes.
    EXPECT_GE(split.method, 1);
    EXPECT_LE(split.method, 11);
  }
  EXPECT_EQ(detection.visual.selectedmap, 8);
  EXPECT_EQ(detection.visual.width, 1200);
  // The taken map and the edge map are on the reduced grid of rwidth x rheight cells, not on
  // raster pixels.
  EXPECT_EQ(detection.takenMap.Width(), detection.visual.rwidth);
  EXPECT_EQ(detection.edgeMap.Height(), detection.visual.rheight);
  // The middle of each print is taken; the bed between them is not.
  const double ratio = detection.visual.ratio;
  EXPECT_EQ(detection.takenMap.At(static_cast<int>(900 * ratio), static_cast<int>(440 * ratio)), 1u);
  EXPECT_EQ(detection.takenMap.At(static_cast<int>(340 * ratio), static_cast<int>(400 * ratio)), 1u);
  EXPECT_EQ(detection.takenMap.At(static_cast<int>(630 * ratio), static_cast<int>(800 * ratio)), 0u);
}

TEST(DetectSplits, ProgressAfterEveryPassAndBeforeEachFallback) {
  const TRaster scan = ScanWith(600, 450, {{100, 80, 300, 330}});
  std::vector<std::pair<int, std::string>> reports;
  const TDetection detection = DetectSplits(scan, TCalibrationParams{}, kScanDpi,
                                            [&](int percent, const std::string& text) { reports.emplace_back(percent, text); });
  // There are thirteen reports: one after each of the eleven passes (24 to 67), then 71 and 75
  // before the colour and the brightness fallbacks.
  const std::vector<int> expected{24, 28, 33, 37, 41, 45, 50, 54, 58, 62, 67, 71, 75};
  ASSERT_EQ(reports.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(reports[i].first, expected[i]) << i;
    EXPECT_EQ(reports[i].second, "Finding splits") << i;
  }
  // PassProgress gives the same figures as the first eleven reports. The cancel test relies on
  // this to name its stopping points.
  for (int k = 1; k <= 11; ++k)
    EXPECT_EQ(PassProgress(k), expected[static_cast<std::size_t>(k) - 1]) << k;
}

TEST(DetectSplits, PlainBedGivesNoSplits) {
  // A bed with no prints is not an error: the analysis succeeds and finds nothing.
  const TRaster scan = ScanWith(800, 600, {});
  const TDetection detection = DetectSplits(scan, TCalibrationParams{}, kScanDpi);
  EXPECT_TRUE(detection.splits.empty());
  EXPECT_FALSE(detection.analysisError.has_value());
}

TEST(DetectSplits, EmptyRasterThrowsAndKeepsTheLastResult) {
  TSplitDetector detector;
  const TRaster scan = ScanWith(1200, 900, kTwoPrints);
  detector.DetectSplits(scan, TCalibrationParams{}, kScanDpi);
  ASSERT_EQ(detector.Last().splits.size(), 2u);
  // Only that an exception is thrown is checked, not its type. After it, Last() still holds the
  // 1200 x 900 result.
  EXPECT_ANY_THROW(detector.DetectSplits(TRaster(), TCalibrationParams{}, kScanDpi));
  EXPECT_EQ(detector.Last().splits.size(), 2u);
  EXPECT_EQ(detector.Last().visual.width, 1200);
}

// A detector that keeps its memory gives what a fresh run gives, also after a run on a
// scan of another size.
TEST(DetectSplits, ReusedDetectorMatchesAFreshRun) {
  const TRaster scan = ScanWith(1200, 900, kTwoPrints);
  // This scan differs in size, and in the next run also in resolution, so anything sized or
  // recorded for it that stayed stale would show in the third run.
  const TRaster other = ScanWith(700, 1000, {{100, 100, 500, 600}});
  const TDetection fresh = DetectSplits(scan, TCalibrationParams{}, kScanDpi);

  TSplitDetector detector;
  detector.DetectSplits(scan, TCalibrationParams{}, kScanDpi);
  detector.DetectSplits(other, TCalibrationParams{}, 300);
  // This reference points into the detector's own last result.
  const TDetection& again = detector.DetectSplits(scan, TCalibrationParams{}, kScanDpi);

  ASSERT_EQ(again.splits.size(), fresh.splits.size());
  for (std::size_t i = 0; i < fresh.splits.size(); ++i) {
    EXPECT_EQ(again.splits[i].centerpt, fresh.splits[i].centerpt);
    EXPECT_EQ(again.splits[i].width, fresh.splits[i].width);
    EXPECT_EQ(again.splits[i].rotangle, fresh.splits[i].rotangle);
    EXPECT_EQ(again.splits[i].method, fresh.splits[i].method);
    EXPECT_EQ(again.splits[i].ScanDPI, fresh.splits[i].ScanDPI);
    EXPECT_EQ(again.splits[i].order, fresh.splits[i].order);
  }
  // The masks are compared whole, so cells left over from the 700 x 1000 run would fail the check.
  EXPECT_TRUE(again.visual.mask_super == fresh.visual.mask_super);
  EXPECT_TRUE(again.visual.mask_background == fresh.visual.mask_background);
  EXPECT_TRUE(again.visual.map_density == fresh.visual.map_density);
  EXPECT_EQ(again.visual.chosen_bri2, fresh.visual.chosen_bri2);
  EXPECT_TRUE(again.takenMap == fresh.takenMap);
  EXPECT_TRUE(again.edgeMap == fresh.edgeMap);
}

// The corner passes run on two threads; the result must be what one pass after another
// on one thread gives: the same splits, masks (border bands included), maps and corners.
TEST(DetectSplits, CornerPassesOnTwoThreadsMatchOnePassAfterAnother) {
  // There are three prints, and ignoreEdges widens the border band that FindCorners writes into
  // the masks.
  const TRaster scan = ScanWith(1200, 900, {{700, 180, 1100, 700}, {120, 150, 560, 640}, {150, 700, 600, 880}});
  TCalibrationParams calibration;
  calibration.ignoreEdges = true;
  TSplitDetector detector;
  const TDetection& detection = detector.DetectSplits(scan, calibration, kScanDpi);

  // This rebuilds the run by hand. Each pass code sets selectedmap and method, finds corners into
  // an edge map and a corner list that are shared across all passes, then fits splits from them.
  // The taken map filled by earlier passes keeps later passes off prints already found.
  TVisual visual;
  ASSERT_FALSE(RecognizeImage(scan, visual).has_value());
  const int border = BorderWidth(visual, calibration.ignoreEdges);
  TMapArray takenMap(visual.rwidth, visual.rheight);
  TMapArray edgeMap(visual.rwidth, visual.rheight);
  TSplitList splits;
  TFitContext fitting{visual, takenMap, splits, 0, kScanDpi, calibration, scan.Width(), scan.Height()};
  TCorners corners;
  for (const std::int32_t code : kPassMaskCodes) {
    visual.selectedmap = code;
    fitting.method = code;
    FindCorners(visual, border, calibration, edgeMap, corners);
    FitSplitsFromCorners(corners, fitting);
  }
  // The colour fallback runs before the brightness fallback, matching the order of the 71 and 75
  // reports.
  ClusterFallback(visual, visual.mask_color, kMethodClusterColor, takenMap, splits, kScanDpi);
  ClusterFallback(visual, visual.mask_background5, kMethodClusterBrightness, takenMap, splits, kScanDpi);
  OrderSplits(splits);

  ASSERT_EQ(detection.splits.size(), splits.size());
  EXPECT_GE(splits.size(), 3u);
  for (std::size_t i = 0; i < splits.size(); ++i) {
    EXPECT_EQ(detection.splits[i].centerpt, splits[i].centerpt);
    EXPECT_EQ(detection.splits[i].width, splits[i].width);
    EXPECT_EQ(detection.splits[i].height, splits[i].height);
    EXPECT_EQ(detection.splits[i].rotangle, splits[i].rotangle);
    EXPECT_EQ(detection.splits[i].method, splits[i].method);
    EXPECT_EQ(detection.splits[i].ScanDPI, splits[i].ScanDPI);
  }
  // Every mask is compared, so the border bands that each pass writes must match too.
  for (const auto mask : {&TVisual::mask_background, &TVisual::mask_background2, &TVisual::mask_background3,
                          &TVisual::mask_background4, &TVisual::mask_background5, &TVisual::mask_super,
                          &TVisual::mask_saturation, &TVisual::mask_color})
    EXPECT_TRUE(detection.visual.*mask == visual.*mask);
  EXPECT_EQ(detection.visual.selectedmap, visual.selectedmap);
  EXPECT_TRUE(detection.takenMap == takenMap);
  EXPECT_TRUE(detection.edgeMap == edgeMap);
  // objno is compared as well, so the threaded run must leave each corner with the same objno.
  ASSERT_EQ(detector.LastCorners().size(), corners.size());
  for (std::size_t i = 0; i < corners.size(); ++i) {
    EXPECT_EQ(detector.LastCorners()[i].pt, corners[i].pt);
    EXPECT_EQ(detector.LastCorners()[i].objno, corners[i].objno);
  }
}

// With edges ignored, the border is the smaller of rwidth/200 and rheight/200, each rounded half
// to even, and at least 1. Otherwise it is 1.
TEST(DetectSplits, BorderWidthFromTheGridWhenEdgesAreIgnored) {
  struct Case {
    int rwidth, rheight;
    bool ignoreEdges;
    int border;
  };
  const std::vector<Case> cases{{400, 550, false, 1}, {400, 550, true, 2},  // min(2, Round(2.75) = 3)
                                {500, 400, true, 2},                        // Round(2.5) = 2, ties to even
                                {700, 1000, true, 4},                       // Round(3.5) = 4, Round(5) = 5
                                {400, 100, true, 1}};                       // Round(0.5) = 0, raised to 1
  for (const Case& c : cases) {
    TVisual visual;
    visual.rwidth = c.rwidth;
    visual.rheight = c.rheight;
    EXPECT_EQ(BorderWidth(visual, c.ignoreEdges), c.border) << c.rwidth << " x " << c.rheight;
  }
}

// A grid of 534 x 400 cells, 2.5 raster pixels each, with a dense block of mask cells
// that the cluster finder returns as one cluster.
struct TClusterFixture {
  // The block covers 120 x 120 cells from (60, 90), and the taken map starts empty.
  TClusterFixture() {
    visual.rwidth = 534;
    visual.rheight = 400;
    visual.ratio = 0.4;
    visual.invratio = 2.5;
    visual.selectedmap = 8;
    mask.Resize(534, 400);
    for (int x = 60; x < 180; ++x)
      for (int y = 90; y < 210; ++y)
        mask.At(x, y) = 1;
    takenMap.Resize(534, 400);
  }
  TVisual visual;
  TMapArray mask;
  TMapArray takenMap;
  TSplitList splits;
};

TEST(DetectSplits, ClusterFallbackTurnsAFreeClusterIntoAnUpright5PercentLargerSplit) {
  TClusterFixture fixture;
  // FindClusters runs on a copy, so the fallback below starts from the fixture's visual as built.
  TVisual probe = fixture.visual;
  const TClusters clusters = FindClusters(probe, fixture.mask, fixture.takenMap);
  ASSERT_EQ(clusters.size(), 1u);
  const TCluster& cluster = clusters[0];

  ClusterFallback(fixture.visual, fixture.mask, 99, fixture.takenMap, fixture.splits, kScanDpi);
  ASSERT_EQ(fixture.splits.size(), 1u);
  const TFrame& split = fixture.splits[0];
  EXPECT_EQ(split.method, 99);
  EXPECT_EQ(split.rotangle, 0);
  // Cluster units are multiplied by 3 to give cells and by invratio 2.5 to give pixels. A cluster
  // 40 wide becomes 40 x 3 x 2.5 = 300 px, and the size is then enlarged by 5% to 315.
  EXPECT_NEAR(static_cast<double>(split.centerpt.X), static_cast<double>(cluster.x) * 3 * 2.5, 1e-9);
  EXPECT_NEAR(static_cast<double>(split.centerpt.Y), static_cast<double>(cluster.y) * 3 * 2.5, 1e-9);
  EXPECT_NEAR(static_cast<double>(split.width), cluster.wid * 3 * 2.5 * 1.05, 1e-9);
  EXPECT_NEAR(static_cast<double>(split.height), cluster.hei * 3 * 2.5 * 1.05, 1e-9);
  // The split is upright, so its first rotated point lies half a width left of the centre.
  EXPECT_NEAR(static_cast<double>(split.rotpts[0].X), static_cast<double>(split.centerpt.X - split.width / 2), 1e-9);
  EXPECT_EQ(split.ScanDPI, kScanDpi);
  // Order stays 0, because ordering is left to OrderSplits.
  EXPECT_EQ(split.order, 0);
  EXPECT_FALSE(split.changed);
  EXPECT_EQ(split.filename, "");
  EXPECT_EQ(split.nameinfo, fnUnknown);
  // It is taken now: a second fallback finds the block covered.
  EXPECT_EQ(fixture.takenMap.At(120, 150), 1u);
  // Another method number finds nothing new, because the cluster is already covered.
  ClusterFallback(fixture.visual, fixture.mask, 98, fixture.takenMap, fixture.splits, kScanDpi);
  EXPECT_EQ(fixture.splits.size(), 1u);
}

// The cluster finder only looks at every third cell of the taken map; the score of the
// new split sees them all. Ten occupied samples per hundred rows drop it.
TEST(DetectSplits, ClusterFallbackDropsABoxLyingOnTakenCells) {
  struct Case {
    const char* what;
    int takenCells; // on column 121 (never a cell the finder consults), from row 100 down
    bool kept;
  };
  // The block is 120 rows tall. Three taken cells keep the split, and 100 cells in a line drop it.
  const std::vector<Case> cases{{"nothing taken", 0, true},
                                {"a few taken samples", 3, true},
                                {"a taken line through it", 100, false}};
  for (const Case& c : cases) {
    TClusterFixture fixture;
    for (int y = 100; y < 100 + c.takenCells; ++y)
      fixture.takenMap.At(121, y) = 1;
    ClusterFallback(fixture.visual, fixture.mask, 98, fixture.takenMap, fixture.splits, kScanDpi);
    EXPECT_EQ(fixture.splits.size(), c.kept ? 1u : 0u) << c.what;
    if (c.kept) {
      EXPECT_EQ(fixture.splits[0].method, 98) << c.what;
    }
  }
}


// Everything a caller sees of the detector's last result, compared with a copy taken
// earlier.
void ExpectSameResult(const TSplitDetector& detector, const TDetection& expected, const TCorners& expectedCorners,
                      const std::string& what) {
  // Only what a caller can read is compared: splits, error, record sizes, masks, maps and corners.
  const TDetection& last = detector.Last();
  ASSERT_EQ(last.splits.size(), expected.splits.size()) << what;
  for (std::size_t i = 0; i < expected.splits.size(); ++i) {
    EXPECT_EQ(last.splits[i].centerpt, expected.splits[i].centerpt) << what;
    EXPECT_EQ(last.splits[i].width, expected.splits[i].width) << what;
    EXPECT_EQ(last.splits[i].height, expected.splits[i].height) << what;
    EXPECT_EQ(last.splits[i].rotangle, expected.splits[i].rotangle) << what;
    EXPECT_EQ(last.splits[i].method, expected.splits[i].method) << what;
    EXPECT_EQ(last.splits[i].filename, expected.splits[i].filename) << what;
    EXPECT_EQ(last.splits[i].order, expected.splits[i].order) << what;
  }
  // analysisError is optional, so "no error" has to match as well.
  EXPECT_EQ(last.analysisError, expected.analysisError) << what;
  EXPECT_EQ(last.visual.width, expected.visual.width) << what;
  EXPECT_EQ(last.visual.height, expected.visual.height) << what;
  EXPECT_EQ(last.visual.selectedmap, expected.visual.selectedmap) << what;
  for (const auto map : {&TVisual::map_brightness, &TVisual::mask_background, &TVisual::mask_background5,
                         &TVisual::mask_super, &TVisual::mask_color, &TVisual::map_density})
    EXPECT_TRUE(last.visual.*map == expected.visual.*map) << what;
  EXPECT_TRUE(last.takenMap == expected.takenMap) << what;
  EXPECT_TRUE(last.edgeMap == expected.edgeMap) << what;
  // The corners live outside TDetection, so they are compared through LastCorners.
  ASSERT_EQ(detector.LastCorners().size(), expectedCorners.size()) << what;
  for (std::size_t i = 0; i < expectedCorners.size(); ++i) {
    EXPECT_EQ(detector.LastCorners()[i].pt, expectedCorners[i].pt) << what;
    EXPECT_EQ(detector.LastCorners()[i].objno, expectedCorners[i].objno) << what;
  }
}

// A cancel stops the run at its next step: no report after that, ECancelled, and the
// last result as it was. The same detector then runs as a fresh one would.
TEST(DetectSplits, CancelStopsTheRunAndKeepsTheLastResult) {
  struct Case {
    const char* what;
    int raiseAt;    // the report at which the flag goes up; -1: up before the run
    int lastReport; // the last report the run gives; -1: none
    bool refine;
  };
  const std::vector<Case> cases{{"before the run", -1, -1, false},
                                {"after the first pass", PassProgress(1), PassProgress(1), false},
                                {"after the sixth pass", PassProgress(6), PassProgress(6), false},
                                {"after the last pass", PassProgress(11), 71, false},
                                {"before the colour fallback", 71, 71, false},
                                {"before the brightness fallback", 75, 75, false},
                                {"before the refinement", kRefiningSplitsProgress, kRefiningSplitsProgress, true}};
  const TRaster scan = ScanWith(1200, 900, kTwoPrints);
  const TRaster other = ScanWith(700, 1000, {{100, 100, 500, 600}});
  for (const Case& c : cases) {
    TDetectOptions options;
    options.refineEdges = c.refine;
    TSplitDetector detector;
    // The run on the other scan leaves one split, and that result must survive the cancelled run.
    detector.DetectSplits(other, TCalibrationParams{}, kScanDpi, {}, options);
    // These are copies, so a run that wrongly overwrote Last() would show up as a difference.
    const TDetection before = detector.Last();
    const TCorners beforeCorners = detector.LastCorners();
    ASSERT_EQ(before.splits.size(), 1u) << c.what;

    TCancelFlag cancel;
    if (c.raiseAt < 0)
      cancel.Cancel();
    options.cancel = &cancel;
    std::vector<int> reports;
    // The flag goes up inside the report callback, so the test sees whether the run stops at its
    // next step.
    const TDetectionProgress progress = [&](int percent, const std::string&) {
      reports.push_back(percent);
      if (percent == c.raiseAt)
        cancel.Cancel();
    };
    EXPECT_THROW(detector.DetectSplits(scan, TCalibrationParams{}, kScanDpi, progress, options), ECancelled)
        << c.what;
    // The last report must be the expected one: none may follow the cancel.
    EXPECT_EQ(reports.empty() ? -1 : reports.back(), c.lastReport) << c.what;
    ExpectSameResult(detector, before, beforeCorners, c.what);

    // A lowered flag lets the next run through.
    cancel.Reset();
    TSplitDetector fresh;
    // The fresh detector gets the same options, including the lowered flag, to serve as the
    // baseline for the reused one.
    const TDetection expected = fresh.DetectSplits(scan, TCalibrationParams{}, kScanDpi, {}, options);
    ASSERT_EQ(expected.splits.size(), 2u) << c.what;
    detector.DetectSplits(scan, TCalibrationParams{}, kScanDpi, {}, options);
    ExpectSameResult(detector, expected, fresh.LastCorners(), c.what + std::string(", the run after"));
  }
}

// Memory that runs out in the refinement, on whichever thread a split is refined, is
// thrown to the caller as std::bad_alloc, and the last result stays as it was.
TEST(DetectSplits, OutOfMemoryInTheRefinementKeepsTheLastResult) {
  const TRaster scan = ScanWith(1200, 900, kTwoPrints);
  const TRaster other = ScanWith(700, 1000, {{100, 100, 500, 600}});
  TDetectOptions options;
  options.refineEdges = true;
  // With the allowance at the maximum, the counting run never fails. Counting and failing start
  // only at the refinement report.
  std::int64_t allowed = std::numeric_limits<std::int64_t>::max();
  // The refinement comes right after its report.
  const TDetectionProgress progress = [&](int percent, const std::string&) {
    if (percent == kRefiningSplitsProgress)
      test::FailAllocationsAfter(allowed);
  };
  // How much the refinement and the rest of the run ask for.
  TSplitDetector counting;
  counting.DetectSplits(scan, TCalibrationParams{}, kScanDpi, progress, options);
  const std::int64_t asked = test::StopFailingAllocations();
  ASSERT_GT(asked, 100);

  TSplitDetector detector;
  detector.DetectSplits(other, TCalibrationParams{}, kScanDpi, {}, options);
  const TDetection before = detector.Last();
  const TCorners beforeCorners = detector.LastCorners();
  // Failing at the first allocation, a quarter of the way and halfway through the counted ones
  // puts the failure at different points of the refinement.
  for (const std::int64_t failAfter : {std::int64_t{0}, asked / 4, asked / 2}) {
    allowed = failAfter;
    bool outOfMemory = false;
    try {
      detector.DetectSplits(scan, TCalibrationParams{}, kScanDpi, progress, options);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    } catch (...) {
      test::StopFailingAllocations();
      throw;
    }
    // The failing is switched off after every run, whether or not it threw, before the result is
    // checked.
    test::StopFailingAllocations();
    EXPECT_TRUE(outOfMemory) << "after " << failAfter << " allocations";
    ExpectSameResult(detector, before, beforeCorners, "after " + std::to_string(failAfter) + " allocations");
  }
}

} // namespace
} // namespace fq
