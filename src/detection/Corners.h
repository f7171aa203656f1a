// Corner detection: the cells of one mask view where a photo's corner lies.
//
// Everything here is in analysis cells (the grid of the analysis, rwidth x rheight,
// maps indexed [x][y]). A cell of the view is photo (1) or background (0) under the mask
// code in visual.selectedmap (see analysis/MaskAccess.h).
#pragma once

#include "analysis/MapArray.h"
#include "analysis/Visual.h"
#include "detection/CalibrationParams.h"
#include "detection/Frame.h"

#include <cstdint>
#include <vector>

namespace fq {

// Size of a corner's capture rectangle and of the nearness test, in cells.
inline constexpr int CornerSize = 12;

// objno of a corner that no fitted split has consumed yet.
inline constexpr std::int32_t kCornerFree = -3;

// Side of the square block whose fill decides a quadrant, and the divisor of its count
// (so a full block has density 64/50 = 1.28).
inline constexpr int kQuadrantSide = 8;
inline constexpr long double kQuadrantDivisor = 50;

// Direction codes: which quadrant around the cell is full, and so which corner of the
// photo the cell is.
//   1 photo up-left    (dx, dy) = (-1, -1)   bottom-right corner
//   2 photo up-right   (+1, -1)              bottom-left corner
//   3 photo down-left  (-1, +1)              top-right corner
//   4 photo down-right (+1, +1)              top-left corner
inline constexpr std::int32_t kCornerBottomRight = 1;
inline constexpr std::int32_t kCornerBottomLeft = 2;
inline constexpr std::int32_t kCornerTopRight = 3;
inline constexpr std::int32_t kCornerTopLeft = 4;

// One detected corner, in analysis cells.
struct TCorner {
  std::int32_t x = 0;
  std::int32_t y = 0;
  TPoint pt{};  // always (x, y)
  // A later candidate of the same direction inside it (Left <= X < Right, Top <= Y <
  // Bottom) merges into this corner.
  TRect rect{};
  std::int32_t dir = 0;     // 1..4, see the direction codes
  long double density = 0;  // the full quadrant's density, 0 .. 1.28
  // kCornerFree, or the index the split list had for the split that consumed the corner.
  std::int32_t objno = kCornerFree;
  bool isVirtual = false;   // never set; kept so the record has its full shape
};

// The corners of one pass, in the order they were first found.
using TCorners = std::vector<TCorner>;

// Work memory of a pass, kept from pass to pass so that a pass allocates nothing.
struct TCornerScratch {
  std::vector<std::uint8_t> photo;     // the view, 0/1, row after row
  std::vector<std::uint8_t> counted;   // what the quadrant counts, 0/1, row after row
  std::vector<std::uint8_t> columnSum; // 3-cell column sums of one row of the view
  std::vector<std::uint8_t> centre;    // the boundary blocks' centres in one row
  std::vector<std::uint8_t> near;      // boundary block centres within a column, row after row
  std::vector<std::uint8_t> edgeRow;   // the edge cells of one row
  std::vector<std::int32_t> integral;  // running sums of counted, (rwidth+1) x (rheight+1)
  std::vector<TPoint> edgeCells;       // the edge cells, row after row
  std::vector<std::int32_t> edgesInColumn; // where each column's edge cells start in edgeOrder
  std::vector<TPoint> edgeOrder;       // the edge cells, column after column
};

// One corner pass over visual under the mask code in visual.selectedmap, in this order:
//  1. every cell within borderWidth + 1 cells of the map's edge (x <= b, y <= b,
//     x >= rwidth-1-b, y >= rheight-1-b) is written background with SetMaskValue; the
//     write stays in the mask for the rest of the run;
//  2. edgeMap (resized to the grid when needed) := 0, then every 3 x 3 block, centred at
//     1 .. rwidth-2, 1 .. rheight-2, whose view sum is 3 to 6 gets all nine cells 1;
//  3. corners := empty;
//  4. column by column from the left, each column top to bottom, every edge cell whose
//     one quadrant has density >= calibration.cornerThreshold while the other three are
//     each below calibration.noCornerThreshold is merged by AddOrUpdateCorner.
// Afterwards every corner is free. The masks are read as the analysis writes them: 0/1,
// mask_super 0..5 (a code's cell is photo as QuadrantDensity counts it). scratch is
// work memory only. Throws std::invalid_argument when the selected mask is not rwidth x
// rheight.
void FindCorners(TVisual& visual, int borderWidth, const TCalibrationParams& calibration, TMapArray& edgeMap,
                 TCorners& corners, TCornerScratch& scratch);

// Step 1 of a pass alone: the band of step 1 is written background into the mask of
// code (with SetMaskValue, as under that code). Throws std::invalid_argument as
// FindCorners does.
void ClearMaskBorder(TVisual& visual, std::int32_t code, int borderWidth);

// Steps 2 to 4 of a pass under code, on the view as step 1 leaves it, without writing
// into visual: the band reads background whatever the mask holds there. Passes of
// different codes can so run at the same time on one record; FindCorners is
// ClearMaskBorder then this.
void FindCornersInView(const TVisual& visual, std::int32_t code, int borderWidth,
                       const TCalibrationParams& calibration, TMapArray& edgeMap, TCorners& corners,
                       TCornerScratch& scratch);

// The same with work memory of its own.
void FindCorners(TVisual& visual, int borderWidth, const TCalibrationParams& calibration, TMapArray& edgeMap,
                 TCorners& corners);

// The density of the 8 x 8 block of cells (x + dx*i, y + dy*j), i and j 0..7, dx and dy
// each -1 or +1: the cells that count as photo under visual.selectedmap, divided by 50.
// Cells outside the map are skipped. A cell counts for code 1 when mask_background is 1;
// 2, 3, 5 when mask_background2/3/5 is 1 or edgeMap is 1; 4 mask_background4 = 1;
// 6, 7, 8 mask_super >= 3, 4, 5; 9 mask_saturation = 1; 10 mask_saturation = 0;
// 11 mask_color = 1; any other code never. edgeMap must have the grid's size.
[[nodiscard]] long double QuadrantDensity(const TVisual& visual, const TMapArray& edgeMap, int x, int y, int dx,
                                          int dy);

// Merges the candidate at cell (x, y) into the first corner of the same direction that
// holds it, tried in this order: corner 0 when (x, y) lies in its rect; the first corner
// that is CornersNear; the first corner from index 1 on whose rect holds it. A merge
// moves the corner there (PlaceCorner) and takes the density when density is at least
// the corner's; otherwise the corner stays. With no match a free corner is appended.
void AddOrUpdateCorner(TCorners& corners, int x, int y, std::int32_t dir, long double density);

// Moves the corner to cell (a, b) and sets its capture rectangle, which reaches
// CornerSize + 1 cells into the photo's side and one cell to the other (right and bottom
// exclusive). Throws std::logic_error ("bad corner dir") when corner.dir is not 1..4,
// leaving the corner as it was.
void PlaceCorner(TCorner& corner, int a, int b);

// |a.X - b.X| <= CornerSize and |a.Y - b.Y| <= CornerSize.
[[nodiscard]] bool CornersNear(TPoint a, TPoint b);

// Left <= p.X < Right and Top <= p.Y < Bottom.
[[nodiscard]] bool CaptureRectHolds(const TRect& rect, TPoint p);

} // namespace fq
