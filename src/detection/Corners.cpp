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
const TMapArray& SelectedMask(const TVisual& visual) {
  switch (visual.selectedmap) {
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

// Whether a mask cell counts in a quadrant under the code (the edge band aside).
bool QuadrantCounts(std::int32_t code, std::uint32_t cell) {
  switch (code) {
  case 1:
  case 2:
  case 3:
  case 4:
  case 5:
  case 9:
  case 11: return cell == 1;
  case 6: return cell >= 3;
  case 7: return cell >= 4;
  case 8: return cell >= 5;
  case 10: return cell == 0;
  default: return false;
  }
}

// The cell as the view reads it (MaskValue), for a mask of 0/1 (mask_super 0..5).
bool ViewIsPhoto(std::int32_t code, std::uint32_t cell) {
  switch (code) {
  case 6: return cell > 2;
  case 7: return cell > 3;
  case 8: return cell > 4;
  case 10: return (cell ^ 1u) != 0;
  default: return cell != 0;
  }
}

// Step 1: the band along the map's edge reads background from now on.
void ClearBorder(TVisual& visual, int width, int height, int border) {
  for (int y = 0; y < height; ++y) {
    if (y <= border || y >= height - 1 - border) {
      for (int x = 0; x < width; ++x)
        SetMaskValue(visual, x, y, 0);
      continue;
    }
    const int leftEnd = std::min(border, width - 1);
    for (int x = 0; x <= leftEnd; ++x)
      SetMaskValue(visual, x, y, 0);
    for (int x = std::max(width - 1 - border, leftEnd + 1); x < width; ++x)
      SetMaskValue(visual, x, y, 0);
  }
}

// Step 2: a 3 x 3 block that is neither nearly all background nor nearly all photo lies
// on a boundary of the view; all its cells are edge cells.
void MarkEdgeCells(const std::uint8_t* photo, int width, int height, std::vector<std::uint8_t>& columnSum,
                   TMapArray& edgeMap) {
  columnSum.assign(static_cast<std::size_t>(width), 0);
  for (int y = 1; y + 1 < height; ++y) {
    const std::uint8_t* above = photo + static_cast<std::size_t>(y - 1) * width;
    const std::uint8_t* here = above + width;
    const std::uint8_t* below = here + width;
    for (int x = 0; x < width; ++x)
      columnSum[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(above[x] + here[x] + below[x]);
    for (int x = 1; x + 1 < width; ++x) {
      const int sum = columnSum[static_cast<std::size_t>(x) - 1] + columnSum[static_cast<std::size_t>(x)] +
                      columnSum[static_cast<std::size_t>(x) + 1];
      if (sum >= 3 && sum <= 6)
        for (int row = y - 1; row <= y + 1; ++row) {
          std::uint32_t* edge = edgeMap.Row(row);
          edge[x - 1] = edge[x] = edge[x + 1] = 1;
        }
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

void BuildIntegral(const std::vector<std::uint8_t>& counted, int width, int height,
                   std::vector<std::int32_t>& integral) {
  const auto stride = static_cast<std::size_t>(width) + 1;
  integral.assign(stride * (static_cast<std::size_t>(height) + 1), 0);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = counted.data() + static_cast<std::size_t>(y) * width;
    const std::int32_t* previous = integral.data() + static_cast<std::size_t>(y) * stride;
    std::int32_t* current = integral.data() + (static_cast<std::size_t>(y) + 1) * stride;
    std::int32_t rowSum = 0;
    for (int x = 0; x < width; ++x) {
      rowSum += row[x];
      current[x + 1] = previous[x + 1] + rowSum;
    }
  }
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
  const TMapArray& mask = SelectedMask(visual);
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

void FindCorners(TVisual& visual, int borderWidth, const TCalibrationParams& calibration, TMapArray& edgeMap,
                 TCorners& corners, TCornerScratch& scratch) {
  const int width = visual.rwidth;
  const int height = visual.rheight;
  const std::int32_t code = visual.selectedmap;
  const TMapArray& mask = SelectedMask(visual);
  if (mask.Width() != width || mask.Height() != height)
    throw std::invalid_argument("the mask of code " + std::to_string(code) + " is not the analysis grid's size");
  if (width <= 0 || height <= 0) {
    edgeMap.Resize(0, 0);
    corners.clear();
    return;
  }

  ClearBorder(visual, width, height, borderWidth);

  // The view and what the quadrants count, read once into bytes: the scan below then
  // touches no mask through the per-code accessor.
  const auto cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  scratch.photo.resize(cells);
  scratch.counted.resize(cells);
  // Masks hold small values; a table per code answers for them without the switch.
  constexpr std::uint32_t kTabled = 8;
  std::array<std::uint8_t, kTabled> photoOf{};
  std::array<std::uint8_t, kTabled> countedOf{};
  for (std::uint32_t v = 0; v < kTabled; ++v) {
    photoOf[v] = ViewIsPhoto(code, v) ? 1 : 0;
    countedOf[v] = QuadrantCounts(code, v) ? 1 : 0;
  }
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = mask.Row(y);
    std::uint8_t* photo = scratch.photo.data() + static_cast<std::size_t>(y) * width;
    std::uint8_t* counted = scratch.counted.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = row[x];
      photo[x] = v < kTabled ? photoOf[v] : (ViewIsPhoto(code, v) ? 1 : 0);
      counted[x] = v < kTabled ? countedOf[v] : (QuadrantCounts(code, v) ? 1 : 0);
    }
  }

  if (edgeMap.Width() == width && edgeMap.Height() == height)
    edgeMap.Fill(0);
  else
    edgeMap.Resize(width, height);
  MarkEdgeCells(scratch.photo.data(), width, height, scratch.columnSum, edgeMap);

  if (EdgeCountsAsPhoto(code))
    for (int y = 0; y < height; ++y) {
      const std::uint32_t* edge = edgeMap.Row(y);
      std::uint8_t* counted = scratch.counted.data() + static_cast<std::size_t>(y) * width;
      for (int x = 0; x < width; ++x)
        counted[x] = static_cast<std::uint8_t>(counted[x] | (edge[x] == 1 ? 1 : 0));
    }
  BuildIntegral(scratch.counted, width, height, scratch.integral);
  const TQuadrantCounter quadrants(scratch.integral, width, height);

  // The scan runs column by column; a column-major copy of the edge cells keeps it
  // walking memory in order.
  scratch.edgeByColumn.resize(cells);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* edge = edgeMap.Row(y);
    for (int x = 0; x < width; ++x)
      scratch.edgeByColumn[static_cast<std::size_t>(x) * height + y] = edge[x] == 1 ? 1 : 0;
  }

  corners.clear();
  const long double cornerLevel = calibration.cornerThreshold;
  const long double emptyLevel = calibration.noCornerThreshold;
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* edgeColumn = scratch.edgeByColumn.data() + static_cast<std::size_t>(x) * height;
    for (int y = 0; y < height; ++y) {
      if (edgeColumn[y] == 0)
        continue;
      const long double a = Density(quadrants.Count(x, y, -1, -1));
      const long double b = Density(quadrants.Count(x, y, +1, -1));
      const long double c = Density(quadrants.Count(x, y, -1, +1));
      const long double d = Density(quadrants.Count(x, y, +1, +1));
      if (a >= cornerLevel && b < emptyLevel && c < emptyLevel && d < emptyLevel)
        AddOrUpdateCorner(corners, x, y, kCornerBottomRight, a);
      if (b >= cornerLevel && a < emptyLevel && c < emptyLevel && d < emptyLevel)
        AddOrUpdateCorner(corners, x, y, kCornerBottomLeft, b);
      if (c >= cornerLevel && a < emptyLevel && b < emptyLevel && d < emptyLevel)
        AddOrUpdateCorner(corners, x, y, kCornerTopRight, c);
      if (d >= cornerLevel && a < emptyLevel && b < emptyLevel && c < emptyLevel)
        AddOrUpdateCorner(corners, x, y, kCornerTopLeft, d);
    }
  }
}

void FindCorners(TVisual& visual, int borderWidth, const TCalibrationParams& calibration, TMapArray& edgeMap,
                 TCorners& corners) {
  TCornerScratch scratch;
  FindCorners(visual, borderWidth, calibration, edgeMap, corners, scratch);
}

} // namespace fq
