// The cluster fallback of detection: dense regions of a mask as axis-parallel boxes.
#pragma once

#include "analysis/MapArray.h"
#include "analysis/Visual.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace fq {

inline constexpr int DensityCell = 3;            // side of a density cell in analysis cells
inline constexpr std::uint32_t DensityLevel = 25; // a density cell with at least this is dense
inline constexpr int MaxGrowDepth = 10000;       // fill depth at which growing stops
inline constexpr double MinAreaPercent = 2.0;    // smallest box area, percent of the density map
inline constexpr double MaxAreaPercent = 70.0;   // largest box area, percent of the density map
inline constexpr double MaxSideRatio = 2.5;      // largest ratio of the longer to the shorter box side
inline constexpr double MinClusterExtent = 0.05; // smallest box extent per axis, share of the map's side
inline constexpr bool CutAlongColumns = true;    // widen thin gaps that run across density columns
inline constexpr bool CutAlongRows = true;       // widen thin gaps that run across density rows

// One cluster, in density cells.
struct TCluster {
  long double x = 0;  // centre column: (leftmost + rightmost cell) / 2
  long double y = 0;  // centre row: (top + bottom cell) / 2
  std::int32_t wid = 0; // rightmost minus leftmost column (0 for a one-cell-wide cluster)
  std::int32_t hei = 0; // bottom minus top row
  double angle = 0;     // skew; always 0
};

// Clusters in the order found.
using TClusters = std::vector<TCluster>;

// A density cell: column and row.
struct TDensityPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const TDensityPoint&, const TDensityPoint&) = default;
};

// Finds the dense regions of mask not yet covered by accepted splits.
//
// mask: rwidth x rheight analysis cells of visual, its cells of value 1 counted (0/1).
// taken: the same size, 1 where the cell lies inside an accepted split.
// Sets visual.dwidth := rwidth div 3 + 1, visual.dheight := rheight div 3 + 1 and both
// density maps (dwidth x dheight): each density cell sums the 2 x 2 windows of mask that
// start in its 3 x 3 block; a cell whose block's top-left analysis cell is taken becomes
// 0 (never in the last density column or row); then every run of three low cells (below
// 25) in a column or a row is widened to seven, with the cells beside its ends cleared,
// tested on the uncut density. Afterwards map_density_o holds that cut density and
// map_density the same with every cell of every grown cluster set to 1.
// Regions are seeded by FindClusterSeed and collected by GrowCluster; a region's box is
// returned when ClusterBoxPlausible accepts it. Positions and sizes are in density
// cells. Throws std::invalid_argument when mask or taken is not rwidth x rheight.
[[nodiscard]] TClusters FindClusters(TVisual& visual, const TMapArray& mask, const TMapArray& taken);

// The first density cell (i outer from 0 to Width() - 2, j inner from 0 to Height() - 2)
// whose 2 x 2 block [i..i+1][j..j+1] sums to at least 4 x 25 = 100; the cell itself need
// not be dense. None when no block qualifies.
[[nodiscard]] std::optional<TDensityPoint> FindClusterSeed(const TMapArray& density);

// The depth-first fill from seed: appends to points, in visiting order, the seed and
// every cell reached through 8-connected dense (>= 25), unvisited neighbours, visited in
// the order (-1,-1), (0,-1), (1,-1), (-1,0), (1,0), (-1,1), (0,1), (1,1) as (column,
// row). A cell that would be entered at depth 10000 or deeper (the seed is depth 0) is
// not collected from there, though a shorter path may still reach it; so in a very large
// region which cells are collected depends on this order. Marks collected cells 1 in
// visited (density's size; the caller clears it). Uses an explicit stack. Throws
// std::invalid_argument when seed lies outside density or visited has another size.
void GrowCluster(const TMapArray& density, TDensityPoint seed, TMapArray& visited, std::vector<TDensityPoint>& points);

// Whether a box of wid x hei density cells (its cells' column and row spans) is plausible
// for a photo on a dwidth x dheight density map: its area wid x hei within 2 % and 70 %
// of the map's, neither side more than 2.5 times the other, and each side at least 0.05
// of the map's side. Decided in exact integer arithmetic, so a box exactly at a limit
// passes.
[[nodiscard]] bool ClusterBoxPlausible(std::int64_t wid, std::int64_t hei, std::int64_t dwidth, std::int64_t dheight);

} // namespace fq
