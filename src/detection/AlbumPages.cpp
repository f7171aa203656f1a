/*
 * Replaces album pages among the detected splits with the prints found on them. FindPrintsOnPages
 * tests each split with PageColour, which samples bands of blocks inside its four sides
 * (SideBlocks, BlockColour) and asks for a margin of one colour. A split that passes is cut out by
 * PrintsOnPage and run through DetectSplits alone. The Shift overloads move the prints and that
 * run's trace back into scan pixels. The prints are then checked against the page and the other
 * splits and merged into the caller's list and trace.
 */
#include "detection/AlbumPages.h"

#include "detection/DetectSplits.h"
#include "detection/SplitGeometry.h"
#include "detection/SplitOverlap.h"
#include "detection/refine/BedColour.h"
#include "detection/refine/Rectangle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace fq {

namespace {

// The mean colour of a square block of the raster round (x, y), from a few samples.
TColour BlockColour(const TRaster& raster, double x, double y, double side) {
  // Samples a 4 x 4 grid at -0.375, -0.125, 0.125 and 0.375 of side from the centre; samples off
  // the raster are skipped, and with none on it the colour stays all zero.
  constexpr int kSamples = 4;
  TColour sum{};
  int count = 0;
  for (int j = 0; j < kSamples; ++j)
    for (int i = 0; i < kSamples; ++i) {
      const int px = static_cast<int>(std::lround(x + side * ((i + 0.5) / kSamples - 0.5)));
      const int py = static_cast<int>(std::lround(y + side * ((j + 0.5) / kSamples - 0.5)));
      if (px < 0 || py < 0 || px >= raster.Width() || py >= raster.Height())
        continue;
      const std::uint8_t* pixel = raster.Row(py) + 3 * px;
      for (int c = 0; c < 3; ++c)
        sum[static_cast<std::size_t>(c)] += pixel[c];
      ++count;
    }
  if (count > 0)
    for (float& channel : sum)
      channel /= static_cast<float>(count);
  return sum;
}

void Shift(TEdgeRect& rect, double dx, double dy) {
  rect.cx += dx;
  rect.cy += dy;
}

// Moves every position the page's refinement recorded, so the trace lines up with the whole scan.
void Shift(TRefineTrace& trace, double dx, double dy) {
  for (TSeamTrace& seam : trace.seams) {
    seam.x0 += dx;
    seam.x1 += dx;
    seam.y0 += dy;
    seam.y1 += dy;
  }
  for (TRuleEvent& event : trace.events) {
    if (event.before)
      Shift(*event.before, dx, dy);
    if (event.after)
      Shift(*event.after, dx, dy);
  }
  for (TSplitEvidence& evidence : trace.outcome)
    Shift(evidence.rect, dx, dy);
  for (TEdgeRect& piece : trace.uncovered)
    Shift(piece, dx, dy);
}

void Shift(TFrame& split, long double dx, long double dy) {
  split.centerpt.X += dx;
  split.centerpt.Y += dy;
  for (TFPoint& corner : split.pts) {
    corner.X += dx;
    corner.Y += dy;
  }
  UpdateSplitCorners(split);
}

// The prints detection finds on the page alone (the scan's pixels inside the page's
// upright box, cut in by the inset), in the scan's pixels; with their refinement's trace.
struct TPagePrints {
  TSplitList prints;
  TRefineTrace trace;
  double area = 0; // of the box read
};

TPagePrints PrintsOnPage(const TRaster& raster, const TFrame& page, const TCalibrationParams& calibration,
                         int imageDpi, const TRefineOptions& refine, const TCancelFlag* cancel, double inset) {
  TPagePrints found;
  const std::array<TFPoint, 4> outline = SplitOutline(page);
  // The upright box round the page's four corners, then cut in by inset on each side and clamped
  // to the raster: at 600 dpi the inset is 36 px, so left 100.3 and right 900.7 give columns 137
  // to 864.
  long double left = outline[0].X, right = left, top = outline[0].Y, bottom = top;
  for (const TFPoint& corner : outline) {
    left = std::min(left, corner.X);
    right = std::max(right, corner.X);
    top = std::min(top, corner.Y);
    bottom = std::max(bottom, corner.Y);
  }
  const int x0 = std::max(0, static_cast<int>(std::ceil(left + inset)));
  const int y0 = std::max(0, static_cast<int>(std::ceil(top + inset)));
  const int x1 = std::min(raster.Width(), static_cast<int>(std::floor(right - inset)));
  const int y1 = std::min(raster.Height(), static_cast<int>(std::floor(bottom - inset)));
  // A box under 16 pixels either way gives no prints and area 0, so FindPrintsOnPages keeps the
  // page.
  if (x1 - x0 < 16 || y1 - y0 < 16)
    return found;
  TRaster box(x1 - x0, y1 - y0);
  for (int y = y0; y < y1; ++y)
    std::copy_n(raster.Row(y) + 3 * x0, 3 * box.Width(), box.Row(y - y0));
  found.area = static_cast<double>(box.Width()) * box.Height();

  TDetectOptions options;
  options.refineEdges = true;
  options.refine = refine;
  options.cancel = cancel;
  options.trace = &found.trace;
  // Page search is off for this run, so nothing on the page is itself tested as a page.
  options.printsOnPages = false;
  found.prints = DetectSplits(box, calibration, imageDpi, {}, options).splits;
  for (TFrame& print : found.prints)
    Shift(print, x0, y0);
  Shift(found.trace, x0, y0);
  return found;
}

// The blocks in bands along the four sides of a split (left, top, right, bottom), from
// depth `from` to `to` inside each side, block pixels a side, each band cut short by
// `ends` at both ends.
std::array<std::vector<TColour>, 4> SideBlocks(const TRaster& raster, const TFrame& split, double from, double to,
                                               double block, double ends) {
  const double width = static_cast<double>(split.width);
  const double height = static_cast<double>(split.height);
  const double angle = static_cast<double>(split.rotangle) * std::acos(-1.0) / 180;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  std::array<std::vector<TColour>, 4> sides;
  for (int side = 0; side < 4; ++side) {
    const bool upright = side == 0 || side == 2; // left and right run along the height
    const double length = upright ? height : width;
    const double half = (upright ? width : height) / 2;
    const double sign = side < 2 ? -1 : 1;       // left and top lie at the negative end
    // The depth loop runs at least once, even when from and to lie less than a block apart; at 300
    // dpi the defaults give 30 px blocks at depths 45 and 75.
    for (double depth = from + block / 2; depth <= std::max(from + block / 2, to - block / 2) + 1e-9; depth += block)
      for (double along = -length / 2 + ends; along <= length / 2 - ends; along += block) {
        // u runs across the split and v along it in the split's own frame, then both are rotated
        // by rotangle about the centre into scan pixels.
        const double normal = sign * (half - depth);
        const double u = upright ? normal : along;
        const double v = upright ? along : normal;
        sides[static_cast<std::size_t>(side)].push_back(
            BlockColour(raster, static_cast<double>(split.centerpt.X) + u * c - v * s,
                        static_cast<double>(split.centerpt.Y) + u * s + v * c, block));
      }
  }
  return sides;
}

std::size_t CountWithin(const std::vector<TColour>& blocks, const TColour& colour, float levels) {
  return static_cast<std::size_t>(std::count_if(blocks.begin(), blocks.end(),
                                                [&](const TColour& block) { return WithinLevels(block, colour, levels); }));
}

} // namespace

std::optional<TColour> PageColour(const TRaster& raster, const TFrame& split, int imageDpi, const TPageParams& params) {
  const double inch = std::max(1, imageDpi);
  const double width = static_cast<double>(split.width);
  const double height = static_cast<double>(split.height);
  // At 300 dpi a split passes only with its shorter side at least 1350 px and its longer side at
  // least 1800 px.
  if (std::min(width, height) < params.shortest * inch || std::max(width, height) < params.longest * inch)
    return std::nullopt;
  const std::array<std::vector<TColour>, 4> sides =
      SideBlocks(raster, split, params.marginFrom * inch, params.marginTo * inch, std::max(2.0, params.block * inch),
                 params.marginTo * inch);
  std::vector<TColour> margin;
  for (const std::vector<TColour>& side : sides)
    margin.insert(margin.end(), side.begin(), side.end());
  const TColour page = MedianColour(margin);
  const auto margined = std::count_if(sides.begin(), sides.end(), [&](const std::vector<TColour>& blocks) {
    // An empty side never counts; a side of 110 blocks needs at least 72 within levels of the
    // median.
    return !blocks.empty() && static_cast<double>(CountWithin(blocks, page, params.levels)) >=
                                  params.marginShare * static_cast<double>(blocks.size());
  });
  if (margined < params.marginSides)
    return std::nullopt;
  return page;
}

void FindPrintsOnPages(const TRaster& raster, const TCalibrationParams& calibration, int imageDpi,
                       const TRefineOptions& refine, const TCancelFlag* cancel, TSplitList& splits,
                       TRefineTrace& trace, const TPageParams& params) {
  TSplitList result;
  // splits stays unchanged until the loop ends, because page refers into it and coveredElsewhere
  // compares against it; result keeps the splits' order, with a page's prints in its place.
  for (std::size_t i = 0; i < splits.size(); ++i) {
    const TFrame& page = splits[i];
    const std::optional<TColour> colour = PageColour(raster, page, imageDpi, params);
    if (!colour) {
      result.push_back(page);
      continue;
    }
    TPagePrints found = PrintsOnPage(raster, page, calibration, imageDpi, refine, cancel, params.inset * imageDpi);
    // All three tests must hold: enough prints, at least one with all four paper edges found in
    // the page's own trace, and none larger than largestShare of the box read.
    const bool prints =
        found.prints.size() >= static_cast<std::size_t>(params.fewestPrints) &&
        std::any_of(found.trace.outcome.begin(), found.trace.outcome.end(),
                    [](const TSplitEvidence& print) { return std::count(print.found.begin(), print.found.end(), true) == 4; }) &&
        std::all_of(found.prints.begin(), found.prints.end(), [&](const TFrame& print) {
          return static_cast<double>(print.width * print.height) <= params.largestShare * found.area;
        });
    if (!prints) {
      result.push_back(page);
      continue;
    }
    const TEdgeRect pageRect = EdgeRectOf(page);
    // Drops the page's own evidence from the scan's trace: every entry whose centre lies within 1
    // pixel of the page's.
    std::erase_if(trace.outcome, [&](const TSplitEvidence& evidence) {
      return std::hypot(evidence.rect.cx - pageRect.cx, evidence.rect.cy - pageRect.cy) < 1;
    });
    // The page's event carries only a before rectangle, and each kept print's event only an after
    // one.
    trace.events.push_back({"prints on a page", pageRect, std::nullopt});
    // A print that a split beside the page covers already was found on the scan.
    const auto coveredElsewhere = [&](const TFrame& print) {
      for (std::size_t j = 0; j < splits.size(); ++j)
        if (j != i && SplitIntersectionOverUnion(print, splits[j]) > 0.5L)
          return true;
      return false;
    };
    for (const TFrame& print : found.prints)
      if (!coveredElsewhere(print)) {
        result.push_back(print);
        trace.events.push_back({"prints on a page", std::nullopt, EdgeRectOf(print)});
      }
    trace.seams.insert(trace.seams.end(), found.trace.seams.begin(), found.trace.seams.end());
    trace.events.insert(trace.events.end(), found.trace.events.begin(), found.trace.events.end());
    trace.outcome.insert(trace.outcome.end(), found.trace.outcome.begin(), found.trace.outcome.end());
    trace.uncovered.insert(trace.uncovered.end(), found.trace.uncovered.begin(), found.trace.uncovered.end());
  }
  splits = std::move(result);
}

} // namespace fq
