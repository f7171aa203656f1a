#include "analysis/Clusters.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace fq {

namespace {

constexpr std::array<TDensityPoint, 8> kNeighbourOffsets = {
    {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

void RequireGridSize(const TVisual& visual, const TMapArray& map, const char* what) {
  if (map.Width() != visual.rwidth || map.Height() != visual.rheight)
    throw std::invalid_argument(std::string(what) + " map of " + std::to_string(map.Width()) + " x " +
                                std::to_string(map.Height()) + " cells does not match the analysis grid of " +
                                std::to_string(visual.rwidth) + " x " + std::to_string(visual.rheight));
}

bool Low(std::uint32_t density) { return density < DensityLevel; }

} // namespace

std::optional<TDensityPoint> FindClusterSeed(const TMapArray& density) {
  for (int i = 0; i + 1 < density.Width(); ++i)
    for (int j = 0; j + 1 < density.Height(); ++j) {
      const std::uint64_t block = std::uint64_t{density[i][j]} + density[i + 1][j] + density[i][j + 1] +
                                  density[i + 1][j + 1];
      if (block >= 4 * std::uint64_t{DensityLevel})
        return TDensityPoint{i, j};
    }
  return std::nullopt;
}

void GrowCluster(const TMapArray& density, TDensityPoint seed, TMapArray& visited, std::vector<TDensityPoint>& points) {
  // One frame per call of the depth-first fill that is still running: its cell and the
  // next neighbour offset to try. The stack's size is the depth of the next call.
  struct TFrame {
    TDensityPoint cell;
    int next = 0;
  };
  if (!density.Contains(seed.x, seed.y))
    throw std::invalid_argument("the seed of a cluster lies outside the density map");
  if (visited.Width() != density.Width() || visited.Height() != density.Height())
    throw std::invalid_argument("the visited map must have the size of the density map");
  std::vector<TFrame> stack;
  stack.reserve(static_cast<std::size_t>(std::min(MaxGrowDepth, density.Width() * density.Height())));

  const auto enter = [&](TDensityPoint cell) {
    points.push_back(cell);
    visited[cell.x][cell.y] = 1;
    stack.push_back({cell, 0});
  };
  enter(seed); // depth 0, always collected
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    if (frame.next == static_cast<int>(kNeighbourOffsets.size())) {
      stack.pop_back();
      continue;
    }
    const TDensityPoint offset = kNeighbourOffsets[static_cast<std::size_t>(frame.next++)];
    const TDensityPoint n{frame.cell.x + offset.x, frame.cell.y + offset.y};
    if (!density.Contains(n.x, n.y) || density[n.x][n.y] < DensityLevel || visited[n.x][n.y] != 0)
      continue;
    // The call at this depth would return at once, collecting nothing and marking
    // nothing, so the cell stays open for a shorter path.
    if (static_cast<int>(stack.size()) >= MaxGrowDepth)
      continue;
    enter(n);
  }
}

bool ClusterBoxPlausible(std::int64_t wid, std::int64_t hei, std::int64_t dwidth, std::int64_t dheight) {
  // percent = wid x hei / (dwidth x dheight) x 100 and the side ratios, compared as
  // integer fractions so that a box exactly at a limit is not decided by a rounding.
  static_assert(MaxAreaPercent == 70.0 && MinAreaPercent == 2.0 && MaxSideRatio == 2.5 && MinClusterExtent == 0.05,
                "the integer forms below are these limits");
  const std::int64_t area = wid * hei;
  const std::int64_t mapArea = dwidth * dheight;
  if (area * 100 > mapArea * 70) // above MaxAreaPercent
    return false;
  if (area * 100 < mapArea * 2) // below MinAreaPercent
    return false;
  if (wid * 2 > hei * 5 || hei * 2 > wid * 5) // beyond MaxSideRatio
    return false;
  if (wid * 20 < dwidth || hei * 20 < dheight) // below MinClusterExtent
    return false;
  return true;
}

TClusters FindClusters(TVisual& visual, const TMapArray& mask, const TMapArray& taken) {
  RequireGridSize(visual, mask, "mask");
  RequireGridSize(visual, taken, "taken");
  TClusters clusters;
  const int rwidth = visual.rwidth;
  const int rheight = visual.rheight;
  const int dwidth = rwidth / DensityCell + 1;
  const int dheight = rheight / DensityCell + 1;
  visual.dwidth = dwidth;
  visual.dheight = dheight;
  TMapArray& density = visual.map_density;
  TMapArray& densityO = visual.map_density_o;
  density.Resize(dwidth, dheight);
  densityO.Resize(dwidth, dheight);

  // A density cell sums the 2 x 2 windows that start in its block; the windows of the
  // block's last column and row reach one cell into the next block.
  for (int y = 0; y + 1 < rheight; ++y) {
    const std::uint32_t* upper = mask.Row(y);
    const std::uint32_t* lower = mask.Row(y + 1);
    std::uint32_t* target = densityO.Row(y / DensityCell);
    for (int x = 0; x + 1 < rwidth; ++x)
      target[x / DensityCell] += upper[x] + upper[x + 1] + lower[x] + lower[x + 1];
  }

  // Only the block's top-left analysis cell is consulted; the last density column and
  // row are never cleared.
  for (int i = 0; i + 1 < dwidth; ++i)
    for (int j = 0; j + 1 < dheight; ++j)
      if (taken[DensityCell * i][DensityCell * j] == 1)
        densityO[i][j] = 0;

  density = densityO;

  // The cuts test the uncut density and write only the cut copy, so one cut never
  // causes another. Three low cells in a line become the middle of a run of seven, so
  // that photos lying close together separate.
  if (CutAlongColumns)
    for (int i = 1; i <= dwidth - 2; ++i)
      for (int j = 3; j <= dheight - 4; ++j)
        if (Low(densityO[i][j - 1]) && Low(densityO[i][j]) && Low(densityO[i][j + 1])) {
          density[i][j - 3] = 0;
          density[i][j - 2] = 0;
          density[i][j + 2] = 0;
          density[i][j + 3] = 0;
          density[i - 1][j - 2] = 0;
          density[i + 1][j - 2] = 0;
          density[i - 1][j + 2] = 0;
          density[i + 1][j + 2] = 0;
        }
  if (CutAlongRows)
    for (int i = 3; i <= dwidth - 4; ++i)
      for (int j = 1; j <= dheight - 2; ++j)
        if (Low(densityO[i - 1][j]) && Low(densityO[i][j]) && Low(densityO[i + 1][j])) {
          density[i - 3][j] = 0;
          density[i - 2][j] = 0;
          density[i + 2][j] = 0;
          density[i + 3][j] = 0;
          density[i - 2][j - 1] = 0;
          density[i - 2][j + 1] = 0;
          density[i + 2][j - 1] = 0;
          density[i + 2][j + 1] = 0;
        }

  densityO = density;

  TMapArray visited(dwidth, dheight);
  std::vector<TDensityPoint> points;
  // Every pass sets its seed cell and the seed's dense neighbours to 1, so the seed's
  // block cannot qualify again and the loop ends.
  while (const std::optional<TDensityPoint> seed = FindClusterSeed(density)) {
    points.clear();
    visited.Fill(0);
    GrowCluster(density, *seed, visited, points);
    // Started from the seed, which is always collected, rather than from +-10000: a
    // density map of a very long scan has more than 10000 columns.
    int minX = points.front().x;
    int minY = points.front().y;
    int maxX = minX;
    int maxY = minY;
    for (const TDensityPoint& p : points) {
      density[p.x][p.y] = 1;
      minX = std::min(minX, p.x);
      minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x);
      maxY = std::max(maxY, p.y);
    }
    const int wid = maxX - minX;
    const int hei = maxY - minY;
    if (!ClusterBoxPlausible(wid, hei, dwidth, dheight))
      continue;
    TCluster cluster;
    cluster.x = (static_cast<long double>(maxX) + minX) / 2;
    cluster.y = (static_cast<long double>(maxY) + minY) / 2;
    cluster.wid = wid;
    cluster.hei = hei;
    cluster.angle = 0;
    clusters.push_back(cluster);
  }
  return clusters;
}

} // namespace fq
