#include "detection/Corners.h"

#include "analysis/MaskAccess.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace fq {

namespace {

// The mask a code reads and writes (codes 6, 7 and 8 share mask_super; every unknown
// code means mask_background, as in MaskValue).
const TMapArray& SelectedMask(const TVisual& visual, std::int32_t code) {
  switch (code) {
  case 2: return visual.mask_background2;
  case 3: return visual.mask_background3;
  case 4: return visual.mask_background4;
  case 5: return visual.mask_background5;
  case 6:
  case 7:
  case 8: return visual.mask_super;
  case 9:
  case 10: return visual.mask_saturation;
  case 11: return visual.mask_color;
  default: return visual.mask_background;
  }
}

// The codes whose quadrants count the edge band as photo as well.
bool EdgeCountsAsPhoto(std::int32_t code) { return code == 2 || code == 3 || code == 5; }

// The mask values of a code, as a range [low, high]; an empty range holds no value.
struct TValueRange {
  std::uint32_t low = 1;
  std::uint32_t high = 0;
  [[nodiscard]] bool Empty() const { return low > high; }
  [[nodiscard]] bool Holds(std::uint32_t value) const { return !Empty() && value - low <= high - low; }
};

constexpr std::uint32_t kAnyValue = 0xFFFFFFFFu;

// The values a quadrant counts under the code (the edge band aside).
TValueRange CountedValues(std::int32_t code) {
  switch (code) {
  case 1:
  case 2:
  case 3:
  case 4:
  case 5:
  case 9:
  case 11: return {1, 1};
  case 6: return {3, kAnyValue};
  case 7: return {4, kAnyValue};
  case 8: return {5, kAnyValue};
  case 10: return {0, 0};
  default: return {};
  }
}

// The values the view reads as background under the code (MaskValue 0), for a mask of
// 0/1 (mask_super 0..5).
TValueRange BackgroundValues(std::int32_t code) {
  switch (code) {
  case 6: return {0, 2};
  case 7: return {0, 3};
  case 8: return {0, 4};
  case 10: return {1, 1};
  default: return {0, 0};
  }
}

bool QuadrantCounts(std::int32_t code, std::uint32_t cell) { return CountedValues(code).Holds(cell); }

// Step 1's band along the map's edge, row by row: f(y, first, last) for each run of its
// cells in row y, first to last inclusive.
template <typename TRun>
void ForEachBorderRun(int width, int height, int border, TRun f) {
  for (int y = 0; y < height; ++y) {
    if (y <= border || y >= height - 1 - border) {
      f(y, 0, width - 1);
      continue;
    }
    const int leftEnd = std::min(border, width - 1);
    f(y, 0, leftEnd);
    const int rightStart = std::max(width - 1 - border, leftEnd + 1);
    if (rightStart <= width - 1)
      f(y, rightStart, width - 1);
  }
}

// The mask of the code, checked against the grid.
const TMapArray& GridMask(const TVisual& visual, std::int32_t code) {
  const TMapArray& mask = SelectedMask(visual, code);
  if (mask.Width() != visual.rwidth || mask.Height() != visual.rheight)
    throw std::invalid_argument("the mask of code " + std::to_string(code) + " is not the analysis grid's size");
  return mask;
}

// The view (0/1) and what the quadrants count (0/1), row after row, from the mask. Plain
// range tests on every cell, so that the compiler can do many cells at once.
void ReadView(const TMapArray& mask, std::int32_t code, int border, std::uint8_t* photo, std::uint8_t* counted) {
  const TValueRange background = BackgroundValues(code);
  const TValueRange countedValues = CountedValues(code);
  const std::uint32_t backgroundSpan = background.high - background.low;
  const std::uint32_t countedSpan = countedValues.high - countedValues.low;
  const int width = mask.Width();
  for (int y = 0; y < mask.Height(); ++y) {
    const std::uint32_t* row = mask.Row(y);
    std::uint8_t* photoRow = photo + static_cast<std::size_t>(y) * width;
    std::uint8_t* countedRow = counted + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x)
      photoRow[x] = row[x] - background.low > backgroundSpan ? 1 : 0;
    if (countedValues.Empty())
      std::fill_n(countedRow, width, std::uint8_t{0});
    else
      for (int x = 0; x < width; ++x)
        countedRow[x] = row[x] - countedValues.low <= countedSpan ? 1 : 0;
  }
  // Step 1's band reads background and counts nothing, whatever the mask holds there.
  ForEachBorderRun(width, mask.Height(), border, [&](int y, int first, int last) {
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(first);
    std::fill_n(photo + at, last - first + 1, std::uint8_t{0});
    std::fill_n(counted + at, last - first + 1, std::uint8_t{0});
  });
}

// Step 2, first half: a 3 x 3 block of the view that is neither nearly all background nor
// nearly all photo (sum 3 to 6) lies on a boundary. Each row of near gets a 1 wherever
// such a block's centre lies within one column, so that the rows of near within one row
// of a cell tell whether any block covering it is on a boundary.
void MarkBoundaryBlocks(const std::uint8_t* photo, int width, int height, TCornerScratch& scratch) {
  std::vector<std::uint8_t>& near = scratch.near;
  std::vector<std::uint8_t>& columnSum = scratch.columnSum;
  std::vector<std::uint8_t>& centre = scratch.centre;
  near.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  columnSum.resize(static_cast<std::size_t>(width));
  centre.assign(static_cast<std::size_t>(width), 0);
  for (int y = 1; y + 1 < height; ++y) {
    const std::uint8_t* above = photo + static_cast<std::size_t>(y - 1) * width;
    const std::uint8_t* here = above + width;
    const std::uint8_t* below = here + width;
    std::uint8_t* sum = columnSum.data();
    for (int x = 0; x < width; ++x)
      sum[x] = static_cast<std::uint8_t>(above[x] + here[x] + below[x]);
    for (int x = 1; x + 1 < width; ++x)
      centre[static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(sum[x - 1] + sum[x] + sum[x + 1] - 3) <= 3 ? 1 : 0;
    std::uint8_t* nearRow = near.data() + static_cast<std::size_t>(y) * width;
    for (int x = 1; x + 1 < width; ++x)
      nearRow[x] = static_cast<std::uint8_t>(centre[static_cast<std::size_t>(x) - 1] | centre[static_cast<std::size_t>(x)] |
                                             centre[static_cast<std::size_t>(x) + 1]);
    if (width >= 3) {
      nearRow[0] = centre[1];
      nearRow[width - 1] = centre[static_cast<std::size_t>(width) - 2];
    }
  }
}

// The quadrant count of QuadrantDensity from running sums: the same cells, clipped to
// the map, counted in constant time.
class TQuadrantCounter {
public:
  TQuadrantCounter(const std::vector<std::int32_t>& integral, int width, int height)
      : FIntegral(integral.data()), FWidth(width), FHeight(height) {}

  [[nodiscard]] int Count(int x, int y, int dx, int dy) const {
    const int x0 = dx < 0 ? std::max(0, x - (kQuadrantSide - 1)) : x;
    const int x1 = dx < 0 ? x : std::min(FWidth - 1, x + (kQuadrantSide - 1));
    const int y0 = dy < 0 ? std::max(0, y - (kQuadrantSide - 1)) : y;
    const int y1 = dy < 0 ? y : std::min(FHeight - 1, y + (kQuadrantSide - 1));
    return At(x1 + 1, y1 + 1) - At(x0, y1 + 1) - At(x1 + 1, y0) + At(x0, y0);
  }

private:
  [[nodiscard]] std::int32_t At(int x, int y) const {
    return FIntegral[static_cast<std::size_t>(y) * static_cast<std::size_t>(FWidth + 1) + static_cast<std::size_t>(x)];
  }

  const std::int32_t* FIntegral;
  int FWidth;
  int FHeight;
};


// The least quadrant count whose density reaches level (one more than a full quadrant
// when none does): comparing counts then decides as comparing densities would.
int LeastCountReaching(long double level) {
  int count = 0;
  while (count <= kQuadrantSide * kQuadrantSide && static_cast<long double>(count) / kQuadrantDivisor < level)
    ++count;
  return count;
}

long double Density(int count) { return static_cast<long double>(count) / kQuadrantDivisor; }

} // namespace

bool CornersNear(TPoint a, TPoint b) {
  const std::int64_t dx = static_cast<std::int64_t>(a.X) - b.X;
  const std::int64_t dy = static_cast<std::int64_t>(a.Y) - b.Y;
  return dx <= CornerSize && dx >= -CornerSize && dy <= CornerSize && dy >= -CornerSize;
}

bool CaptureRectHolds(const TRect& rect, TPoint p) {
  return rect.Left <= p.X && p.X < rect.Right && rect.Top <= p.Y && p.Y < rect.Bottom;
}

void PlaceCorner(TCorner& corner, int a, int b) {
  constexpr int S = CornerSize;
  TRect rect;
  switch (corner.dir) {
  case kCornerBottomRight: rect = {a - S - 1, b - S - 1, a + 2, b + 2}; break;
  case kCornerBottomLeft: rect = {a - 1, b - S - 1, a + S + 2, b + 2}; break;
  case kCornerTopRight: rect = {a - S - 1, b - 1, a + 2, b + S + 2}; break;
  case kCornerTopLeft: rect = {a - 1, b - 1, a + S + 2, b + S + 2}; break;
  default: throw std::logic_error("bad corner dir " + std::to_string(corner.dir));
  }
  corner.x = a;
  corner.y = b;
  corner.pt = {a, b};
  corner.rect = rect;
}

void AddOrUpdateCorner(TCorners& corners, int x, int y, std::int32_t dir, long double density) {
  const TPoint p{x, y};
  const std::size_t n = corners.size();
  std::size_t match = n;
  if (n > 0 && corners[0].dir == dir && CaptureRectHolds(corners[0].rect, p))
    match = 0;
  for (std::size_t j = 0; match == n && j < n; ++j)
    if (corners[j].dir == dir && CornersNear(corners[j].pt, p))
      match = j;
  for (std::size_t i = 1; match == n && i < n; ++i)
    if (corners[i].dir == dir && CaptureRectHolds(corners[i].rect, p))
      match = i;

  if (match < n) {
    // The corner wanders to the densest candidate of its neighbourhood; among equally
    // dense ones, the latest.
    TCorner& corner = corners[match];
    if (density >= corner.density) {
      corner.density = density;
      PlaceCorner(corner, x, y);
    }
    return;
  }
  TCorner corner;
  corner.dir = dir;
  corner.objno = kCornerFree;
  PlaceCorner(corner, x, y);
  corner.density = density;
  corners.push_back(corner);
}

long double QuadrantDensity(const TVisual& visual, const TMapArray& edgeMap, int x, int y, int dx, int dy) {
  const std::int32_t code = visual.selectedmap;
  const TMapArray& mask = SelectedMask(visual, code);
  const bool edgeCounts = EdgeCountsAsPhoto(code);
  int count = 0;
  for (int i = 0; i < kQuadrantSide; ++i)
    for (int j = 0; j < kQuadrantSide; ++j) {
      const int cx = x + dx * i;
      const int cy = y + dy * j;
      if (cx < 0 || cy < 0 || cx >= visual.rwidth || cy >= visual.rheight)
        continue;
      if (QuadrantCounts(code, mask.At(cx, cy)) || (edgeCounts && edgeMap.At(cx, cy) == 1))
        ++count;
    }
  return Density(count);
}

void ClearMaskBorder(TVisual& visual, std::int32_t code, int borderWidth) {
  GridMask(visual, code);
  const std::int32_t selected = visual.selectedmap;
  visual.selectedmap = code;
  ForEachBorderRun(visual.rwidth, visual.rheight, borderWidth, [&](int y, int first, int last) {
    for (int x = first; x <= last; ++x)
      SetMaskValue(visual, x, y, 0);
  });
  visual.selectedmap = selected;
}

void FindCornersInView(const TVisual& visual, std::int32_t code, int borderWidth,
                       const TCalibrationParams& calibration, TMapArray& edgeMap, TCorners& corners,
                       TCornerScratch& scratch) {
  const int width = visual.rwidth;
  const int height = visual.rheight;
  const TMapArray& mask = GridMask(visual, code);
  if (width <= 0 || height <= 0) {
    edgeMap.Resize(0, 0);
    corners.clear();
    return;
  }

  const auto cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  scratch.photo.resize(cells);
  scratch.counted.resize(cells);
  ReadView(mask, code, borderWidth, scratch.photo.data(), scratch.counted.data());
  MarkBoundaryBlocks(scratch.photo.data(), width, height, scratch);

  // Step 2, second half, in one pass with what needs the edge cells: the edge map, the
  // edge band counted as photo under codes 2, 3 and 5, the running sums of the quadrant
  // counts, and the edge cells themselves, row after row.
  if (edgeMap.Width() != width || edgeMap.Height() != height)
    edgeMap.Resize(width, height);
  const bool edgeCounts = EdgeCountsAsPhoto(code);
  const auto stride = static_cast<std::size_t>(width) + 1;
  scratch.integral.assign(stride * (static_cast<std::size_t>(height) + 1), 0);
  scratch.edgeCells.clear();
  scratch.edgesInColumn.assign(static_cast<std::size_t>(width) + 1, 0);
  std::vector<std::uint8_t>& edge = scratch.edgeRow;
  edge.resize(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* nearAbove = scratch.near.data() + static_cast<std::size_t>(std::max(y - 1, 0)) * width;
    const std::uint8_t* nearHere = scratch.near.data() + static_cast<std::size_t>(y) * width;
    const std::uint8_t* nearBelow = scratch.near.data() + static_cast<std::size_t>(std::min(y + 1, height - 1)) * width;
    std::uint32_t* edgeRow = edgeMap.Row(y);
    std::uint8_t* counted = scratch.counted.data() + static_cast<std::size_t>(y) * width;
    bool any = false;
    for (int x = 0; x < width; ++x) {
      edge[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(nearAbove[x] | nearHere[x] | nearBelow[x]);
      any |= edge[static_cast<std::size_t>(x)] != 0;
    }
    for (int x = 0; x < width; ++x)
      edgeRow[x] = edge[static_cast<std::size_t>(x)];
    if (edgeCounts)
      for (int x = 0; x < width; ++x)
        counted[x] = static_cast<std::uint8_t>(counted[x] | edge[static_cast<std::size_t>(x)]);
    const std::int32_t* previous = scratch.integral.data() + static_cast<std::size_t>(y) * stride;
    std::int32_t* current = scratch.integral.data() + (static_cast<std::size_t>(y) + 1) * stride;
    std::int32_t rowSum = 0;
    for (int x = 0; x < width; ++x) {
      rowSum += counted[x];
      current[x + 1] = previous[x + 1] + rowSum;
    }
    if (any)
      for (int x = 0; x < width; ++x)
        if (edge[static_cast<std::size_t>(x)] != 0) {
          scratch.edgeCells.push_back({x, y});
          ++scratch.edgesInColumn[static_cast<std::size_t>(x) + 1];
        }
  }

  // The scan runs column by column, each column top to bottom: the edge cells, found row
  // after row, sorted by column (stably, so each column stays top to bottom).
  for (int x = 0; x < width; ++x)
    scratch.edgesInColumn[static_cast<std::size_t>(x) + 1] += scratch.edgesInColumn[static_cast<std::size_t>(x)];
  scratch.edgeOrder.resize(scratch.edgeCells.size());
  for (const TPoint& cell : scratch.edgeCells)
    scratch.edgeOrder[static_cast<std::size_t>(scratch.edgesInColumn[static_cast<std::size_t>(cell.X)]++)] = cell;

  const TQuadrantCounter quadrants(scratch.integral, width, height);
  const int cornerCount = LeastCountReaching(calibration.cornerThreshold);
  const int emptyCount = LeastCountReaching(calibration.noCornerThreshold);
  corners.clear();
  for (const TPoint& cell : scratch.edgeOrder) {
    const int x = cell.X;
    const int y = cell.Y;
    const int a = quadrants.Count(x, y, -1, -1);
    const int b = quadrants.Count(x, y, +1, -1);
    const int c = quadrants.Count(x, y, -1, +1);
    const int d = quadrants.Count(x, y, +1, +1);
    if (a >= cornerCount && b < emptyCount && c < emptyCount && d < emptyCount)
      AddOrUpdateCorner(corners, x, y, kCornerBottomRight, Density(a));
    if (b >= cornerCount && a < emptyCount && c < emptyCount && d < emptyCount)
      AddOrUpdateCorner(corners, x, y, kCornerBottomLeft, Density(b));
    if (c >= cornerCount && a < emptyCount && b < emptyCount && d < emptyCount)
      AddOrUpdateCorner(corners, x, y, kCornerTopRight, Density(c));
    if (d >= cornerCount && a < emptyCount && b < emptyCount && c < emptyCount)
      AddOrUpdateCorner(corners, x, y, kCornerTopLeft, Density(d));
  }
}

void FindCorners(TVisual& visual, int borderWidth, const TCalibrationParams& calibration, TMapArray& edgeMap,
                 TCorners& corners, TCornerScratch& scratch) {
  ClearMaskBorder(visual, visual.selectedmap, borderWidth);
  FindCornersInView(visual, visual.selectedmap, borderWidth, calibration, edgeMap, corners, scratch);
}

void FindCorners(TVisual& visual, int borderWidth, const TCalibrationParams& calibration, TMapArray& edgeMap,
                 TCorners& corners) {
  TCornerScratch scratch;
  FindCorners(visual, borderWidth, calibration, edgeMap, corners, scratch);
}

} // namespace fq
