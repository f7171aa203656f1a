// The seam search on every sample and on every fourth sample along the lines, on scenes
// drawn here with exactly known geometry (300 dpi).
#include "detection/refine/Seams.h"

#include "PrintScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fq {
namespace {

struct TSeamScene {
  TRaster scan;
  TEdgeRect rect;     // both prints, as one split found over them
  double seamOffset;  // where the prints meet, from the rect's centre along the parted axis
};

// Two prints edge to edge, side by side (partsWidth) or one above the other, the second
// at its own skew.
TSeamScene TwoPrints(bool partsWidth) {
  TPrint first{.cx = 420, .cy = 440, .width = 640, .height = 700, .angle = 0};
  TPrint second{.width = 600, .height = 700, .angle = 0.5, .base = {170, 90, 40}};
  if (partsWidth) {
    second.cx = first.cx + first.width / 2 + second.width / 2;
    second.cy = first.cy;
  } else {
    first = {.cx = 440, .cy = 420, .width = 700, .height = 640, .angle = 0};
    second = {.width = 700, .height = 600, .angle = 0.5, .base = {170, 90, 40}};
    second.cx = first.cx;
    second.cy = first.cy + first.height / 2 + second.height / 2;
  }
  TSeamScene scene;
  scene.scan = DrawScene(partsWidth ? 1500 : 900, partsWidth ? 900 : 1500, 236, {first, second});
  const double left = first.cx - first.width / 2;
  const double top = first.cy - first.height / 2;
  const double right = partsWidth ? second.cx + second.width / 2 : first.cx + first.width / 2;
  const double bottom = partsWidth ? first.cy + first.height / 2 : second.cy + second.height / 2;
  scene.rect = {(left + right) / 2 - 0.5, (top + bottom) / 2 - 0.5, right - left, bottom - top, 0};
  scene.seamOffset = partsWidth ? left + first.width - (left + right) / 2 : top + first.height - (top + bottom) / 2;
  return scene;
}

// Each way, the seam between two touching prints is found where they meet on every sample;
// on every fourth sample along the lines it is found within two samples of that place and
// a quarter of a degree of that turn, scoring within 0.15 of it; a grid made for that way
// only finds exactly what a grid made for both ways finds.
TEST(Seams, SeamFoundOnEveryFourthSampleAlongIsNearTheOneOnEverySample) {
  for (const bool partsWidth : {true, false}) {
    const TSeamScene scene = TwoPrints(partsWidth);
    const TSeamSearch search;
    const std::vector<TSeam> full = FindSeams(scene.scan, scene.rect, 1, partsWidth, search, 1);
    ASSERT_EQ(full.size(), 1u) << partsWidth;
    EXPECT_NEAR(full.front().offset, scene.seamOffset, 3) << partsWidth;
    EXPECT_GE(full.front().score, 0.6) << partsWidth;

    const TSeamGrid both(scene.scan, scene.rect, 1, search.minPart, 4);
    const std::vector<TSeam> coarse = both.Find(partsWidth, search, 1);
    ASSERT_EQ(coarse.size(), 1u) << partsWidth;
    EXPECT_NEAR(coarse.front().offset, full.front().offset, 4) << partsWidth;
    EXPECT_NEAR(coarse.front().turn, full.front().turn, 0.25) << partsWidth;
    EXPECT_NEAR(coarse.front().score, full.front().score, 0.15) << partsWidth;

    const TSeamGrid oneWay(scene.scan, scene.rect, 1, search.minPart, 4,
                           partsWidth ? TSeamWays::PartingWidth : TSeamWays::PartingHeight);
    const std::vector<TSeam> alone = oneWay.Find(partsWidth, search, 1);
    ASSERT_EQ(alone.size(), 1u) << partsWidth;
    EXPECT_EQ(alone.front().offset, coarse.front().offset) << partsWidth;
    EXPECT_EQ(alone.front().turn, coarse.front().turn) << partsWidth;
    EXPECT_EQ(alone.front().score, coarse.front().score) << partsWidth;
    EXPECT_EQ(alone.front().lineScore, coarse.front().lineScore) << partsWidth;
  }
}

// A stride of 1 is the search on every sample: the grid made for one way finds what
// FindSeams finds.
TEST(Seams, GridForOneWayOnEverySampleFindsWhatFindSeamsFinds) {
  for (const bool partsWidth : {true, false}) {
    const TSeamScene scene = TwoPrints(partsWidth);
    const TSeamSearch search;
    const std::vector<TSeam> full = FindSeams(scene.scan, scene.rect, 1, partsWidth, search, 3);
    const std::vector<TSeam> alone =
        TSeamGrid(scene.scan, scene.rect, 1, search.minPart, 1,
                  partsWidth ? TSeamWays::PartingWidth : TSeamWays::PartingHeight)
            .Find(partsWidth, search, 3);
    ASSERT_EQ(alone.size(), full.size()) << partsWidth;
    for (std::size_t i = 0; i < full.size(); ++i) {
      EXPECT_EQ(alone[i].offset, full[i].offset) << partsWidth;
      EXPECT_EQ(alone[i].score, full[i].score) << partsWidth;
    }
  }
}

// One textured print has no seam on every fourth sample either.
TEST(Seams, OnePrintHasNoSeamOnEveryFourthSample) {
  const TPrint print{.cx = 650, .cy = 450, .width = 1200, .height = 760, .angle = 0};
  const TRaster scan = DrawScene(1300, 900, 236, {print});
  const TEdgeRect rect{print.cx - 0.5, print.cy - 0.5, print.width, print.height, 0};
  const TSeamSearch search;
  const TSeamGrid grid(scan, rect, 1, search.minPart, 4);
  for (const bool partsWidth : {true, false})
    for (const TSeam& seam : grid.Find(partsWidth, search, 4))
      EXPECT_LT(seam.score, 0.6) << partsWidth << " at " << seam.offset;
}

// A line between two prints, one above the other, that runs on through the picture of a
// tall print beside them steps along most of its length; over the tall print it stays
// quiet, and the seam found says so. The line between two prints alone does not.
TEST(Seams, LineRunningThroughAPictureIsQuietThere) {
  const std::vector<TPrint> prints{
      {.cx = 500, .cy = 300, .width = 900, .height = 560, .angle = 0},
      {.cx = 500, .cy = 861, .width = 900, .height = 560, .angle = 0, .base = {170, 90, 40}},
      {.cx = 1251, .cy = 560, .width = 600, .height = 900, .angle = 0, .base = {90, 170, 60}},
  };
  const TRaster scan = DrawScene(1650, 1250, 236, prints);
  TSeamSearch search;
  search.minPart = {};
  search.reach = 20;
  struct Case {
    const char* what;
    TEdgeRect rect;
    bool quiet;
  };
  // The line between the two prints lies at y = 580.5, 5.5 px below the middle of the
  // rectangles.
  const std::vector<Case> cases{{"across all three", {775, 575, 1500, 1100, 0}, true},
                                {"across the two only", {500, 575, 900, 1100, 0}, false}};
  for (const Case& c : cases) {
    search.nearOffset = 5.5;
    const std::vector<TSeam> found = FindSeams(scan, c.rect, 1, false, search, 1);
    ASSERT_EQ(found.size(), 1u) << c.what;
    EXPECT_NEAR(found.front().offset, 5.5, 3) << c.what;
    EXPECT_GE(found.front().score, 0.6) << c.what;
    if (c.quiet) {
      EXPECT_GE(found.front().quietest, 0.9) << c.what;
    } else {
      EXPECT_LE(found.front().quietest, 0.3) << c.what;
    }
  }
}

} // namespace
} // namespace fq
