#include "detection/SplitVerification.h"

#include "detection/BedMap.h"
#include "detection/Seams.h"
#include "detection/SplitOverlap.h"
#include "imaging/WorkPool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

namespace fq {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// A seam search wider than this (px at 300 dpi, times k) looks first on every
// kCoarseStride-th sample along the lines; a place there scoring kCoarseFloor or more
// (below any score a seam is taken at, so the sparser sampling cannot lose one) is
// scored again on every sample within kFineReach px.
constexpr double kCoarseReach = 24;
constexpr int kCoarseStride = 4;
constexpr double kCoarseFloor = 0.4;
constexpr double kFineReach = 9;

// One cell of the content grid as a split sees it: its centre (pixel-centre coordinates)
// and whether it holds content.
struct TCell {
  double x = 0;
  double y = 0;
  bool content = false;
};

// The scan in small cells, each either bed-like or content, judged once for the whole
// scan against a bed map made without the splits.
class TContentGrid {
public:
  // typical: the bed's typical colour when known already; else it is measured on the
  // bed map. With shadesOfBed, a plain cell whose colour is the typical colour darkened
  // (every channel by the same share, to no less than half) is bed-like too: the lid's
  // shadow along the scan's edge, where the map does not follow it.
  TContentGrid(const TCellStats& cells, const std::vector<TSnappedSplit>& splits, double k, int threads,
               std::optional<TColour> typical = std::nullopt, bool shadesOfBed = false)
      : FCell(cells.CellSize()), FWidth(cells.RasterWidth()), FHeight(cells.RasterHeight()) {
    FColumns = cells.Columns();
    FRows = cells.Rows();
    TSplitList frames;
    for (const TSnappedSplit& split : splits) {
      TFrame frame;
      StoreEdgeRect(split.rect, frame);
      frames.push_back(frame);
    }
    const TCellStats bedCells = cells.Coarsened();
    const TBedMap bed(bedCells, frames, 0.15 * 300 * k + bedCells.CellSize(), TBedFill::nearestInLine);
    if (typical) {
      FTypical = *typical;
    } else {
      for (std::size_t c = 0; c < 3; ++c) {
        std::vector<float> values;
        for (int row = 0; row < bed.Rows(); ++row)
          for (int column = 0; column < bed.Columns(); ++column)
            if (bed.Known(column, row))
              values.push_back(bed.Cell(column, row)[c]);
        if (values.empty()) {
          FTypical[c] = bed.Cell(0, 0)[c];
          continue;
        }
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                         values.end());
        FTypical[c] = values[values.size() / 2];
      }
    }
    FContent.assign(static_cast<std::size_t>(FColumns) * static_cast<std::size_t>(FRows), 0);
    const double offset = (FCell - 1) / 2.0;
    const auto classify = [&](std::size_t rowIndex) {
      const int row = static_cast<int>(rowIndex);
      for (int column = 0; column < FColumns; ++column) {
        const TColour mean = cells.Mean(column, row);
        const TColour there = bed.At(column * FCell + offset + 0.5, row * FCell + offset + 0.5);
        const bool nearMap = WithinLevels(mean, there, 14);
        const bool nearTypical = WithinLevels(mean, FTypical, 14);
        // A lid shadow beside a split can pull the map off the bed's colour; the typical
        // colour catches that.
        const bool plain = cells.Spread(column, row) <= 6;
        const bool shade = plain && !nearTypical && IsShadeOf(mean, FTypical);
        const bool bedLike = (nearMap || nearTypical || (shadesOfBed && shade)) && plain;
        // Where no split lies, the map there may be a print's own plain colour: only the
        // typical colour tells bed from print.
        FContent[static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns) +
                 static_cast<std::size_t>(column)] =
            static_cast<std::uint8_t>((bedLike ? 0 : 1) | (nearTypical && plain ? 0 : 2) | (shade ? 4 : 0));
      }
    };
    TWorkPool::Shared().ForEach(static_cast<std::size_t>(FRows), classify, {.maxThreads = threads});
  }

  [[nodiscard]] int CellSize() const { return FCell; }
  // The bed's typical colour.
  [[nodiscard]] const TColour& Typical() const { return FTypical; }
  [[nodiscard]] int RasterWidth() const { return FWidth; }
  [[nodiscard]] int RasterHeight() const { return FHeight; }

  [[nodiscard]] int Columns() const { return FColumns; }
  [[nodiscard]] int Rows() const { return FRows; }
  // Whether the cell differs from the bed's typical colour or is not plain.
  [[nodiscard]] bool OffTypical(int column, int row) const {
    return (FContent[static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns) +
                     static_cast<std::size_t>(column)] & 2) != 0;
  }
  // A cell's centre, pixel-centre coordinates.
  [[nodiscard]] double CentreX(int column) const { return column * FCell + (FCell - 1) / 2.0; }
  [[nodiscard]] double CentreY(int row) const { return row * FCell + (FCell - 1) / 2.0; }

  // Whether the cell holding the point (pixel-centre coordinates) is content; points off
  // the scan take the nearest cell.
  [[nodiscard]] bool ContentAt(double x, double y) const { return (FlagsAt(x, y) & 1) != 0; }
  // Whether the cell holding the point is neither the bed's typical colour nor an even
  // shade of it, whatever the map says: where no split lies, the map may have taken a
  // print's own colour for bed.
  [[nodiscard]] bool UnlikeBedAt(double x, double y) const { return (FlagsAt(x, y) & 6) == 2; }

  // The cells whose centre lies inside the rectangle shrunk by shrink pixels.
  [[nodiscard]] std::vector<TCell> CellsIn(const TEdgeRect& rect, double shrink) const {
    std::vector<TCell> cells;
    const double halfW = rect.width / 2 - shrink;
    const double halfH = rect.height / 2 - shrink;
    if (halfW < 0 || halfH < 0)
      return cells;
    const double r = rect.angle * kDegree;
    const double ux = std::cos(r), uy = std::sin(r);
    const double reachX = std::fabs(ux) * halfW + std::fabs(uy) * halfH;
    const double reachY = std::fabs(uy) * halfW + std::fabs(ux) * halfH;
    // A cell's centre in pixel-centre coordinates is x0 + (cell - 1) / 2.
    const double offset = (FCell - 1) / 2.0;
    const int c0 = std::max(0, static_cast<int>(std::floor((rect.cx - reachX - offset) / FCell)));
    const int c1 = std::min(FColumns - 1, static_cast<int>(std::ceil((rect.cx + reachX - offset) / FCell)));
    const int r0 = std::max(0, static_cast<int>(std::floor((rect.cy - reachY - offset) / FCell)));
    const int r1 = std::min(FRows - 1, static_cast<int>(std::ceil((rect.cy + reachY - offset) / FCell)));
    for (int row = r0; row <= r1; ++row)
      for (int column = c0; column <= c1; ++column) {
        // Only whole cells: the last row and column may be cut short by the scan's edge.
        if ((column + 1) * FCell > FWidth || (row + 1) * FCell > FHeight)
          continue;
        const double x = column * FCell + offset;
        const double y = row * FCell + offset;
        const double dx = x - rect.cx;
        const double dy = y - rect.cy;
        if (std::fabs(ux * dx + uy * dy) > halfW || std::fabs(-uy * dx + ux * dy) > halfH)
          continue;
        cells.push_back({x, y,
                         (FContent[static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns) +
                                   static_cast<std::size_t>(column)] & 1) != 0});
      }
    return cells;
  }

private:
  // Per cell: 1 content, 2 off the bed's typical colour, 4 a plain even shade of it.
  [[nodiscard]] std::uint8_t FlagsAt(double x, double y) const {
    const int column = std::clamp(static_cast<int>(std::floor((x + 0.5) / FCell)), 0, FColumns - 1);
    const int row = std::clamp(static_cast<int>(std::floor((y + 0.5) / FCell)), 0, FRows - 1);
    return FContent[static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns) +
                    static_cast<std::size_t>(column)];
  }

  int FCell;
  int FWidth;
  int FHeight;
  int FColumns = 0;
  int FRows = 0;
  TColour FTypical{};
  std::vector<std::uint8_t> FContent;
};

struct TAxes {
  double ux, uy, vx, vy;
};

TAxes AxesOf(double angle) {
  const double r = angle * kDegree;
  return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r)};
}

// The smallest-area rectangle around the cells over angles within 6 degrees of angle,
// each cell counted whole (the box of centres grown by half a cell per side).
TEdgeRect EnclosingRect(const std::vector<TCell>& cells, double angle, int cell) {
  TEdgeRect best;
  double bestArea = -1;
  for (int i = -24; i <= 24; ++i) {
    const double a = angle + i * 0.25;
    const TAxes axes = AxesOf(a);
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    for (const TCell& c : cells) {
      const double u = axes.ux * c.x + axes.uy * c.y;
      const double v = axes.vx * c.x + axes.vy * c.y;
      u0 = std::min(u0, u);
      u1 = std::max(u1, u);
      v0 = std::min(v0, v);
      v1 = std::max(v1, v);
    }
    const double area = (u1 - u0 + cell) * (v1 - v0 + cell);
    if (bestArea < 0 || area < bestArea) {
      bestArea = area;
      const double um = (u0 + u1) / 2;
      const double vm = (v0 + v1) / 2;
      best = {axes.ux * um + axes.vx * vm, axes.uy * um + axes.vy * vm, u1 - u0 + cell, v1 - v0 + cell, a};
    }
  }
  return best;
}

std::vector<TFPoint> Outline(const TEdgeRect& rect) {
  TFrame frame;
  StoreEdgeRect(rect, frame);
  const std::array<TFPoint, 4> corners = SplitOutline(frame);
  return {corners.begin(), corners.end()};
}

// The share of the smaller rectangle that the two have in common.
double OverlapShare(const TEdgeRect& a, const TEdgeRect& b) {
  const std::vector<TFPoint> outlineA = Outline(a);
  const std::vector<TFPoint> outlineB = Outline(b);
  const long double common = PolygonArea(ClipToConvex(outlineA, outlineB));
  const long double smaller = std::min(PolygonArea(outlineA), PolygonArea(outlineB));
  return smaller > 0 ? static_cast<double>(common / smaller) : 1.0;
}

// The farthest either side's middle lies from the other's line.
double LineDistance(const TEdgeRect& a, const TEdgeRect& b, int side) {
  const TSideFrame fa = SideOf(a, side);
  const TSideFrame fb = SideOf(b, side);
  return std::max(std::fabs((fb.ox - fa.ox) * fa.nx + (fb.oy - fa.oy) * fa.ny),
                  std::fabs((fa.ox - fb.ox) * fb.nx + (fa.oy - fb.oy) * fb.ny));
}

// The widest gap in the content across which the split could be cut.
struct TStrip {
  double width = 0;
  bool alongWidth = true; // the gap runs across the split's width, parting left from right
  double angle = 0;       // of the projection axis
  double at = 0;          // the gap's middle on that axis
};

std::optional<TStrip> WidestStrip(const std::vector<TCell>& cells, double angle, double k, int cell) {
  const double minWidth = 16 * k;
  const double minContent = 0.25 * 225 * 225 * k * k;
  const double cellArea = static_cast<double>(cell) * cell;
  std::optional<TStrip> best;
  if (cells.empty())
    return best;
  // The cells about their mean, in single precision: fifty projections of every cell
  // are the bulk of this step.
  double meanX = 0, meanY = 0;
  for (const TCell& c : cells) {
    meanX += c.x;
    meanY += c.y;
  }
  meanX /= static_cast<double>(cells.size());
  meanY /= static_cast<double>(cells.size());
  std::vector<float> xs, ys;
  std::vector<std::uint8_t> content;
  xs.reserve(cells.size());
  ys.reserve(cells.size());
  content.reserve(cells.size());
  int allContent = 0;
  for (const TCell& c : cells) {
    xs.push_back(static_cast<float>(c.x - meanX));
    ys.push_back(static_cast<float>(c.y - meanY));
    content.push_back(c.content ? 1 : 0);
    allContent += c.content ? 1 : 0;
  }
  // The cells lie on a grid: the extremes of any projection are among the first and last
  // cells of each row.
  std::vector<std::size_t> rowEnds;
  for (std::size_t j = 0; j < cells.size(); ++j) {
    const bool first = j == 0 || cells[j - 1].y != cells[j].y;
    const bool last = j + 1 == cells.size() || cells[j + 1].y != cells[j].y;
    if (first || last)
      rowEnds.push_back(j);
  }
  // Both sides of a strip need minContent of content.
  if (2 * minContent > allContent * cellArea)
    return best;
  std::vector<int> total, inBin, binOf(xs.size());
  const float inverse = 1.0F / static_cast<float>(cell);
  for (int direction = 0; direction < 2; ++direction)
    // Small turns first, so that of equally wide gaps the least turned wins.
    for (int i = 0; i <= 24; ++i) {
      const double turn = (i % 2 == 1 ? -1 : 1) * ((i + 1) / 2) * 0.5;
      const double a = angle + turn;
      const TAxes axes = AxesOf(a);
      const auto px = static_cast<float>(direction == 0 ? axes.ux : axes.vx);
      const auto py = static_cast<float>(direction == 0 ? axes.uy : axes.vy);
      float low = 1e30F, high = -1e30F;
      for (const std::size_t j : rowEnds) {
        const float p = px * xs[j] + py * ys[j];
        low = std::min(low, p);
        high = std::max(high, p);
      }
      const int bins = static_cast<int>((high - low) * inverse) + 1;
      total.assign(static_cast<std::size_t>(bins), 0);
      inBin.assign(static_cast<std::size_t>(bins), 0);
      // The bins first, in a loop of plain arithmetic that the compiler does several
      // cells at a time, then the counts.
      for (std::size_t j = 0; j < xs.size(); ++j) {
        const float p = px * xs[j] + py * ys[j];
        binOf[j] = std::clamp(static_cast<int>((p - low) * inverse), 0, bins - 1);
      }
      for (std::size_t j = 0; j < xs.size(); ++j) {
        const auto b = static_cast<std::size_t>(binOf[j]);
        ++total[b];
        inBin[b] += content[j];
      }
      const auto empty = [&](int at) {
        return inBin[static_cast<std::size_t>(at)] <= std::max(2.0, 0.04 * total[static_cast<std::size_t>(at)]);
      };
      int before = 0; // content cells in the bins before the current run
      for (int b = 0; b < bins;) {
        if (!empty(b)) {
          before += inBin[static_cast<std::size_t>(b)];
          ++b;
          continue;
        }
        int end = b;
        int inRun = 0;
        while (end < bins && empty(end)) {
          inRun += inBin[static_cast<std::size_t>(end)];
          ++end;
        }
        const double width = static_cast<double>(end - b) * cell;
        const int after = allContent - before - inRun;
        if (b > 0 && end < bins && width >= minWidth && before * cellArea >= minContent &&
            after * cellArea >= minContent && (!best || width > best->width))
          best = TStrip{width, direction == 0, a,
                        px * meanX + py * meanY + static_cast<double>(low) + (b + end) / 2.0 * cell};
        before += inRun;
        b = end;
      }
    }
  return best;
}

// The rectangle with one side moved to lie `position` pixels from the centre along the
// side's outward normal; the opposite side stays.
TEdgeRect WithSideAt(const TEdgeRect& rect, int side, double position) {
  const TSideFrame f = SideOf(rect, side);
  const double shift = position - f.half;
  TEdgeRect moved = rect;
  if (side == sideLeft || side == sideRight)
    moved.width += shift;
  else
    moved.height += shift;
  moved.cx += f.nx * shift / 2;
  moved.cy += f.ny * shift / 2;
  return moved;
}

class TVerifier {
public:
  TVerifier(const TContentGrid& grid, double k, const TSnapRectangle& snap, const TRaster* raster,
            std::vector<TSeamTrace>* trace)
      : FGrid(grid), FK(k), FSnap(snap), FRaster(raster), FTrace(trace) {}

  void Verify(TSnappedSplit split, std::vector<TSnappedSplit>& out) {
    ClipToScan(split);
    if (!split.asFitted)
      ReachScanEdges(split);
    const std::vector<TCell> cells = FGrid.CellsIn(split.rect, 15 * FK);
    const auto contentCount = std::count_if(cells.begin(), cells.end(), [](const TCell& c) { return c.content; });
    const bool noContent = cells.empty() || static_cast<double>(contentCount) < 0.01 * static_cast<double>(cells.size());
    if (noContent && split.GoodSides() < 2)
      return;
    if (Cut(split, cells, 0, out))
      return;
    out.push_back(ShrunkOffBed(split, cells));
  }

  // Prints that no split covers: content that lies outside every split found (grown by
  // 15 px) in pieces at least 1.5 inch both ways, each as the smallest-area rectangle
  // over its cells within 6 degrees of upright.
  [[nodiscard]] std::vector<TEdgeRect> UncoveredPieces(const std::vector<TSnappedSplit>& found) const {
    std::vector<TEdgeRect> pieces;
    const int columns = FGrid.Columns();
    const int rows = FGrid.Rows();
    const int cell = FGrid.CellSize();
    std::vector<std::uint8_t> open(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
    // Only whole cells, as a split's cells are: a cell cut short by the scan's edge beside
    // a split found is none of its cells, and would join what lies beyond.
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < columns; ++column)
        open[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column)] =
            FGrid.OffTypical(column, row) && (column + 1) * cell <= FGrid.RasterWidth() &&
                    (row + 1) * cell <= FGrid.RasterHeight()
                ? 1
                : 0;
    for (const TSnappedSplit& split : found)
      for (const TCell& c : FGrid.CellsIn(split.rect, -15 * FK)) {
        const int column = static_cast<int>(std::lround((c.x - (cell - 1) / 2.0) / cell));
        const int row = static_cast<int>(std::lround((c.y - (cell - 1) / 2.0) / cell));
        open[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column)] = 0;
      }
    std::vector<int> stack;
    for (int start = 0; start < columns * rows; ++start) {
      if (!open[static_cast<std::size_t>(start)])
        continue;
      std::vector<TCell> piece;
      open[static_cast<std::size_t>(start)] = 0;
      stack.push_back(start);
      double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
      while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        const int column = at % columns;
        const int row = at / columns;
        const TCell c{FGrid.CentreX(column), FGrid.CentreY(row), true};
        piece.push_back(c);
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nc = column + dx, nr = row + dy;
            if (nc < 0 || nr < 0 || nc >= columns || nr >= rows)
              continue;
            const int next = nr * columns + nc;
            if (open[static_cast<std::size_t>(next)]) {
              open[static_cast<std::size_t>(next)] = 0;
              stack.push_back(next);
            }
          }
      }
      // A thin ring of shadow round a print found is no print.
      const double box = (x1 - x0 + cell) * (y1 - y0 + cell);
      if (x1 - x0 + cell < 450 * FK || y1 - y0 + cell < 450 * FK ||
          static_cast<double>(piece.size()) * cell * cell < 0.25 * box)
        continue;
      pieces.push_back(EnclosingRect(piece, 0, cell));
    }
    return pieces;
  }

  // Offers uncovered pieces as prints: each is snapped (with fewer than 3 sides found,
  // placed on the seams and scan edges round it) and goes through Verify; what comes out
  // plausible (see Plausible) and apart from the splits found (see Apart), if need be once
  // moved off them (see OffSplitsFound), is added, its source kNoSource.
  void OfferUncovered(const std::vector<TEdgeRect>& pieces, std::vector<TSnappedSplit>& out) {
    for (const TEdgeRect& piece : pieces) {
      TSnappedSplit proposal = FSnap(piece);
      proposal.source = kNoSource;
      // A piece lying between prints found has no bed beyond most of its sides: those lie
      // on seams, as a part's do.
      const bool onSeams = proposal.GoodSides() < 3;
      if (onSeams)
        PlaceOnSeams(proposal);
      std::vector<TSnappedSplit> verified;
      Verify(proposal, verified);
      for (TSnappedSplit& split : verified) {
        if (!Plausible(split))
          continue;
        std::vector<std::size_t> replaced;
        if (!Apart(split, out, onSeams, replaced)) {
          // A part of the piece may reach over a split found (its enclosing rectangle
          // does, round a neighbour's corner): it ends where that split begins.
          const std::optional<TSnappedSplit> trimmed = OffSplitsFound(split, out);
          if (!trimmed || !Plausible(*trimmed) || !Apart(*trimmed, out, onSeams, replaced) || !replaced.empty())
            continue;
          split = *trimmed;
        }
        split.source = kNoSource;
        split.asFitted = false;
        for (auto at = replaced.rbegin(); at != replaced.rend(); ++at) {
          if (split.source == kNoSource)
            split.source = out[*at].source;
          out.erase(out.begin() + static_cast<std::ptrdiff_t>(*at));
        }
        out.push_back(split);
      }
    }
  }

  // At least 3 good sides, 486 px both ways and half its cells content.
  [[nodiscard]] bool Plausible(const TSnappedSplit& split) const {
    const std::vector<TCell> cells = FGrid.CellsIn(split.rect, 15 * FK);
    const auto content = std::count_if(cells.begin(), cells.end(), [](const TCell& c) { return c.content; });
    return split.GoodSides() >= 3 && split.rect.width >= 486 * FK && split.rect.height >= 486 * FK &&
           2 * static_cast<std::size_t>(content) >= cells.size();
  }

  // Whether the split offered shares at most 10 % with every split found, but for those
  // it may take the place of (into replaced).
  // A split found before that lies inside this one with fewer good sides was a piece of
  // this print (a light part of its picture taken for bed): this one takes its place,
  // unless this one's sides were mostly placed on seams and the other has three of its
  // own. Any other overlap leaves the split found before alone.
  [[nodiscard]] static bool Apart(const TSnappedSplit& split, const std::vector<TSnappedSplit>& found, bool onSeams,
                                  std::vector<std::size_t>& replaced) {
    replaced.clear();
    for (std::size_t i = 0; i < found.size(); ++i) {
      const double share = OverlapShare(split.rect, found[i].rect);
      if (share <= 0.1)
        continue;
      const bool inside =
          share >= 0.9 && found[i].rect.width * found[i].rect.height < split.rect.width * split.rect.height;
      if (!inside || found[i].GoodSides() >= split.GoodSides() || (onSeams && found[i].GoodSides() >= 3))
        return false;
      replaced.push_back(i);
    }
    return true;
  }

  // The split with, for each split found that it overlaps, the side that reaches over it
  // least moved in to where it begins (by at most 40 % of the split across that side),
  // snapped again; nothing when a split found lies too deep inside.
  [[nodiscard]] std::optional<TSnappedSplit> OffSplitsFound(const TSnappedSplit& split,
                                                            const std::vector<TSnappedSplit>& found) const {
    TEdgeRect rect = split.rect;
    for (const TSnappedSplit& other : found) {
      if (OverlapShare(rect, other.rect) <= 0.1)
        continue;
      struct TMove {
        int side;
        double position; // the side's new distance from the centre
        double by;
      };
      std::optional<TMove> least;
      for (int side = 0; side < 4; ++side) {
        const TSideFrame f = SideOf(rect, side);
        double nearest = 1e300;
        for (const TFPoint& p : Outline(other.rect))
          nearest = std::min(nearest, (static_cast<double>(p.X) - 0.5 - rect.cx) * f.nx +
                                          (static_cast<double>(p.Y) - 0.5 - rect.cy) * f.ny);
        const double by = f.half - nearest;
        if (by > 0 && by <= 0.4 * 2 * f.half && (!least || by < least->by))
          least = TMove{side, nearest, by};
      }
      if (!least)
        return std::nullopt;
      rect = WithSideAt(rect, least->side, least->position);
    }
    TSnappedSplit trimmed = FSnap(rect);
    if (trimmed.GoodSides() < 3)
      PlaceOnSeams(trimmed);
    return trimmed;
  }

  // Joins two splits that are halves of one print (a light band across its picture taken
  // for bed): at angles within 1 degree, their two sides across the meeting line on
  // common lines (within 12 px), overlapping by at most 30 px or apart by at most 60 % of
  // the shorter half's length; halves that meet (20 px apart or less) show no seam along
  // the meeting line (none within 20 px and 1 degree with 40 % of its samples stepping),
  // halves further apart show the paper's two sides going on across the gap (a seam with
  // half its samples stepping within 8 px of each side's line). The joined rectangle is
  // snapped (with fewer than 3 sides found, placed on the seams and scan edges round it)
  // and replaces both when it has at least 3 good sides. Repeats until no pair joins.
  void JoinHalves(std::vector<TSnappedSplit>& splits) {
    for (bool joined = true; joined;) {
      joined = false;
      for (std::size_t i = 0; i < splits.size() && !joined; ++i)
        for (std::size_t j = i + 1; j < splits.size() && !joined; ++j) {
          const std::optional<TSnappedSplit> whole = Joined(splits[i], splits[j]);
          if (!whole)
            continue;
          splits[i] = *whole;
          splits.erase(splits.begin() + static_cast<std::ptrdiff_t>(j));
          joined = true;
        }
    }
  }

  // A picture that fades into the lid (a white wall, an overexposed sky) reaches its
  // paper's edge with hardly any difference from the bed, and the walk stops where the
  // picture darkens. Such a side is no paper edge (no thin line along it) and has
  // content just inside it; when a straight paper edge lies beyond it, within 70 % of
  // the split's length across it and 0.5 degrees of its angle, with 60 % of its samples
  // stepping and 30 % a thin line (or, as a plain step, 90 % stepping with content in a
  // tenth of the cells it would take in: the picture's faint trace), over a band with
  // content in at least 30 % of its cells next to the side and no other split in the
  // way (or one that gives way, below), the side moves out onto that line.
  // Each split is grown on its own against the others as they were, on at most threads
  // threads; two that grew into each other both stay as they were.
  void ExtendFadedSides(std::vector<TSnappedSplit>& splits, int threads) const {
    if (FRaster == nullptr)
      return;
    const std::vector<TSnappedSplit> before = splits;
    std::vector<std::optional<THeldBack>> heldBack(splits.size());
    TWorkPool::Shared().ForEach(splits.size(), [&](std::size_t at) { ExtendFadedSidesOf(splits[at], at, before, heldBack[at]); },
                                {.maxThreads = threads});
    std::vector<std::uint8_t> clash(splits.size(), 0);
    for (std::size_t i = 0; i < splits.size(); ++i)
      for (std::size_t j = 0; j < splits.size(); ++j)
        if (i != j && OverlapShare(splits[i].rect, splits[j].rect) > 0.02 &&
            OverlapShare(before[i].rect, before[j].rect) <= 0.02)
          clash[i] = 1;
    for (std::size_t i = 0; i < splits.size(); ++i)
      if (clash[i])
        splits[i] = before[i];
    // A faded part held back by one split whose side facing it was not found: that split
    // was fitted over the faded part too (hardly different from the bed, it joined the
    // print beyond). It ends where the faded part begins, when it is a plausible print
    // so, and the faded side moves out.
    std::vector<std::uint8_t> changed(splits.size(), 0);
    for (std::size_t i = 0; i < splits.size(); ++i) {
      if (!heldBack[i] || clash[i] || changed[i])
        continue;
      const THeldBack& held = *heldBack[i];
      const std::size_t j = held.by;
      // Other sides of this split may have moved since.
      const TSideFrame f = SideOf(splits[i].rect, held.side);
      const TEdgeRect grown = WithSideAt(splits[i].rect, held.side,
                                         (held.x - splits[i].rect.cx) * f.nx + (held.y - splits[i].rect.cy) * f.ny);
      if (clash[j] || changed[j] || splits[j].good[static_cast<std::size_t>(FacingSide(splits[j].rect, grown))])
        continue;
      std::optional<TSnappedSplit> trimmed = OffSplitsFound(splits[j], {TSnappedSplit{.rect = grown}});
      if (!trimmed || !Plausible(*trimmed) || OverlapShare(trimmed->rect, grown) > 0.02)
        continue;
      trimmed->source = splits[j].source;
      splits[j] = *trimmed;
      splits[i].rect = grown;
      splits[i].good[static_cast<std::size_t>(held.side)] = true;
      changed[i] = changed[j] = 1;
    }
  }

  // The side of the rectangle whose outward normal points most towards the other's centre.
  static int FacingSide(const TEdgeRect& rect, const TEdgeRect& other) {
    int facing = 0;
    double most = -1e300;
    for (int side = 0; side < 4; ++side) {
      const TSideFrame f = SideOf(rect, side);
      const double towards = (other.cx - rect.cx) * f.nx + (other.cy - rect.cy) * f.ny;
      if (towards > most) {
        most = towards;
        facing = side;
      }
    }
    return facing;
  }

  // A faded side's extension that one other split stood in the way of: the side, a
  // point of the line it would move onto, and the other split.
  struct THeldBack {
    int side = 0;
    double x = 0, y = 0;
    std::size_t by = 0;
  };

  void ExtendFadedSidesOf(TSnappedSplit& split, std::size_t at, const std::vector<TSnappedSplit>& splits,
                          std::optional<THeldBack>& heldBack) const {
    {
      if (split.asFitted)
        return;
      for (int side = 0; side < 4; ++side) {
        const TSideFrame f = SideOf(split.rect, side);
        const bool partsWidth = side == sideLeft || side == sideRight;
        const double sign = side == sideLeft || side == sideTop ? -1 : 1;
        const double across = partsWidth ? split.rect.width : split.rect.height;
        // Room beyond the side inside the scan.
        const double endX = f.ox + f.nx * 10 * FK, endY = f.oy + f.ny * 10 * FK;
        if (endX < 0 || endY < 0 || endX > FGrid.RasterWidth() - 1 || endY > FGrid.RasterHeight() - 1)
          continue;
        // Content next to the side, inside: the picture has not yet faded there.
        TEdgeRect inner = WithSideAt(split.rect, side, f.half);
        inner = WithSideAt(inner, (side + 2) % 4, -(f.half - 60 * FK));
        const std::vector<TCell> near = FGrid.CellsIn(inner, 0);
        const auto content = std::count_if(near.begin(), near.end(), [](const TCell& c) { return c.content; });
        if (near.empty() || static_cast<double>(content) < 0.3 * static_cast<double>(near.size()))
          continue;
        // A paper edge (thin line) or a picture's edge inside a border (a sharp step) is
        // where the walk should stop; a fade is neither. Most sides are plainly such an
        // edge, as every fourth sample along them shows; the others are judged on every
        // sample.
        const auto edgeHere = [](const std::optional<TSeam>& seam, double margin) {
          return seam && (seam->lineScore >= 0.3 + margin || seam->score >= 0.6 + margin);
        };
        if (edgeHere(SeamNear(split.rect, partsWidth, sign * f.half, 6 * FK, 0.5, 0.125, kCoarseStride), 0.1))
          continue;
        if (edgeHere(SeamNear(split.rect, partsWidth, sign * f.half, 6 * FK, 0.5), 0))
          continue;
        const double from = f.half + 10 * FK;
        const double to = f.half + 0.7 * across;
        const std::optional<TSeam> edge =
            SeamNear(split.rect, partsWidth, sign * (from + to) / 2, (to - from) / 2, 0.5);
        if (!edge || edge->score < 0.6)
          continue;
        const TEdgeRect grown = WithSideAt(split.rect, side, sign * edge->offset);
        // A paper edge leaves a thin line; a faded print's edge may be a plain step on the
        // lid, and then a faint trace of the picture shows between it and the side (where a
        // white border ends on a white lid, beyond it is only lid up to the next print's
        // edge).
        if (edge->lineScore < 0.3) {
          // The old side, from the grown split's centre.
          const double reach = sign * edge->offset;
          const TEdgeRect faded = WithSideAt(grown, (side + 2) % 4, -(f.half - (reach - f.half) / 2));
          const std::vector<TCell> gap = FGrid.CellsIn(faded, 0);
          const auto trace = std::count_if(gap.begin(), gap.end(), [](const TCell& c) { return c.content; });
          if (edge->score < 0.9 || 10 * trace < static_cast<std::ptrdiff_t>(gap.size()))
            continue;
        }
        std::vector<std::size_t> inTheWay;
        for (std::size_t other = 0; other < splits.size(); ++other)
          if (other != at && OverlapShare(grown, splits[other].rect) > 0.02)
            inTheWay.push_back(other);
        if (!inTheWay.empty()) {
          if (inTheWay.size() == 1 && !heldBack) {
            const TSideFrame g = SideOf(grown, side);
            heldBack = THeldBack{side, g.ox, g.oy, inTheWay.front()};
          }
          continue;
        }
        split.rect = grown;
        split.good[static_cast<std::size_t>(side)] = true;
      }
    }
  }

private:
  std::optional<TSnappedSplit> Joined(const TSnappedSplit& a, const TSnappedSplit& b) {
    if (FRaster == nullptr || std::fabs(a.rect.angle - b.rect.angle) > 1)
      return std::nullopt;
    const TAxes axes = AxesOf(a.rect.angle);
    // b's extent on a's axes, from a's centre.
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    for (const TFPoint& p : Outline(b.rect)) {
      const double dx = static_cast<double>(p.X) - 0.5 - a.rect.cx;
      const double dy = static_cast<double>(p.Y) - 0.5 - a.rect.cy;
      const double u = axes.ux * dx + axes.uy * dy;
      const double v = axes.vx * dx + axes.vy * dy;
      u0 = std::min(u0, u);
      u1 = std::max(u1, u);
      v0 = std::min(v0, v);
      v1 = std::max(v1, v);
    }
    const double hw = a.rect.width / 2, hh = a.rect.height / 2;
    const double line = 12 * FK, overlap = 30 * FK;
    // The gap between them along each axis (negative when they overlap): b after a, or
    // b before a.
    const double gapV = std::max(v0 - hh, -hh - v1);
    const double gapU = std::max(u0 - hw, -hw - u1);
    // A light band may cross a print over up to 60 % of the shorter half's length.
    const double widest = 0.6 * std::min(std::min(a.rect.width, a.rect.height), std::min(u1 - u0, v1 - v0));
    // Stacked: common left and right lines, one's bottom at the other's top.
    const bool stacked = std::fabs(u0 + hw) <= line && std::fabs(u1 - hw) <= line && gapV >= -overlap && gapV <= widest;
    const bool beside = !stacked && std::fabs(v0 + hh) <= line && std::fabs(v1 - hh) <= line && gapU >= -overlap &&
                        gapU <= widest;
    if (!stacked && !beside)
      return std::nullopt;
    const double lowU = std::min(-hw, u0), highU = std::max(hw, u1);
    const double lowV = std::min(-hh, v0), highV = std::max(hh, v1);
    TEdgeRect whole = a.rect;
    const double mu = (lowU + highU) / 2, mv = (lowV + highV) / 2;
    whole.cx += axes.ux * mu + axes.vx * mv;
    whole.cy += axes.uy * mu + axes.vy * mv;
    whole.width = highU - lowU;
    whole.height = highV - lowV;
    // Where they meet, from the whole's centre along the axis that parts them.
    const double gap = stacked ? gapV : gapU;
    const double meet = stacked ? (v0 - hh > -hh - v1 ? (hh + v0) / 2 : (v1 - hh) / 2) - mv
                                : (u0 - hw > -hw - u1 ? (hw + u0) / 2 : (u1 - hw) / 2) - mu;
    if (gap <= 20 * FK) {
      // Meeting halves: no seam along the line where they meet.
      const std::optional<TSeam> seam = SeamNear(whole, beside, meet, 20 * FK, 1);
      if (seam && seam->score >= 0.4)
        return std::nullopt;
    } else {
      // Halves apart: the paper's sides go on across the gap, as a step or a shadow
      // line, where two prints apart leave bed.
      TEdgeRect zone = whole;
      const double ax = stacked ? axes.vx : axes.ux, ay = stacked ? axes.vy : axes.uy;
      zone.cx = whole.cx + ax * meet;
      zone.cy = whole.cy + ay * meet;
      (stacked ? zone.height : zone.width) = gap;
      const double half = stacked ? zone.width / 2 : zone.height / 2;
      for (const double side : {-half, half}) {
        const std::optional<TSeam> paper = SeamNear(zone, stacked, side, 8 * FK, 1);
        if (!paper || paper->score < 0.5)
          return std::nullopt;
      }
    }
    TSnappedSplit joined = FSnap(whole);
    if (joined.GoodSides() < 3)
      PlaceOnSeams(joined);
    else
      ReachScanEdges(joined);
    if (joined.GoodSides() < 3)
      return std::nullopt;
    joined.source = a.source != kNoSource ? a.source : b.source;
    return joined;
  }

  // Cuts the split along the widest gap in its content, or where none stands along a
  // seam, and adds the parts (each tried again down to level 2); false, adding nothing,
  // when no cut stands.
  bool Cut(const TSnappedSplit& split, const std::vector<TCell>& cells, int level, std::vector<TSnappedSplit>& out) {
    if (level >= 2)
      return CutAtSeam(split, level, out);
    const int cell = FGrid.CellSize();
    const std::optional<TStrip> strip = WidestStrip(cells, split.rect.angle, FK, cell);
    if (!strip)
      return CutAtSeam(split, level, out);
    const TAxes axes = AxesOf(strip->angle);
    const double px = strip->alongWidth ? axes.ux : axes.vx;
    const double py = strip->alongWidth ? axes.uy : axes.vy;
    std::array<std::vector<TCell>, 2> sides;
    for (const TCell& c : cells)
      if (c.content)
        sides[px * c.x + py * c.y < strip->at ? 0 : 1].push_back(c);
    std::array<TSnappedSplit, 2> parts;
    for (std::size_t i = 0; i < 2; ++i) {
      parts[i] = FSnap(EnclosingRect(sides[i], split.rect.angle, cell));
      parts[i].source = split.source;
      ReachScanEdges(parts[i]);
      if (parts[i].GoodSides() < 3 || parts[i].rect.width < 225 * FK || parts[i].rect.height < 225 * FK)
        return CutAtSeam(split, level, out);
    }
    if (OverlapShare(parts[0].rect, parts[1].rect) > 0.02)
      return CutAtSeam(split, level, out);
    // One print crossed by a band of bed colour: its parts share the angle and the lines
    // of both sides that run across the cut.
    const std::array<int, 2> across = strip->alongWidth ? std::array<int, 2>{sideTop, sideBottom}
                                                        : std::array<int, 2>{sideLeft, sideRight};
    if (std::fabs(parts[0].rect.angle - parts[1].rect.angle) <= 0.3 &&
        LineDistance(parts[0].rect, parts[1].rect, across[0]) <= 3 * FK &&
        LineDistance(parts[0].rect, parts[1].rect, across[1]) <= 3 * FK)
      return CutAtSeam(split, level, out);
    for (const TSnappedSplit& part : parts)
      if (!Cut(part, FGrid.CellsIn(part.rect, 15 * FK), level + 1, out))
        out.push_back(part);
    return true;
  }

  // Nothing of a print shows beyond the scan's edge: a split that reaches more than 2 px
  // beyond it ends at it (a split kept as fitted is then fitted no more).
  void ClipToScan(TSnappedSplit& split) const {
    for (int side = 0; side < 4; ++side) {
      const TSideFrame f = SideOf(split.rect, side);
      const double beyond = BeyondScanEdge(f, FGrid.RasterWidth(), FGrid.RasterHeight());
      if (beyond > 2) {
        split.rect = WithSideAt(split.rect, side, f.half - beyond);
        split.asFitted = false;
      }
    }
  }

  // A side that no snap found but that lies within 0.3 inch of the scan's edge (or
  // beyond it), where the content comes within 30 px of the edge along at least half of
  // the side, is where the print leaves the scan: it moves onto the edge and counts as
  // found. So does a side further in, up to 1.5 inch (no print is smaller), with no bed
  // between it and the scan's edge: the print was found short of it.
  void ReachScanEdges(TSnappedSplit& split) const {
    for (int side = 0; side < 4; ++side) {
      if (split.good[static_cast<std::size_t>(side)])
        continue;
      const TSideFrame f = SideOf(split.rect, side);
      const double distance = -BeyondScanEdge(f, FGrid.RasterWidth(), FGrid.RasterHeight());
      const bool reached =
          distance <= 90 * FK ? ContentAtScanEdge(f) : distance < 450 * FK && ContentToScanEdge(f, distance);
      if (!reached)
        continue;
      split.good[static_cast<std::size_t>(side)] = true;
      // A paper edge 10 px or more inside the scan's edge shows as a seam against the
      // bed there. The inner edge of a white border running off the scan steps as well,
      // with light paper beyond it instead; a split grown over its border out to the scan's
      // edge has its side there already.
      const double atBorder = f.half + distance;
      const double low = std::max(std::min(f.half, atBorder), atBorder - 90 * FK) - 30 * FK;
      const double high = atBorder - 10 * FK;
      const bool borderOffScan = split.whiteBorder && distance <= 2 * FK;
      if (FRaster != nullptr && high > low && !borderOffScan) {
        const double sign = side == sideLeft || side == sideTop ? -1 : 1;
        const std::optional<TSeam> edge =
            SeamNear(split.rect, side == sideLeft || side == sideRight, sign * (low + high) / 2, (high - low) / 2);
        if (edge && edge->score >= 0.6 && PaperBeside(split.rect, *edge, f.nx, f.ny) < 0.5) {
          split.rect = WithSideAt(split.rect, side, sign * edge->offset);
          continue;
        }
      }
      // Nothing of a print shows beyond the scan's edge either.
      if (distance > 0 || distance < -2)
        split.rect = WithSideAt(split.rect, side, atBorder);
    }
  }

  // Whether content comes within 30 px of the scan's edge that the side faces along at
  // least half of the side's span: a print lying a few pixels off the edge leaves a sliver
  // of bed too thin for a walk.
  [[nodiscard]] bool ContentAtScanEdge(const TSideFrame& f) const {
    const bool vertical = std::fabs(f.nx) > std::fabs(f.ny);
    const double border = vertical ? (f.nx < 0 ? -0.5 : FGrid.RasterWidth() - 0.5)
                                   : (f.ny < 0 ? -0.5 : FGrid.RasterHeight() - 0.5);
    const double inset = FGrid.CellSize() / 2.0;
    const int depths = std::max(1, static_cast<int>(std::lround(30 * FK / FGrid.CellSize())));
    const int samples = std::max(3, static_cast<int>(f.length / FGrid.CellSize()));
    int content = 0;
    for (int i = 0; i < samples; ++i) {
      const double t = -f.length / 2 + (i + 0.5) * f.length / samples;
      const double along = vertical ? f.oy + f.ay * t : f.ox + f.ax * t;
      bool reached = false;
      for (int d = 0; d < depths && !reached; ++d) {
        const double depth = inset + d * FGrid.CellSize();
        const double edge = border + (border < 0 ? depth : -depth);
        reached = vertical ? FGrid.ContentAt(edge, along) : FGrid.ContentAt(along, edge);
      }
      content += reached ? 1 : 0;
    }
    return 2 * content >= samples;
  }

  // Whether content fills the strip between the side and the scan's edge, distance away
  // (in 80 % of its cells).
  [[nodiscard]] bool ContentToScanEdge(const TSideFrame& f, double distance) const {
    const double cell = FGrid.CellSize();
    const int samples = std::max(3, static_cast<int>(f.length / cell));
    const int depths = std::max(1, static_cast<int>(distance / cell));
    int content = 0;
    for (int i = 0; i < samples; ++i)
      for (int d = 0; d < depths; ++d) {
        const double t = -f.length / 2 + (i + 0.5) * f.length / samples;
        const double depth = (d + 0.5) * distance / depths;
        content += FGrid.UnlikeBedAt(f.ox + f.ax * t + f.nx * depth, f.oy + f.ay * t + f.ny * depth) ? 1 : 0;
      }
    return content >= 0.8 * samples * depths;
  }

  // Cuts the split along the best straight seam between two prints lying edge to edge
  // (see VerifySplits); false, adding nothing, when none stands.
  bool CutAtSeam(const TSnappedSplit& split, int level, std::vector<TSnappedSplit>& out) {
    if (FRaster == nullptr || level >= 3)
      return false;
    // The whole split is looked over on every fourth sample along the lines; the best
    // places either way are scored again on every sample.
    TSeamSearch search;
    search.bed = FGrid.Typical();
    const TSeamGrid coarse(*FRaster, split.rect, FK, search.minPart, kCoarseStride);
    std::vector<TSeam> seams;
    for (const bool partsWidth : {true, false}) {
      const double keep = (partsWidth ? split.rect.width : split.rect.height) / 2 - search.minPart * FK;
      for (const TSeam& candidate : coarse.Find(partsWidth, search, 3)) {
        std::optional<TSeam> seam = Confirmed(split.rect, candidate, search);
        if (!seam || std::fabs(seam->offset) > keep)
          seam = candidate;
        const bool again = std::any_of(seams.begin(), seams.end(), [&](const TSeam& other) {
          return other.partsWidth == seam->partsWidth && other.offset == seam->offset && other.turn == seam->turn;
        });
        if (!again)
          seams.push_back(*seam);
      }
    }
    std::stable_sort(seams.begin(), seams.end(),
                     [](const TSeam& a, const TSeam& b) { return a.score + a.lineScore > b.score + b.lineScore; });
    const std::size_t traced = FTrace != nullptr ? FTrace->size() : 0;
    if (FTrace != nullptr)
      for (const TSeam& seam : seams) {
        TSeamTrace line;
        SeamEnds(split.rect, seam, line.x0, line.y0, line.x1, line.y1);
        line.score = seam.score;
        line.lineScore = seam.lineScore;
        FTrace->push_back(line);
      }
    for (std::size_t at = 0; at < seams.size(); ++at) {
      const TSeam& seam = seams[at];
      // A line that stays quiet over a long stretch crosses a picture there: cutting one
      // print in two is worse than leaving two together.
      if (seam.score < 0.6 || seam.quietest >= 0.9)
        continue;
      std::array<TEdgeRect, 2> rects;
      PartsOf(split.rect, seam, rects[0], rects[1]);
      double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      SeamEnds(split.rect, seam, x0, y0, x1, y1);
      const std::array<int, 2> seamSide = seam.partsWidth ? std::array<int, 2>{sideRight, sideLeft}
                                                          : std::array<int, 2>{sideBottom, sideTop};
      std::array<TSnappedSplit, 2> parts;
      bool plausible = true;
      for (std::size_t i = 0; i < 2 && plausible; ++i) {
        parts[i] = PartOnSeam(rects[i], seamSide[i], (x0 + x1) / 2, (y0 + y1) / 2);
        parts[i].source = split.source;
        // A part may be shorter than the split was: its far side then lies over bed, and
        // the part is judged by its content.
        const std::vector<TCell> partCells = FGrid.CellsIn(parts[i].rect, 15 * FK);
        DropSidesOverBed(parts[i], partCells);
        parts[i] = ShrunkOffBed(parts[i], partCells);
        plausible = parts[i].GoodSides() >= 3 && parts[i].rect.width >= 486 * FK && parts[i].rect.height >= 486 * FK;
      }
      if (!plausible)
        continue;
      // An edge inside one picture (a horizon) steps too; but its two parts are one print,
      // at one angle with the sides across the line on common lines, and no paper edge
      // shows along it.
      const std::array<int, 2> acrossSides = seam.partsWidth ? std::array<int, 2>{sideTop, sideBottom}
                                                             : std::array<int, 2>{sideLeft, sideRight};
      // A part holding prints apart, with a gap of bed between them, is no half of one
      // print.
      const auto holdsPrintsApart = [&](const TSnappedSplit& part) {
        TSnappedSplit tried = part;
        const std::vector<TCell> partCells = FGrid.CellsIn(tried.rect, 15 * FK);
        DropSidesOverBed(tried, partCells);
        std::vector<TSnappedSplit> pieces;
        return Cut(tried, partCells, level + 1, pieces);
      };
      if (seam.lineScore < 0.5 && std::fabs(parts[0].rect.angle - parts[1].rect.angle) <= 0.3 &&
          LineDistance(parts[0].rect, parts[1].rect, acrossSides[0]) <= 3 * FK &&
          LineDistance(parts[0].rect, parts[1].rect, acrossSides[1]) <= 3 * FK &&
          !holdsPrintsApart(parts[0]) && !holdsPrintsApart(parts[1]))
        continue;
      if (FTrace != nullptr)
        (*FTrace)[traced + at].cut = true;
      for (const TSnappedSplit& part : parts)
        if (!Cut(part, FGrid.CellsIn(part.rect, 15 * FK), level + 1, out))
          out.push_back(part);
      return true;
    }
    return false;
  }

  // One part of a split cut at a seam, on its own edges: snapped, then its side on the
  // seam (whose middle is at mx, my) moved onto the best seam near it at the part's own
  // angle, and counted as found.
  TSnappedSplit PartOnSeam(const TEdgeRect& rect, int side, double mx, double my) {
    TSnappedSplit part = FSnap(rect);
    const std::array<bool, 4> walkedSides = part.good;
    const auto walked = std::count(part.good.begin(), part.good.end(), true);
    ReachScanEdges(part);
    // Touching prints each lie at their own skew, and the part still has the merged
    // split's. One side walked to from the bed is this print's own edge (a seam may be the
    // neighbour's): it gives the part's angle before the other sides are placed. Its own
    // may lie further off than a seam between prints is looked for.
    bool turned = false;
    if (walked == 1)
      for (int walkedSide = 0; walkedSide < 4; ++walkedSide)
        if (walkedSides[static_cast<std::size_t>(walkedSide)]) {
          const double towards = walkedSide == sideLeft || walkedSide == sideTop ? -1 : 1;
          const std::optional<TSeam> edge = SeamNear(part.rect, walkedSide == sideLeft || walkedSide == sideRight,
                                                     towards * SideOf(part.rect, walkedSide).half, 6 * FK, 4);
          if (edge && edge->score >= 0.6) {
            part.rect.angle += edge->turn;
            turned = true;
          }
        }
    const bool partsWidth = side == sideLeft || side == sideRight;
    const TSideFrame f = SideOf(part.rect, side);
    // Where the seam crosses the part's middle, from its centre along the parted axis.
    const double along = (mx - part.rect.cx) * f.nx + (my - part.rect.cy) * f.ny;
    const double sign = side == sideLeft || side == sideTop ? -1 : 1;
    std::vector<double> turns;
    std::optional<TSeam> own = SeamNear(part.rect, partsWidth, sign * along, 12 * FK);
    if (own)
      own = OwnEdge(part.rect, side, *own);
    part.rect = WithSideAt(part.rect, side, sign * (own ? own->offset : sign * along));
    part.good[static_cast<std::size_t>(side)] = true;
    if (own)
      turns.push_back(own->turn);
    FitSidesToSeams(part, turns);
    // With no side walked to, the seams the part lies on give its angle.
    if (walked < 2 && !turned)
      TurnBy(part, turns);
    return part;
  }

  // A rectangle that the walks from the bed found fewer than 3 sides of: its sides at the
  // scan's edge move onto it, the others onto the seams near them; with at most one side
  // walked to, the seams give its angle.
  void PlaceOnSeams(TSnappedSplit& split) const {
    const auto walked = std::count(split.good.begin(), split.good.end(), true);
    ReachScanEdges(split);
    std::vector<double> turns;
    FitSidesToSeams(split, turns);
    if (walked < 2)
      TurnBy(split, turns);
  }

  // Turns the split by the mean of the turns, when there are any.
  static void TurnBy(TSnappedSplit& split, const std::vector<double>& turns) {
    if (turns.empty())
      return;
    double sum = 0;
    for (const double turn : turns)
      sum += turn;
    split.rect.angle += sum / static_cast<double>(turns.size());
  }

  // Of a seam found along a part's side, the part's own paper edge. Prints laid edge to
  // edge at their own skews leave a wedge of bed between them, and both edges step: the
  // neighbour's edge has that bed inside it, on the part's side. When the seam has bed
  // along more of its inside than of its outside (by 15 % of its length), the best seam
  // 12 to 72 px further in with 60 % of its samples stepping and bed the other way round
  // is taken instead.
  [[nodiscard]] TSeam OwnEdge(const TEdgeRect& rect, int side, const TSeam& found) const {
    const TSideFrame f = SideOf(rect, side);
    const auto bedOutside = [&](const TSeam& seam) {
      return BedBeside(rect, seam, f.nx, f.ny) - BedBeside(rect, seam, -f.nx, -f.ny);
    };
    if (bedOutside(found) >= -0.15)
      return found;
    const bool partsWidth = side == sideLeft || side == sideRight;
    const double sign = side == sideLeft || side == sideTop ? -1 : 1;
    const double within = 30 * FK;
    const double at = found.offset - sign * (12 * FK + within);
    TSeamSearch near;
    near.minPart = 0;
    near.reach = within;
    for (TSeam seam :
         FindSeams(*FRaster, BandAround(rect, partsWidth, at, within, near.maxTurn), FK, partsWidth, near, 4)) {
      seam.offset += at;
      if (seam.score >= 0.6 && bedOutside(seam) > 0.15)
        return seam;
    }
    return found;
  }

  // The share of the seam's length (across the rectangle) along which plain bed of the
  // typical colour lies 5 to 9 px beside it, towards (nx, ny).
  [[nodiscard]] double BedBeside(const TEdgeRect& rect, const TSeam& seam, double nx, double ny) const {
    const TColour& bed = FGrid.Typical();
    return ShareBeside(rect, seam, nx, ny, [&](const TColour& colour) { return WithinLevels(colour, bed, 14); });
  }

  // The share of the seam's length along which light paper that is not the bed's colour
  // (a white border) lies 5 to 9 px beside it, towards (nx, ny).
  [[nodiscard]] double PaperBeside(const TEdgeRect& rect, const TSeam& seam, double nx, double ny) const {
    const TColour& bed = FGrid.Typical();
    return ShareBeside(rect, seam, nx, ny,
                       [&](const TColour& colour) { return PaperColour(colour) && !WithinLevels(colour, bed, 14); });
  }

  // The share of the seam's length along which every pixel 5, 7 and 9 px beside it,
  // towards (nx, ny), is of the kind asked for (pixels off the scan are of none).
  template <class Kind>
  [[nodiscard]] double ShareBeside(const TEdgeRect& rect, const TSeam& seam, double nx, double ny,
                                   const Kind& ofKind) const {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    SeamEnds(rect, seam, x0, y0, x1, y1);
    const double length = std::hypot(x1 - x0, y1 - y0);
    const int samples = std::max(1, static_cast<int>(length / (4 * FK)));
    int found = 0;
    for (int i = 0; i < samples; ++i) {
      const double t = (i + 0.5) / samples;
      bool all = true;
      for (const double d : {5.0, 7.0, 9.0}) {
        const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t + nx * d * FK));
        const int y = static_cast<int>(std::lround(y0 + (y1 - y0) * t + ny * d * FK));
        if (x < 0 || y < 0 || x >= FRaster->Width() || y >= FRaster->Height()) {
          all = false;
          break;
        }
        const std::uint8_t* pixel = FRaster->Row(y) + static_cast<std::size_t>(x) * 3;
        all = ofKind(TColour{static_cast<float>(pixel[0]), static_cast<float>(pixel[1]), static_cast<float>(pixel[2])});
        if (!all)
          break;
      }
      found += all ? 1 : 0;
    }
    return static_cast<double>(found) / samples;
  }

  // The best seam across the rectangle within reach of offset (from its centre along the
  // parted axis) and maxTurn degrees of its axis, the pixels beyond the rectangle
  // included. A wide reach is first looked over on every fourth sample along the lines;
  // only the places that score at least kCoarseFloor there are scored on every sample,
  // within kFineReach px of them.
  // With a stride above 1, the lines are scored on every stride-th sample along them only
  // (see TSeamGrid), and no place is scored again.
  std::optional<TSeam> SeamNear(const TEdgeRect& rect, bool partsWidth, double offset, double reach,
                                double maxTurn = 2, double turnStep = 0.125, int stride = 1,
                                std::optional<TColour> bed = std::nullopt) const {
    TSeamSearch near;
    near.bed = bed;
    near.maxTurn = maxTurn;
    near.turnStep = turnStep;
    near.minPart = 0;
    near.nearOffset = 0;
    near.reach = reach;
    const TEdgeRect band = BandAround(rect, partsWidth, offset, reach, maxTurn);
    const TSeamWays way = partsWidth ? TSeamWays::PartingWidth : TSeamWays::PartingHeight;
    if (stride > 1) {
      std::vector<TSeam> found = TSeamGrid(*FRaster, band, FK, 0, stride, way).Find(partsWidth, near, 1);
      if (found.empty())
        return std::nullopt;
      found.front().offset += offset;
      return found.front();
    }
    if (reach > kCoarseReach * FK) {
      const TSeamGrid coarse(*FRaster, band, FK, 0, kCoarseStride, way);
      std::optional<TSeam> best;
      for (TSeam candidate : coarse.Find(partsWidth, near, 4)) {
        candidate.offset += offset;
        std::optional<TSeam> seam = Confirmed(rect, candidate, near);
        if (!seam || std::fabs(seam->offset - offset) > reach)
          seam = candidate;
        if (!best || seam->score + seam->lineScore > best->score + best->lineScore)
          best = seam;
      }
      return best;
    }
    std::vector<TSeam> found = FindSeams(*FRaster, band, FK, partsWidth, near, 1);
    if (found.empty())
      return std::nullopt;
    found.front().offset += offset;
    return found.front();
  }

  // A seam found on every fourth sample along it scored on every sample, near where it
  // was found; nothing when it scored below kCoarseFloor.
  std::optional<TSeam> Confirmed(const TEdgeRect& rect, const TSeam& coarse, const TSeamSearch& search) const {
    if (coarse.score < kCoarseFloor)
      return std::nullopt;
    return SeamNear(rect, coarse.partsWidth, coarse.offset, kFineReach * FK, search.maxTurn, search.turnStep, 1,
                    search.bed);
  }

  // The band of the rectangle the lines within reach of offset need: the whole rectangle
  // along the lines, and across them the reach with room for the steps either side (10 px
  // and a few samples) and the lines' turn over half their length, at most 36 px. The
  // room is whole samples, so that the places looked at do not depend on it.
  [[nodiscard]] TEdgeRect BandAround(const TEdgeRect& rect, bool partsWidth, double offset, double reach,
                                     double maxTurn) const {
    const TAxes axes = AxesOf(rect.angle);
    const double ax = partsWidth ? axes.ux : axes.vx;
    const double ay = partsWidth ? axes.uy : axes.vy;
    const double along = partsWidth ? rect.height : rect.width;
    const double step = 2 * FK;
    const double room = std::min(36 * FK, step * std::ceil((along / 2 * std::tan(maxTurn * kDegree) + 20 * FK) / step));
    TEdgeRect band = rect;
    band.cx += ax * offset;
    band.cy += ay * offset;
    (partsWidth ? band.width : band.height) = 2 * (reach + room);
    return band;
  }

  // A side with bed all along its inside (15 to 90 px in) is not its print's edge: the
  // walk found the edge of a print beyond it.
  void DropSidesOverBed(TSnappedSplit& part, const std::vector<TCell>& cells) const {
    for (int side = 0; side < 4; ++side) {
      const TSideFrame f = SideOf(part.rect, side);
      int near = 0, content = 0;
      for (const TCell& c : cells) {
        const double depth = f.half - ((c.x - part.rect.cx) * f.nx + (c.y - part.rect.cy) * f.ny);
        if (depth < 15 * FK || depth > 90 * FK)
          continue;
        ++near;
        content += c.content ? 1 : 0;
      }
      if (near >= 10 && content * 10 < near)
        part.good[static_cast<std::size_t>(side)] = false;
    }
  }

  // A part's side that no walk from the bed found may lie against another print: it
  // moves onto the best seam within 90 px of it and 2 degrees of the part's angle when
  // at least 60 % of that seam steps; the seam's turn is added to turns.
  void FitSidesToSeams(TSnappedSplit& part, std::vector<double>& turns) const {
    for (int side = 0; side < 4; ++side) {
      if (part.good[static_cast<std::size_t>(side)])
        continue;
      const bool partsWidth = side == sideLeft || side == sideRight;
      const double sign = side == sideLeft || side == sideTop ? -1 : 1;
      std::optional<TSeam> found = SeamNear(part.rect, partsWidth, sign * SideOf(part.rect, side).half, 90 * FK);
      if (!found || found->score < 0.6)
        continue;
      found = OwnEdge(part.rect, side, *found);
      part.rect = WithSideAt(part.rect, side, sign * found->offset);
      part.good[static_cast<std::size_t>(side)] = true;
      turns.push_back(found->turn);
    }
  }

  // A side that was not found and lies far beyond the content reaches over bed: such
  // sides move in to the content and the split is snapped again.
  TSnappedSplit ShrunkOffBed(const TSnappedSplit& split, const std::vector<TCell>& cells) {
    const TEdgeRect& rect = split.rect;
    const TAxes axes = AxesOf(rect.angle);
    const int cell = FGrid.CellSize();
    // The content's extent along each axis, bin by bin as for a cut: a stray speck of dust
    // far out does not stretch it.
    const auto extent = [&](double px, double py) -> std::optional<std::pair<double, double>> {
      double low = 1e300, high = -1e300;
      for (const TCell& c : cells) {
        const double p = px * (c.x - rect.cx) + py * (c.y - rect.cy);
        low = std::min(low, p);
        high = std::max(high, p);
      }
      if (cells.empty())
        return std::nullopt;
      const int bins = static_cast<int>(std::floor((high - low) / cell)) + 1;
      std::vector<int> total(static_cast<std::size_t>(bins), 0), content(static_cast<std::size_t>(bins), 0);
      for (const TCell& c : cells) {
        const auto b = static_cast<std::size_t>(
            std::min(bins - 1, static_cast<int>((px * (c.x - rect.cx) + py * (c.y - rect.cy) - low) / cell)));
        ++total[b];
        content[b] += c.content ? 1 : 0;
      }
      int first = -1, last = -1;
      for (int b = 0; b < bins; ++b)
        if (content[static_cast<std::size_t>(b)] > std::max(2.0, 0.04 * total[static_cast<std::size_t>(b)])) {
          first = first < 0 ? b : first;
          last = b;
        }
      if (first < 0)
        return std::nullopt;
      // Bins hold cell centres; the content reaches half a cell beyond them.
      return std::pair<double, double>{low + first * cell - cell / 2.0, low + last * cell + cell / 2.0};
    };
    const auto alongU = extent(axes.ux, axes.uy);
    const auto alongV = extent(axes.vx, axes.vy);
    if (!alongU || !alongV)
      return split;
    const double u0 = alongU->first, u1 = alongU->second, v0 = alongV->first, v1 = alongV->second;
    // Each side's outward distance from the centre, and the content's.
    std::array<double, 4> position{rect.width / 2, rect.height / 2, rect.width / 2, rect.height / 2};
    const std::array<double, 4> content{-u0, -v0, u1, v1};
    bool overBed = false;
    for (std::size_t side = 0; side < 4; ++side)
      overBed = overBed || (!split.good[side] && position[side] - content[side] >= 75 * FK);
    if (!overBed)
      return split;
    for (std::size_t side = 0; side < 4; ++side)
      if (!split.good[side] && position[side] > content[side])
        position[side] = content[side];
    TEdgeRect moved = rect;
    moved.width = position[sideLeft] + position[sideRight];
    moved.height = position[sideTop] + position[sideBottom];
    const double shiftU = (position[sideRight] - position[sideLeft]) / 2;
    const double shiftV = (position[sideBottom] - position[sideTop]) / 2;
    moved.cx += axes.ux * shiftU + axes.vx * shiftV;
    moved.cy += axes.uy * shiftU + axes.vy * shiftV;
    TSnappedSplit snapped = FSnap(moved);
    snapped.source = split.source;
    // The sides that stayed keep what showed them: the snap cannot see a seam or the
    // scan's edge.
    for (std::size_t side = 0; side < 4; ++side)
      snapped.good[side] = snapped.good[side] || split.good[side];
    ReachScanEdges(snapped);
    if (snapped.GoodSides() >= 3 && snapped.rect.width >= 225 * FK && snapped.rect.height >= 225 * FK)
      return snapped;
    return split;
  }

  const TContentGrid& FGrid;
  double FK;
  const TSnapRectangle& FSnap;
  const TRaster* FRaster;
  std::vector<TSeamTrace>* FTrace;
};

} // namespace

int TSnappedSplit::GoodSides() const {
  const int found = static_cast<int>(std::count(good.begin(), good.end(), true));
  return whiteBorder ? std::max(found, 3) : found;
}

std::vector<TSnappedSplit> VerifySplits(const TCellStats& cells, const std::vector<TSnappedSplit>& splits, double k,
                                        const TSnapRectangle& snap, int threads, const TCancelFlag* cancel,
                                        const TRaster* raster, TRefineTrace* trace, const TSnapAround& snapAround) {
  std::vector<TSnappedSplit> verified;
  if (cells.Columns() == 0 || cells.Rows() == 0 || splits.empty())
    return verified;
  threads = std::clamp(threads, 1, 64);
  const TContentGrid grid(cells, splits, k, threads);
  // Each split is verified on its own against the same grid and its outcome kept in its
  // own place, so the result does not depend on the threads.
  std::vector<std::vector<TSnappedSplit>> outcomes(splits.size());
  std::vector<std::vector<TSeamTrace>> seams(trace != nullptr ? splits.size() : 0);
  // Largest first, so that no thread is left with a big split when the other is done.
  std::vector<std::size_t> order(splits.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return splits[a].rect.width * splits[a].rect.height > splits[b].rect.width * splits[b].rect.height;
  });
  TWorkPool::Shared().ForEach(order.size(), [&](std::size_t at) {
    TVerifier(grid, k, snap, raster, trace != nullptr ? &seams[order[at]] : nullptr)
        .Verify(splits[order[at]], outcomes[order[at]]);
  }, {.maxThreads = threads, .cancel = cancel});
  for (std::vector<TSnappedSplit>& outcome : outcomes)
    verified.insert(verified.end(), outcome.begin(), outcome.end());
  std::vector<TSeamTrace> uncoveredSeams;
  if (raster != nullptr) {
    ThrowIfCancelled(cancel);
    const std::vector<TEdgeRect> pieces =
        TVerifier(grid, k, snap, raster, nullptr).UncoveredPieces(verified);
    // The bed map was made round the splits only; a print none of them covers, with a
    // plain part (a dark sky), took the map there for bed. The pieces are judged on a
    // map made round them too.
    std::optional<TContentGrid> wider;
    TSnapRectangle snapWider;
    if (!pieces.empty()) {
      std::vector<TSnappedSplit> prints = splits;
      for (const TEdgeRect& piece : pieces)
        prints.push_back({.rect = piece});
      wider.emplace(cells, prints, k, threads, grid.Typical(), true);
      if (snapAround)
        snapWider = snapAround(pieces, grid.Typical());
    }
    TVerifier verifier(wider ? *wider : grid, k, snapWider ? snapWider : snap, raster,
                       trace != nullptr ? &uncoveredSeams : nullptr);
    verifier.OfferUncovered(pieces, verified);
    verifier.JoinHalves(verified);
    verifier.ExtendFadedSides(verified, threads);
  }
  seams.push_back(std::move(uncoveredSeams));
  if (trace != nullptr)
    for (const std::vector<TSeamTrace>& looked : seams)
      trace->seams.insert(trace->seams.end(), looked.begin(), looked.end());
  return verified;
}

} // namespace fq
