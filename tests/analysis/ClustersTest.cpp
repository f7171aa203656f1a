#include "analysis/Clusters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fq {
namespace {

// A record with only its grid size set, as FindClusters reads it.
TVisual GridVisual(int rwidth, int rheight) {
  TVisual visual;
  visual.rwidth = rwidth;
  visual.rheight = rheight;
  return visual;
}

TMapArray FilledMap(int width, int height, std::uint32_t value) {
  TMapArray map(width, height);
  map.Fill(value);
  return map;
}

// A map that holds inside on the cells of a box and outside elsewhere.
TMapArray BoxMap(int width, int height, int left, int top, int right, int bottom, std::uint32_t inside,
                 std::uint32_t outside = 0) {
  TMapArray map = FilledMap(width, height, outside);
  for (int x = left; x <= right; ++x)
    for (int y = top; y <= bottom; ++y)
      map[x][y] = inside;
  return map;
}

TEST(FindClustersTest, DensityMapSizeIsGridDivThreePlusOne) {
  struct TCase {
    int rwidth, rheight, dwidth, dheight;
  };
  for (const TCase& c : std::vector<TCase>{{533, 400, 178, 134}, {120, 90, 41, 31}, {400, 551, 134, 184}, {2, 2, 1, 1}}) {
    TVisual visual = GridVisual(c.rwidth, c.rheight);
    const TClusters clusters =
        FindClusters(visual, TMapArray(c.rwidth, c.rheight), TMapArray(c.rwidth, c.rheight));
    SCOPED_TRACE(std::to_string(c.rwidth) + " x " + std::to_string(c.rheight));
    EXPECT_EQ(visual.dwidth, c.dwidth);
    EXPECT_EQ(visual.dheight, c.dheight);
    EXPECT_EQ(visual.map_density.Width(), c.dwidth);
    EXPECT_EQ(visual.map_density.Height(), c.dheight);
    EXPECT_EQ(visual.map_density_o.Width(), c.dwidth);
    EXPECT_EQ(visual.map_density_o.Height(), c.dheight);
    // A mask of zeros: no seed, no cluster, nothing dense.
    EXPECT_TRUE(clusters.empty());
    EXPECT_EQ(visual.map_density, TMapArray(c.dwidth, c.dheight));
    EXPECT_EQ(visual.map_density_o, TMapArray(c.dwidth, c.dheight));
  }
}

TEST(FindClustersTest, DensitySumsTheTwoByTwoWindowsStartingInTheBlock) {
  // An 8 x 8 grid: a 3 x 3 density map, too small for any gap cut or seed, so both maps
  // show the plain sums. The set cell (4, 4) lies in the four windows starting at
  // (3..4, 3..4), all in block (1, 1). The set cell (3, 6) lies in the windows starting
  // at x 2..3, y 5..6: one each in blocks (0, 1), (1, 1), (0, 2) and (1, 2), so a window
  // of block 0 reaches into block 1.
  TVisual visual = GridVisual(8, 8);
  TMapArray mask(8, 8);
  mask[4][4] = 1;
  mask[3][6] = 1;
  EXPECT_TRUE(FindClusters(visual, mask, TMapArray(8, 8)).empty());
  TMapArray expected(3, 3);
  expected[1][1] = 4 + 1;
  expected[0][1] = 1;
  expected[0][2] = 1;
  expected[1][2] = 1;
  EXPECT_EQ(visual.map_density_o, expected);
  EXPECT_EQ(visual.map_density, expected);
}

TEST(FindClustersTest, AllOnesSmallGridIsOneRegionTooLargeToKeep) {
  // 120 x 90 cells of ones: density 36 inside, 24 on density column 39 and row 29 (their
  // blocks hold only two window columns or rows), 16 at (39, 29) and 0 on column 40 and
  // row 30. The low column and row trigger the cuts, which clear columns 38..40 and
  // rows 28..30 except the two corner cells (38, 0) and (0, 28), out of the cuts' reach.
  TVisual visual = GridVisual(120, 90);
  const TClusters clusters = FindClusters(visual, FilledMap(120, 90, 1), TMapArray(120, 90));
  ASSERT_EQ(visual.dwidth, 41);
  ASSERT_EQ(visual.dheight, 31);
  TMapArray region = BoxMap(41, 31, 0, 0, 37, 27, 1);
  region[38][0] = 1;
  region[0][28] = 1;
  TMapArray cutDensity(41, 31);
  for (int x = 0; x < 41; ++x)
    for (int y = 0; y < 31; ++y)
      cutDensity[x][y] = 36 * region[x][y];
  // Its box, 38 x 28 of 41 x 31 density cells, is 84 percent of the map: rejected, but
  // its cells are still marked as grown.
  EXPECT_TRUE(clusters.empty());
  EXPECT_EQ(visual.map_density_o, cutDensity);
  EXPECT_EQ(visual.map_density, region);
}

TEST(FindClustersTest, IsolatedDenseBlockLosesTwoCellsPerSideAndIsReturned) {
  // Ones on analysis cells 60..180 x 90..210 give density 36 on density columns 20..59
  // and rows 30..69 of a 178 x 134 map (the ring around it holds low partial sums).
  TVisual visual = GridVisual(533, 400);
  const TClusters clusters = FindClusters(visual, BoxMap(533, 400, 60, 90, 180, 210, 1), TMapArray(533, 400));
  ASSERT_EQ(clusters.size(), 1u);
  EXPECT_EQ(clusters[0].x, 39.5L);
  EXPECT_EQ(clusters[0].y, 49.5L);
  EXPECT_EQ(clusters[0].wid, 35);
  EXPECT_EQ(clusters[0].hei, 35);
  EXPECT_EQ(clusters[0].angle, 0.0);
  EXPECT_EQ(visual.map_density_o, BoxMap(178, 134, 22, 32, 57, 67, 36));
  EXPECT_EQ(visual.map_density, BoxMap(178, 134, 22, 32, 57, 67, 1));
}

TEST(FindClustersTest, TakenTopLeftCellClearsItsDensityCellOnly) {
  struct TCase {
    const char* what;
    int takenX, takenY;     // analysis cell marked taken
    int densityX, densityY; // density cell looked at
    std::uint32_t expected; // its cut density
  };
  // 122 x 90 cells of ones: density column 40 sums the windows starting at x 120 (12),
  // and nothing low enough lies near the cells looked at to start a cut.
  const std::vector<TCase> cases = {
      {"top-left cell of the block", 30, 30, 10, 10, 0},
      {"another cell of the block", 31, 32, 10, 10, 36},
      {"block of the last density column", 120, 30, 40, 10, 12},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TVisual visual = GridVisual(122, 90);
    TMapArray taken(122, 90);
    taken[c.takenX][c.takenY] = 1;
    (void)FindClusters(visual, FilledMap(122, 90, 1), taken);
    EXPECT_EQ(visual.map_density_o[c.densityX][c.densityY], c.expected);
  }
}

TEST(FindClustersTest, LargeAllOnesGridIsSplitByTheDepthLimitInVisitingOrder) {
  TVisual visual = GridVisual(533, 400);
  const TClusters clusters = FindClusters(visual, FilledMap(533, 400, 1), TMapArray(533, 400));
  ASSERT_EQ(clusters.size(), 1u);
  EXPECT_EQ(clusters[0].x, 88.0L);
  EXPECT_EQ(clusters[0].y, 95.0L);
  EXPECT_EQ(clusters[0].wid, 176);
  EXPECT_EQ(clusters[0].hei, 74);

  // Replay the search on the cut density to see each fill: where it starts, how many
  // cells the depth limit lets it collect, and its box.
  struct TFill {
    std::optional<TDensityPoint> seed; // where known independently
    std::size_t cells;
    int wid, hei;
  };
  const std::vector<TFill> expected = {{TDensityPoint{0, 0}, 11248, 176, 70}, {TDensityPoint{0, 65}, 10852, 176, 74}, {std::nullopt, 1439, 97, 28}};
  TMapArray density = visual.map_density_o;
  TMapArray visited(density.Width(), density.Height());
  std::vector<TDensityPoint> points;
  for (std::size_t pass = 0; pass < expected.size(); ++pass) {
    SCOPED_TRACE("fill " + std::to_string(pass + 1));
    const std::optional<TDensityPoint> seed = FindClusterSeed(density);
    ASSERT_TRUE(seed.has_value());
    if (expected[pass].seed) {
      EXPECT_EQ(*seed, *expected[pass].seed);
    }
    points.clear();
    visited.Fill(0);
    GrowCluster(density, *seed, visited, points);
    EXPECT_EQ(points.size(), expected[pass].cells);
    EXPECT_EQ(points.front(), *seed);
    int minX = points.front().x, maxX = minX, minY = points.front().y, maxY = minY;
    for (const TDensityPoint& p : points) {
      density[p.x][p.y] = 1;
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    EXPECT_EQ(maxX - minX, expected[pass].wid);
    EXPECT_EQ(maxY - minY, expected[pass].hei);
  }
  EXPECT_FALSE(FindClusterSeed(density).has_value());
  EXPECT_EQ(density, visual.map_density);
}

TEST(GrowClusterTest, CollectsInDepthFirstNeighbourOrder) {
  // Dense cells (0,0) (1,0) (2,0) (0,1); (1,1) at 24 is just below the level. From the
  // seed (0,0) the offset (1,0) comes before (0,1), so the fill goes to (1,0), then at
  // once deeper to (2,0), and reaches (0,1) from (1,0) by the offset (-1,1) before it
  // returns to the seed. A breadth-first fill would take (0,1) before (2,0); another
  // offset order would take (0,1) before (1,0).
  TMapArray density(4, 3);
  density[0][0] = 30;
  density[1][0] = 25;
  density[2][0] = 36;
  density[0][1] = 30;
  density[1][1] = 24;
  TMapArray visited(4, 3);
  std::vector<TDensityPoint> points;
  GrowCluster(density, {0, 0}, visited, points);
  const std::vector<TDensityPoint> expected = {{0, 0}, {1, 0}, {2, 0}, {0, 1}};
  EXPECT_EQ(points, expected);
  TMapArray expectedVisited(4, 3);
  for (const TDensityPoint& p : expected)
    expectedVisited[p.x][p.y] = 1;
  EXPECT_EQ(visited, expectedVisited);
}

TEST(GrowClusterTest, SeedIsCollectedEvenWhenNotDense) {
  TMapArray density(3, 3);
  density[2][2] = 100;
  TMapArray visited(3, 3);
  std::vector<TDensityPoint> points;
  GrowCluster(density, {0, 0}, visited, points);
  EXPECT_EQ(points, (std::vector<TDensityPoint>{{0, 0}}));
}

TEST(GrowClusterTest, RefusesASeedOutsideOrAVisitedMapOfAnotherSize) {
  const TMapArray density = FilledMap(4, 3, 30);
  std::vector<TDensityPoint> points;
  TMapArray visited(4, 3);
  EXPECT_THROW(GrowCluster(density, {4, 0}, visited, points), std::invalid_argument);
  EXPECT_THROW(GrowCluster(density, {0, -1}, visited, points), std::invalid_argument);
  TMapArray smallVisited(3, 3);
  EXPECT_THROW(GrowCluster(density, {0, 0}, smallVisited, points), std::invalid_argument);
  EXPECT_TRUE(points.empty());
}

TEST(GrowClusterTest, StopsAtTheDepthLimitAlongAChain) {
  // A single dense row: a chain where each cell is one call deeper than the last. The
  // seed has depth 0, so the cells of depth 0..9999 are collected and no more.
  TMapArray density = FilledMap(12000, 1, 30);
  TMapArray visited(12000, 1);
  std::vector<TDensityPoint> points;
  GrowCluster(density, {0, 0}, visited, points);
  ASSERT_EQ(points.size(), static_cast<std::size_t>(MaxGrowDepth));
  EXPECT_EQ(points.back(), (TDensityPoint{MaxGrowDepth - 1, 0}));
  EXPECT_EQ(visited[MaxGrowDepth][0], 0u);
}

TEST(ClusterBoxTest, PlausibleBoxes) {
  struct TCase {
    std::int64_t wid, hei, dwidth, dheight;
    bool plausible;
    const char* why;
  };
  const std::vector<TCase> cases = {
      {0, 0, 178, 134, false, "one density cell"},
      {99, 29, 178, 134, false, "side ratio 3.4"},
      {29, 99, 178, 134, false, "side ratio 3.4 upright"},
      {35, 35, 178, 134, true, "5.14 percent, square"},
      {50, 20, 100, 100, true, "side ratio exactly 2.5"},
      {51, 20, 100, 100, false, "side ratio 2.55"},
      {100, 70, 200, 50, true, "exactly 70 percent"},
      {101, 70, 200, 50, false, "70.7 percent"},
      {20, 10, 100, 100, true, "exactly 2 percent"},
      {19, 10, 100, 100, false, "1.9 percent"},
      {50, 20, 1000, 10, true, "width exactly 0.05 of the map"},
      {49, 20, 1000, 10, false, "width 0.049 of the map"},
      {20, 49, 10, 1000, false, "height 0.049 of the map"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ClusterBoxPlausible(c.wid, c.hei, c.dwidth, c.dheight), c.plausible) << c.why;
}

TEST(FindClustersTest, RefusesMapsOfAnotherSizeThanTheGrid) {
  struct TCase {
    const char* what;
    TMapArray mask, taken;
  };
  const std::vector<TCase> cases = {
      {"mask too narrow", TMapArray(29, 20), TMapArray(30, 20)},
      {"taken too short", TMapArray(30, 20), TMapArray(30, 19)},
      {"both empty", TMapArray(), TMapArray()},
  };
  for (const TCase& c : cases) {
    TVisual visual = GridVisual(30, 20);
    EXPECT_THROW((void)FindClusters(visual, c.mask, c.taken), std::invalid_argument) << c.what;
  }
}

} // namespace
} // namespace fq
