// Detection on whole scans whose photos' true places are known: the two sample scans
// that ship with the program, and the shared set of synthetic flatbed scans beside the
// repository. Also the overlap measure those checks rest on.
#include "detection/DetectSplits.h"
#include "detection/SplitGeometry.h"
#include "detection/SplitOverlap.h"
#include "imaging/ImageFile.h"
#include "support/TestFiles.h"
#include "support/TestSplit.h"
#include "support/TruthFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fq {
namespace {

using test::KnownMisses;
using test::ReadTruth;
using test::SharedScansDir;
using test::SplitAt;
using test::SplitOf;
using test::TScanTruth;
using test::TTruePhoto;
using test::kGoodOverlap;

// ---- The overlap measure ----

TEST(ScanDetectionOverlap, TruthFileReadsBackEveryField) {
  test::TempDir dir;
  const std::filesystem::path path = dir / "t.json";
  // The two photos differ in every field and include fractions, a negative value and both border
  // states, so a field read from the wrong key or rounded to an integer would fail one of the
  // checks below.
  std::ofstream(path) << R"({"scan": "a.jpg", "dpi": 600, "width": 5100, "height": 7016, "bed": "black",
 "photos": [{"cx": 10.5, "cy": -2.0, "width": 300, "height": 200, "angle": -0.25, "border": true, "source": "x.png"},
  {"cx": 1, "cy": 2, "width": 3, "height": 4, "angle": 5.5, "border": false, "source": "y.png"}]})";
  const TScanTruth truth = ReadTruth(path);
  EXPECT_EQ(truth.scan, "a.jpg");
  EXPECT_EQ(truth.bed, "black");
  EXPECT_EQ(truth.dpi, 600);
  EXPECT_EQ(truth.width, 5100);
  EXPECT_EQ(truth.height, 7016);
  ASSERT_EQ(truth.photos.size(), 2u);
  // Values such as 10.5, -2.0 and -0.25 are exact in binary, so exact equality with long double
  // literals holds when the reader keeps them unrounded.
  EXPECT_EQ(truth.photos[0].cx, 10.5L);
  EXPECT_EQ(truth.photos[0].cy, -2.0L);
  EXPECT_EQ(truth.photos[0].width, 300);
  EXPECT_EQ(truth.photos[0].angle, -0.25L);
  EXPECT_TRUE(truth.photos[0].border);
  EXPECT_EQ(truth.photos[0].source, "x.png");
  EXPECT_EQ(truth.photos[1].height, 4);
  EXPECT_EQ(truth.photos[1].angle, 5.5L);
  EXPECT_FALSE(truth.photos[1].border);
}

TEST(ScanDetectionOverlap, PolygonAreaEitherOrientation) {
  const std::vector<TFPoint> square{{0, 0}, {4, 0}, {4, 3}, {0, 3}};
  const std::vector<TFPoint> reversed{{0, 0}, {0, 3}, {4, 3}, {4, 0}};
  // PolygonArea gives the area without sign: the 4 x 3 rectangle listed in either turning order
  // gives 12, and two points enclose nothing.
  EXPECT_EQ(PolygonArea(square), 12);
  EXPECT_EQ(PolygonArea(reversed), 12);
  EXPECT_EQ(PolygonArea({{0, 0}, {1, 1}}), 0);
}

TEST(ScanDetectionOverlap, ClippingKeepsOnlyTheSharedPart) {
  const std::vector<TFPoint> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  const std::vector<TFPoint> shifted{{2, 1}, {6, 1}, {6, 5}, {2, 5}};
  const std::vector<TFPoint> shiftedReversed{{2, 1}, {2, 5}, {6, 5}, {6, 1}};
  const std::vector<TFPoint> far{{10, 10}, {12, 10}, {12, 12}};
  // The squares share x 2..4 by y 1..4, an area of 2 x 3 = 6, whichever way the clipping polygon
  // winds.
  EXPECT_NEAR(static_cast<double>(PolygonArea(ClipToConvex(square, shifted))), 2.0 * 3.0, 1e-12);
  EXPECT_NEAR(static_cast<double>(PolygonArea(ClipToConvex(square, shiftedReversed))), 6.0, 1e-12);
  // Polygons that do not meet clip to an empty vertex list, not to a degenerate polygon.
  EXPECT_TRUE(ClipToConvex(square, far).empty());
  // A diamond inside a square cuts its four corners: 16 - 4 x (1 x 1 / 2).
  const std::vector<TFPoint> diamond{{2, -1}, {5, 2}, {2, 5}, {-1, 2}};
  EXPECT_NEAR(static_cast<double>(PolygonArea(ClipToConvex(diamond, square))), 14.0, 1e-12);
}

TEST(ScanDetectionOverlap, IntersectionOverUnionOfRotatedRectangles) {
  struct Case {
    const char* what;
    TFrame a;
    TFrame b;
    double expected;
  };
  // For example, two 40 x 20 rectangles whose centres are 20 apart share 20 x 20 = 400 out of a
  // union of 800 + 800 - 400 = 1200.
  const std::vector<Case> cases{
      {"same rectangle", SplitAt(100, 100, 40, 20, 3), SplitAt(100, 100, 40, 20, 3), 1.0},
      {"half shifted along x", SplitAt(100, 100, 40, 20, 0), SplitAt(120, 100, 40, 20, 0), 400.0 / 1200.0},
      {"apart", SplitAt(0, 0, 10, 10, 0), SplitAt(100, 0, 10, 10, 0), 0.0},
      {"inside, quarter area", SplitAt(0, 0, 20, 20, 0), SplitAt(0, 0, 10, 10, 0), 0.25},
      // A square turned 45 degrees in a square of the same centre and size: the shared
      // octagon is the square less four corner triangles of legs 10 (2 - sqrt 2).
      {"square turned 45 degrees", SplitAt(0, 0, 20, 20, 0), SplitAt(0, 0, 20, 20, 45),
       [] {
         const double leg = 10 * (2 - std::sqrt(2.0));
         // The square's area of 400 less the four corner triangles, each leg squared over two.
         const double shared = 400 - 4 * leg * leg / 2;
         // The union is both squares' 800 less the part counted twice.
         return shared / (800 - shared);
       }()},
      // A square and its copy turned 90 degrees about the same centre are the same.
      {"turned a quarter", SplitAt(50, 50, 30, 30, 0), SplitAt(50, 50, 30, 30, 90), 1.0},
      {"no area", SplitAt(0, 0, 0, 10, 0), SplitAt(0, 0, 0, 10, 0), 0.0},
  };
  // Both argument orders are checked, so the measure must be symmetric, and the zero-area pair
  // must give 0 rather than the NaN of 0 / 0.
  for (const Case& c : cases) {
    EXPECT_NEAR(static_cast<double>(SplitIntersectionOverUnion(c.a, c.b)), c.expected, 1e-9) << c.what;
    EXPECT_NEAR(static_cast<double>(SplitIntersectionOverUnion(c.b, c.a)), c.expected, 1e-9) << c.what;
  }
}

// ---- Detection on whole scans ----

struct TScanOutcome {
  // One entry per true photo, in truth-file order: the highest IoU any split reaches with it, or 0
  // when no split overlaps it.
  std::vector<long double> bestOverlap; // per true photo
  std::size_t splits = 0;
  std::string text;
};

// Reads the truth file, loads the scan it names from the same folder, runs the given detector with
// default calibration at the image file's DPI, and pairs each true photo with its best split.
TScanOutcome DetectOnScan(const std::filesystem::path& json, TSplitDetector& detector) {
  const TScanTruth truth = ReadTruth(json);
  const std::filesystem::path image = json.parent_path() / truth.scan;
  const TLoadedImage loaded = LoadImageFile(image);
  // The raster must have the size the truth records, or the true frames would not line up with it.
  EXPECT_EQ(loaded.raster.Width(), truth.width);
  EXPECT_EQ(loaded.raster.Height(), truth.height);

  const TDetection& detection = detector.DetectSplits(loaded.raster, TCalibrationParams{}, loaded.dpi);
  EXPECT_FALSE(detection.analysisError.has_value());

  TScanOutcome outcome;
  outcome.splits = detection.splits.size();
  std::ostringstream text;
  text << truth.scan << " (" << truth.dpi << " dpi, " << truth.bed << " bed): " << detection.splits.size()
       << " splits for " << truth.photos.size() << " photos;";
  for (const TTruePhoto& photo : truth.photos) {
    // With best starting at 0 and a strict comparison, a split that does not overlap is never
    // named, and on a tie the earlier split is kept.
    long double best = 0;
    const TFrame* bestSplit = nullptr;
    for (const TFrame& split : detection.splits) {
      const long double overlap = SplitIntersectionOverUnion(SplitOf(photo), split);
      if (overlap > best) {
        best = overlap;
        bestSplit = &split;
      }
    }
    outcome.bestOverlap.push_back(best);
    text << " " << photo.source << (photo.border ? " (border)" : "") << " IoU " << static_cast<double>(best);
    // bestSplit stays null when no split overlaps the photo, so no method is printed for it.
    if (bestSplit != nullptr)
      text << " by method " << bestSplit->method;
    text << ";";
  }
  // Every split is listed with its geometry so that a failure message shows what was found.
  for (const TFrame& split : detection.splits)
    text << "\n    split " << split.order << " method " << split.method << " centre (" << static_cast<double>(split.centerpt.X)
         << ", " << static_cast<double>(split.centerpt.Y) << ") " << static_cast<double>(split.width) << " x "
         << static_cast<double>(split.height) << " angle " << static_cast<double>(split.rotangle);
  outcome.text = text.str();
  return outcome;
}

// Every print of the two sample scans is found.
TEST(ScanDetection, SampleScans) {
  // One detector is used for both scans in turn.
  TSplitDetector detector;
  for (const char* name : {"sample1.json", "sample2.json"}) {
    const TScanOutcome outcome = DetectOnScan(test::SamplesDir() / name, detector);
    std::cout << outcome.text << "\n";
    for (std::size_t i = 0; i < outcome.bestOverlap.size(); ++i)
      EXPECT_GE(outcome.bestOverlap[i], kGoodOverlap) << outcome.text << " photo " << i;
  }
}

TEST(ScanDetection, SharedScans) {
  const std::filesystem::path folder = SharedScansDir();
  // The test is skipped, not failed, when the folder is absent, since it lives outside the
  // repository.
  if (!std::filesystem::is_directory(folder))
    GTEST_SKIP() << "the shared scans are not at " << folder << " (they lie beside the repository's clone)";
  std::vector<std::filesystem::path> truths;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".json")
      truths.push_back(entry.path());
  // directory_iterator gives no fixed order, so sorting keeps the run order and the printed report
  // the same each time.
  std::sort(truths.begin(), truths.end());
  // A folder that exists but holds no truth files fails the test instead of passing with nothing
  // checked.
  ASSERT_FALSE(truths.empty());

  TSplitDetector detector;
  std::size_t found = 0;
  std::size_t photos = 0;
  for (const std::filesystem::path& json : truths) {
    const TScanTruth truth = ReadTruth(json);
    const TScanOutcome outcome = DetectOnScan(json, detector);
    std::cout << outcome.text << "\n";
    for (std::size_t i = 0; i < outcome.bestOverlap.size(); ++i) {
      ++photos;
      // A photo is keyed by its scan name, a space and its source image, which is the form looked
      // up in KnownMisses.
      const std::string key = truth.scan + " " + truth.photos[i].source;
      const auto miss = KnownMisses().find(key);
      // found counts every photo that reaches kGoodOverlap, listed misses included, so the summary
      // shows the true rate.
      if (outcome.bestOverlap[i] >= kGoodOverlap)
        ++found;
      // Unlisted photos must reach kGoodOverlap; listed ones never fail the test, and the report
      // names those that are now found so they can be removed from the list.
      if (miss == KnownMisses().end())
        EXPECT_GE(outcome.bestOverlap[i], kGoodOverlap) << outcome.text << "\nphoto " << key;
      else if (outcome.bestOverlap[i] >= kGoodOverlap)
        std::cout << "  " << key << " is found now; it need no longer be listed (" << miss->second << ")\n";
      else
        std::cout << "  known miss " << key << ": " << miss->second << "\n";
    }
  }
  std::cout << found << " of " << photos << " photos found with an overlap of at least 0.9\n";
}

} // namespace
} // namespace fq
