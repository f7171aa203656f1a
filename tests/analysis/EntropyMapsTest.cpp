#include "analysis/EntropyMaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace fq {
namespace {

// A grid of w x h cells of one grey (hue 212, saturation 0), maps sized as stage 1 does.
TVisual FlatGrid(int w, int h, std::uint32_t brightness, std::uint32_t hue = 212, std::uint32_t saturation = 0) {
  TVisual visual;
  visual.rwidth = w;
  visual.rheight = h;
  for (TMapArray* map : {&visual.map_brightness, &visual.map_color, &visual.map_saturation, &visual.map_entropy,
                         &visual.map_entropy_ext, &visual.map_entropy_denoise})
    map->Resize(w, h);
  visual.map_brightness.Fill(brightness);
  visual.map_color.Fill(hue);
  visual.map_saturation.Fill(saturation);
  return visual;
}

void RunEntropyStages(TVisual& visual) {
  TStageCursor cursor;
  BuildEntropyMaps(visual, cursor);
  DenoiseEntropyMap(visual, cursor);
  EXPECT_EQ(cursor.y, visual.rheight - 1);
}

TEST(StepDifferenceTest, CountsInFullFromTheStep) {
  struct TCase {
    std::int64_t d;
    int step;
    std::uint32_t expected;
  };
  for (const TCase& c : std::vector<TCase>{{19, 20, 0}, {20, 20, 20}, {-20, 20, 20}, {-19, 20, 0}, {1, 2, 0},
                                           {-2, 2, 2}, {0, 15, 0}, {251, 15, 251}, {-2040, 20, 2040}})
    EXPECT_EQ(StepDifference(c.d, c.step), c.expected) << c.d << " step " << c.step;
}

TEST(EntropyMapsTest, UniformGridHasNoContrast) {
  TVisual visual = FlatGrid(20, 15, 137, 40, 80);
  RunEntropyStages(visual);
  const TMapArray zero(20, 15);
  EXPECT_EQ(visual.map_entropy, zero);
  EXPECT_EQ(visual.map_entropy_ext, zero);
  EXPECT_EQ(visual.map_entropy_denoise, zero);
}

TEST(EntropyMapsTest, SingleBrightCellInAGreyField) {
  // 200 among 100: the cell differs from eight neighbours by 100 (800); each neighbour
  // differs from it alone (100). The four edge-sharing neighbours have five busy
  // neighbours (the cell and four of the ring) and keep 100; the diagonal ones have
  // three and lose it.
  TVisual visual = FlatGrid(11, 11, 100);
  visual.map_brightness[5][5] = 200;
  RunEntropyStages(visual);
  TMapArray entropy(11, 11);
  TMapArray denoised(11, 11);
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) {
      entropy[5 + dx][5 + dy] = 100;
      denoised[5 + dx][5 + dy] = (dx == 0) != (dy == 0) ? 100 : 0;
    }
  entropy[5][5] = 800;
  denoised[5][5] = 800;
  EXPECT_EQ(visual.map_entropy, entropy);
  EXPECT_EQ(visual.map_entropy_ext, entropy);
  EXPECT_EQ(visual.map_entropy_denoise, denoised);
}

TEST(EntropyMapsTest, StepsOfTheCoarseAndTheFineBrightnessContrast) {
  struct TCase {
    std::uint32_t difference;
    std::uint32_t entropy, entropyExt; // of the centre cell, eight neighbours
  };
  const std::vector<TCase> cases = {{1, 0, 0}, {2, 0, 16}, {19, 0, 152}, {20, 160, 160}, {155, 1240, 1240}};
  for (const TCase& c : cases) {
    SCOPED_TRACE("difference " + std::to_string(c.difference));
    TVisual visual = FlatGrid(5, 5, 100);
    visual.map_brightness[2][2] = 100 + c.difference;
    RunEntropyStages(visual);
    EXPECT_EQ(visual.map_entropy[2][2], c.entropy);
    EXPECT_EQ(visual.map_entropy_ext[2][2], c.entropyExt);
    EXPECT_EQ(visual.map_entropy[1][1], c.entropy / 8);
    EXPECT_EQ(visual.map_entropy_ext[3][2], c.entropyExt / 8);
  }
}

TEST(EntropyMapsTest, HueCountsOnlyInTheCellsOwnSaturatedState) {
  struct TCase {
    const char* what;
    std::uint32_t cellHue, cellSaturation, fieldHue, fieldSaturation;
    std::uint32_t entropy;
  };
  const std::vector<TCase> cases = {
      {"red among blue", 0, 100, 170, 100, 8 * 170},
      {"own saturation 60 is enough", 0, 60, 170, 60, 8 * 170},
      {"own saturation 59 ignores hue", 0, 59, 170, 59, 0},
      // A pale cell among saturated ones counts their saturation difference, not hue.
      {"pale cell among saturated ones", 0, 59, 170, 100, 8 * 41},
      {"saturation contrast counts where hue stays below its step", 100, 100, 110, 60, 8 * 40},
      {"hue without wrap-around", 2, 100, 253, 100, 8 * 251},
      {"hue difference 14 is below its step", 100, 100, 114, 100, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TVisual visual = FlatGrid(5, 5, 90, c.fieldHue, c.fieldSaturation);
    visual.map_color[2][2] = c.cellHue;
    visual.map_saturation[2][2] = c.cellSaturation;
    RunEntropyStages(visual);
    EXPECT_EQ(visual.map_entropy[2][2], c.entropy);
    EXPECT_EQ(visual.map_entropy_ext[2][2], 0u);
  }
}

TEST(EntropyMapsTest, NeighboursOutsideTheGridReadTheNearestCellInside) {
  // A bright cell of 200 among 100 on the edge: each clamped offset reads a cell inside,
  // and those that land on the cell itself add nothing.
  struct TCase {
    int x, y;
    std::uint32_t entropy;
  };
  // Corner (0, 0): offsets (-1,-1), (0,-1), (-1,0) land on the cell; five read 100.
  // Top edge (5, 0): only (0,-1) lands on the cell; (-1,-1) reads (4, 0) like (-1, 0).
  // Bottom-right corner (10, 7): (1,1), (1,0), (0,1) land on the cell.
  for (const TCase& c : std::vector<TCase>{{0, 0, 500}, {5, 0, 700}, {10, 7, 500}, {0, 4, 700}}) {
    TVisual visual = FlatGrid(11, 8, 100);
    visual.map_brightness[c.x][c.y] = 200;
    RunEntropyStages(visual);
    EXPECT_EQ(visual.map_entropy[c.x][c.y], c.entropy) << c.x << "," << c.y;
    EXPECT_EQ(visual.map_entropy_denoise[c.x][c.y], 0u) << c.x << "," << c.y;
  }
}

TEST(DenoiseEntropyMapTest, KeepsTheCellsOwnValueWithFourBusyNeighbours) {
  struct TCase {
    const char* what;
    std::vector<std::uint32_t> ring; // the eight neighbours' map_entropy
    std::uint32_t own;
    std::uint32_t expected;
  };
  const std::vector<TCase> cases = {
      {"three busy", {60, 60, 60, 59, 59, 59, 59, 59}, 500, 0},
      {"four busy keep a low value", {60, 60, 60, 60, 0, 0, 0, 0}, 7, 7},
      {"four busy keep zero", {2040, 61, 60, 60, 0, 0, 0, 0}, 0, 0},
      {"eight busy", {99, 99, 99, 99, 99, 99, 99, 99}, 1234, 1234},
      {"59 is not busy", {59, 59, 59, 59, 59, 59, 59, 59}, 300, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TVisual visual = FlatGrid(5, 5, 0);
    const int offsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (int k = 0; k < 8; ++k)
      visual.map_entropy[2 + offsets[k][0]][2 + offsets[k][1]] = c.ring[static_cast<std::size_t>(k)];
    visual.map_entropy[2][2] = c.own;
    TStageCursor cursor;
    DenoiseEntropyMap(visual, cursor);
    EXPECT_EQ(visual.map_entropy_denoise[2][2], c.expected);
  }
}

TEST(DenoiseEntropyMapTest, OuterRowsAndColumnsAreAlwaysZero) {
  // Everything busy: the inside keeps its contrast, the rim none.
  TVisual visual = FlatGrid(6, 5, 0);
  visual.map_entropy.Fill(900);
  TStageCursor cursor;
  DenoiseEntropyMap(visual, cursor);
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 5; ++y) {
      const bool rim = x == 0 || y == 0 || x == 5 || y == 4;
      EXPECT_EQ(visual.map_entropy_denoise[x][y], rim ? 0u : 900u) << x << "," << y;
    }
}

// The entropy maps cell by cell, written straight from their rules: eight clamped
// neighbours each, the steps, the saturation test, the busy count.
void ReferenceEntropyMaps(const TVisual& v, TMapArray& entropy, TMapArray& entropyExt, TMapArray& denoised) {
  const auto step = [](std::int64_t d, std::int64_t t) { return std::abs(d) >= t ? std::abs(d) : 0; };
  for (int y = 0; y < v.rheight; ++y)
    for (int x = 0; x < v.rwidth; ++x) {
      std::int64_t eb = 0, ef = 0, eh = 0, es = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0)
            continue;
          const int nx = std::clamp(x + dx, 0, v.rwidth - 1);
          const int ny = std::clamp(y + dy, 0, v.rheight - 1);
          const std::int64_t db = std::int64_t{v.map_brightness[x][y]} - v.map_brightness[nx][ny];
          eb += step(db, 20);
          ef += step(db, 2);
          eh += step(std::int64_t{v.map_color[x][y]} - v.map_color[nx][ny], 15);
          es += step(std::int64_t{v.map_saturation[x][y]} - v.map_saturation[nx][ny], 15);
        }
      entropy[x][y] = static_cast<std::uint32_t>(v.map_saturation[x][y] < 60 ? std::max(eb, es)
                                                                                : std::max({eh, eb, es}));
      entropyExt[x][y] = static_cast<std::uint32_t>(ef);
    }
  for (int y = 0; y < v.rheight; ++y)
    for (int x = 0; x < v.rwidth; ++x) {
      if (x == 0 || y == 0 || x == v.rwidth - 1 || y == v.rheight - 1)
        continue;
      int busy = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if ((dx != 0 || dy != 0) && entropy[x + dx][y + dy] >= 60)
            ++busy;
      denoised[x][y] = busy > 3 ? entropy[x][y] : 0;
    }
}

TEST(EntropyMapsTest, AgreeWithTheRulesOnRandomGridsOfEveryShape) {
  struct TCase {
    int w, h;
    std::uint32_t maxStep; // largest difference between neighbouring values
  };
  // Narrow grids and widths that are no multiple of the cells worked on together.
  const std::vector<TCase> cases = {{1, 1, 255}, {1, 7, 255}, {7, 1, 255}, {2, 3, 255}, {5, 5, 30},
                                    {37, 23, 255}, {64, 9, 40}, {131, 17, 25}};
  std::minstd_rand random(12345);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    TVisual visual = FlatGrid(c.w, c.h, 0);
    // A random walk, so that small steps (near the thresholds) are common.
    std::uint32_t b = 128, hue = 100, sat = 50;
    const auto walk = [&](std::uint32_t value, std::uint32_t top) {
      const std::int64_t next = std::int64_t{value} + static_cast<std::int64_t>(random() % (2 * c.maxStep + 1)) -
                                static_cast<std::int64_t>(c.maxStep);
      return static_cast<std::uint32_t>(std::clamp<std::int64_t>(next, 0, top));
    };
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        visual.map_brightness[x][y] = b = walk(b, 255);
        visual.map_color[x][y] = hue = walk(hue, 254);
        visual.map_saturation[x][y] = sat = walk(sat, 100);
      }
    TMapArray entropy(c.w, c.h), entropyExt(c.w, c.h), denoised(c.w, c.h);
    ReferenceEntropyMaps(visual, entropy, entropyExt, denoised);
    RunEntropyStages(visual);
    EXPECT_EQ(visual.map_entropy, entropy);
    EXPECT_EQ(visual.map_entropy_ext, entropyExt);
    EXPECT_EQ(visual.map_entropy_denoise, denoised);
  }
}

} // namespace
} // namespace fq
