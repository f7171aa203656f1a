// Refinement on the shared synthetic scans, whose photos' true places are known: how many
// photos detection finds closely enough to need no correction, without and with it.
#include "detection/DetectSplits.h"
#include "detection/refine/RefineSplits.h"
#include "detection/SplitOverlap.h"
#include "imaging/ImageFile.h"
#include "support/TestFiles.h"
#include "support/TruthFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace fq {
namespace {

// Tallies recall, precision, scans needing no manual fix, and angle errors over every scan of one
// set.
struct TFigures {
  int photos = 0;
  int found95 = 0;
  int found90 = 0;
  int splits = 0;
  int trueSplits = 0; // splits that match some photo at 0.9
  int scans = 0;
  int scansRight = 0; // every photo at 0.95 and no other split: nothing to fix by hand
  std::vector<double> angleErrors;
  std::vector<std::string> misses;

  // right starts true only when the split count equals the photo count. The first loop scores each
  // split for precision, the second each photo for recall.
  void Add(const test::TScanTruth& truth, const TSplitList& found) {
    splits += static_cast<int>(found.size());
    ++scans;
    bool right = found.size() == truth.photos.size();
    for (const TFrame& split : found) {
      long double best = 0;
      for (const test::TTruePhoto& photo : truth.photos)
        best = std::max(best, SplitIntersectionOverUnion(test::SplitOf(photo), split));
      if (best >= 0.9L)
        ++trueSplits;
      else
        misses.push_back(truth.scan + " a split matching no photo, centre " + std::to_string(split.centerpt.X) + " " +
                         std::to_string(split.centerpt.Y) + ", best IoU " + std::to_string(static_cast<double>(best)));
    }
    for (const test::TTruePhoto& photo : truth.photos) {
      ++photos;
      long double best = 0;
      const TFrame* match = nullptr;
      // Only a strictly greater overlap replaces the match, so the first of equal splits is taken.
      for (const TFrame& split : found) {
        const long double overlap = SplitIntersectionOverUnion(test::SplitOf(photo), split);
        if (overlap > best) {
          best = overlap;
          match = &split;
        }
      }
      if (best >= 0.95L)
        ++found95;
      else
        right = false;
      if (best < 0.95L)
        misses.push_back(truth.scan + " " + photo.source + " IoU " + std::to_string(static_cast<double>(best)));
      // At 0.9 or better, best is above 0, so match was set and can be read.
      if (best >= 0.9L) {
        ++found90;
        angleErrors.push_back(std::fabs(static_cast<double>(match->rotangle - photo.angle)));
      }
    }
    // A scan is right only if no photo fell below 0.95 and the split count matched.
    scansRight += right ? 1 : 0;
  }
  // Returns 0 rather than dividing when the set holds no photos.
  [[nodiscard]] double Recall95() const { return photos == 0 ? 0 : static_cast<double>(found95) / photos; }
  [[nodiscard]] double MedianAngleError() const {
    if (angleErrors.empty())
      return 0;
    std::vector<double> sorted = angleErrors;
    std::sort(sorted.begin(), sorted.end());
    // For an even count this takes the upper middle: with 4 errors it takes index 2.
    return sorted[sorted.size() / 2];
  }
  void Print(const std::string& what) const {
    std::cout << what << ": recall at 0.95 " << found95 << "/" << photos << ", at 0.90 " << found90 << "/" << photos
              << ", precision " << trueSplits << "/" << splits << ", scans needing no fix " << scansRight << "/"
              << scans << ", median angle error " << MedianAngleError() << " degrees\n";
  }
};

struct TSetFigures {
  TFigures off;
  TFigures on;
};

// Each JSON truth names its scan relative to its own folder. Sorting fixes the order in which
// misses are reported.
TSetFigures MeasureFolder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> truths;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".json")
      truths.push_back(entry.path());
  std::sort(truths.begin(), truths.end());
  TSetFigures figures;
  TSplitDetector detector;
  for (const std::filesystem::path& json : truths) {
    const test::TScanTruth truth = test::ReadTruth(json);
    const TLoadedImage loaded = LoadImageFile(json.parent_path() / truth.scan);
    // The default calibration serves both detection and the refinement's autoExpand, so off and on
    // start from the same splits.
    const TCalibrationParams calibration;
    const TSplitList plain = detector.DetectSplits(loaded.raster, calibration, loaded.dpi).splits;
    figures.off.Add(truth, plain);
    TRefineOptions refine;
    refine.autoExpand = calibration.autoExpand;
    const TSplitList refined = RefineSplits(loaded.raster, plain, loaded.dpi, refine);
    figures.on.Add(truth, refined);
    // The same, bit for bit, on one thread.
    TRefineOptions single = refine;
    single.threads = 1;
    const TSplitList alone = RefineSplits(loaded.raster, plain, loaded.dpi, single);
    EXPECT_EQ(alone.size(), refined.size()) << truth.scan;
    for (std::size_t i = 0; i < std::min(alone.size(), refined.size()); ++i)
      EXPECT_TRUE(alone[i].centerpt == refined[i].centerpt && alone[i].width == refined[i].width &&
                  alone[i].height == refined[i].height && alone[i].rotangle == refined[i].rotangle)
          << truth.scan << " split " << i;
  }
  return figures;
}

// Measured with this build: refinement must not fall below these recalls at 0.95 by more
// than a photo. Each set is measured when it lies beside the others.
struct TSetCase {
  const char* folder;
  double minimumRecallOn;
};

TEST(RefineSplitsScans, RecallWithRefinementOffAndOn) {
  // The shared sets lie beside SharedScansDir, so folders are looked up in its parent.
  const std::filesystem::path shared = test::SharedScansDir().parent_path();
  if (!std::filesystem::is_directory(shared / "scans"))
    GTEST_SKIP() << "the shared scans are not at " << shared << " (they lie beside the repository's clone)";
  // Minimum recalls at 0.95 with refinement on; for example 89/91 is about 0.978.
  const std::vector<TSetCase> cases{{"scans", 89.0 / 91}, {"scans-corner", 30.0 / 32}, {"scans-touching", 34.0 / 40}};
  for (const TSetCase& c : cases) {
    // A set that is absent is skipped rather than failed.
    if (!std::filesystem::is_directory(shared / c.folder))
      continue;
    const TSetFigures figures = MeasureFolder(shared / c.folder);
    figures.off.Print(std::string(c.folder) + ", refinement off");
    figures.on.Print(std::string(c.folder) + ", refinement on");
    for (const std::string& miss : figures.on.misses)
      std::cout << "  below 0.95 with refinement: " << miss << "\n";
    EXPECT_GE(figures.on.Recall95(), c.minimumRecallOn) << c.folder;
    // Refinement must not lose any photo that detection alone found at 0.95.
    EXPECT_GE(figures.on.found95, figures.off.found95) << c.folder;
  }
}

} // namespace
} // namespace fq
