#include "detection/refine/rules/TurnedPrints.h"

#include "detection/refine/PrintChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace fq {

namespace {

const TTurnedParams params;

struct THullPoint {
  double x, y;
};

// Twice the signed area of the triangle o, a, b: positive when it turns counter-clockwise
// in x-right, y-up terms.
double Cross(const THullPoint& o, const THullPoint& a, const THullPoint& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull of the points (monotone chain), without repeated points.
std::vector<THullPoint> Hull(std::vector<THullPoint> points) {
  std::sort(points.begin(), points.end(), [](const THullPoint& a, const THullPoint& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });
  if (points.size() < 3)
    return points;
  std::vector<THullPoint> hull(2 * points.size());
  std::size_t n = 0;
  for (const THullPoint& p : points) {
    while (n >= 2 && Cross(hull[n - 2], hull[n - 1], p) <= 0)
      --n;
    hull[n++] = p;
  }
  for (std::size_t i = points.size() - 1, lower = n + 1; i-- > 0;) {
    while (n >= lower && Cross(hull[n - 2], hull[n - 1], points[i]) <= 0)
      --n;
    hull[n++] = points[i];
  }
  hull.resize(n - 1);
  return hull;
}

// The rectangle at the angle (degrees) round the points, and its area.
TEdgeRect BoxAt(const std::vector<THullPoint>& points, double angle, double& area) {
  const TEdgeRect box = BoxAtAngle(points, angle);
  area = box.width * box.height;
  return box;
}

// The corners of the cells, only the first and last cell of each row of them: the hull
// needs no more.
std::vector<THullPoint> CellCorners(const std::vector<TCell>& cells, int cell) {
  std::map<double, std::pair<double, double>> rows;
  for (const TCell& c : cells) {
    const auto [at, added] = rows.try_emplace(c.y, c.x, c.x);
    if (!added) {
      at->second.first = std::min(at->second.first, c.x);
      at->second.second = std::max(at->second.second, c.x);
    }
  }
  const double half = cell / 2.0;
  std::vector<THullPoint> corners;
  corners.reserve(rows.size() * 4);
  for (const auto& [y, span] : rows) {
    corners.push_back({span.first - half, y - half});
    corners.push_back({span.first - half, y + half});
    corners.push_back({span.second + half, y - half});
    corners.push_back({span.second + half, y + half});
  }
  return corners;
}

// The angle a off b, as the sides of a rectangle see it: within (-45, 45].
double TurnBetween(double a, double b) {
  double d = std::remainder(a - b, 90.0);
  if (d <= -45)
    d += 90;
  return d;
}

// A connected piece (8-neighbours) of content cells that some of the split's own content
// cells lie in, wherever it reaches (a split fitted on part of a print turned far holds
// only part of it), and how many of the split's content cells it holds.
struct TPiece {
  std::vector<TCell> cells;
  int inSplit = 0;
};

// The pieces of the split's content, most of the split's content cells first, and how
// many content cells the split has. Only whole cells, as a split's cells are.
std::vector<TPiece> ContentPieces(const TRuleContext& ctx, const TEdgeRect& rect, int& splitContent) {
  const TContentGrid& grid = ctx.grid;
  const int cell = grid.CellSize();
  const int columns = grid.Columns();
  const int rows = grid.Rows();
  splitContent = 0;
  const auto index = [&](int column, int row) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
  };
  // Content opened by a cell: what is thinner than three cells (the dots of an album
  // page, a hair, a paper edge's shadow) neither joins a print to what lies round it nor
  // widens its box. Each cell is judged when the walk over the piece first asks for it
  // (0 no, 1 yes, 2 not judged yet), so the work goes with the piece, not the scan.
  const std::size_t count = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  std::vector<std::uint8_t> content(count, 2), core(count, 2), opened(count, 2);
  const auto inGrid = [&](int column, int row) { return column >= 0 && row >= 0 && column < columns && row < rows; };
  const auto isContent = [&](int column, int row) {
    if (!inGrid(column, row))
      return false;
    std::uint8_t& known = content[index(column, row)];
    if (known == 2) {
      const double x = grid.CentreX(column), y = grid.CentreY(row);
      known = (column + 1) * cell <= grid.RasterWidth() && (row + 1) * cell <= grid.RasterHeight() &&
              (grid.ContentAt(x, y) || grid.UnlikeBedAt(x, y));
    }
    return known == 1;
  };
  const auto isCore = [&](int column, int row) {
    if (!inGrid(column, row))
      return false;
    std::uint8_t& known = core[index(column, row)];
    if (known == 2) {
      known = 1;
      for (int dy = -1; dy <= 1 && known == 1; ++dy)
        for (int dx = -1; dx <= 1 && known == 1; ++dx)
          known = isContent(column + dx, row + dy) ? 1 : 0;
    }
    return known == 1;
  };
  const auto isOpened = [&](int column, int row) {
    if (!inGrid(column, row))
      return false;
    std::uint8_t& known = opened[index(column, row)];
    if (known == 2) {
      known = 0;
      for (int dy = -1; dy <= 1 && known == 0 && isContent(column, row); ++dy)
        for (int dx = -1; dx <= 1 && known == 0; ++dx)
          known = isCore(column + dx, row + dy) ? 1 : 0;
    }
    return known == 1;
  };

  std::vector<std::size_t> seeds;
  for (const TCell& c : grid.CellsIn(rect, 0)) {
    const int column = static_cast<int>(std::lround((c.x - (cell - 1) / 2.0) / cell));
    const int row = static_cast<int>(std::lround((c.y - (cell - 1) / 2.0) / cell));
    if (isOpened(column, row)) {
      seeds.push_back(index(column, row));
      ++splitContent;
    }
  }
  std::vector<int> label(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), -1);
  std::vector<int> owned; // per piece, the split's own content cells it holds
  std::vector<std::size_t> stack;
  for (const std::size_t seed : seeds) {
    if (label[seed] < 0) {
      const int piece = static_cast<int>(owned.size());
      owned.push_back(0);
      label[seed] = piece;
      stack.push_back(seed);
      while (!stack.empty()) {
        const std::size_t here = stack.back();
        stack.pop_back();
        const int column = static_cast<int>(here % static_cast<std::size_t>(columns));
        const int row = static_cast<int>(here / static_cast<std::size_t>(columns));
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nc = column + dx, nr = row + dy;
            if (nc < 0 || nr < 0 || nc >= columns || nr >= rows || label[index(nc, nr)] >= 0 || !isOpened(nc, nr))
              continue;
            label[index(nc, nr)] = piece;
            stack.push_back(index(nc, nr));
          }
      }
    }
    ++owned[static_cast<std::size_t>(label[seed])];
  }
  std::vector<TPiece> pieces(owned.size());
  for (std::size_t i = 0; i < owned.size(); ++i)
    pieces[i].inSplit = owned[i];
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column)
      if (const int at = label[index(column, row)]; at >= 0)
        pieces[static_cast<std::size_t>(at)].cells.push_back({grid.CentreX(column), grid.CentreY(row), true});
  std::stable_sort(pieces.begin(), pieces.end(), [](const TPiece& a, const TPiece& b) { return a.inSplit > b.inSplit; });
  return pieces;
}

} // namespace

std::optional<TEdgeRect> TightestRect(const std::vector<TCell>& cells, int cell) {
  if (cells.empty())
    return std::nullopt;
  const std::vector<THullPoint> hull = Hull(CellCorners(cells, cell));
  std::optional<TEdgeRect> best;
  double bestArea = 0;
  // The smallest rectangle round a convex polygon has a side along one of its edges.
  for (std::size_t i = 0; i < hull.size(); ++i) {
    const THullPoint& a = hull[i];
    const THullPoint& b = hull[(i + 1) % hull.size()];
    const double angle = TurnBetween(std::atan2(b.y - a.y, b.x - a.x) / kDegree, 0);
    double area = 0;
    const TEdgeRect rect = BoxAt(hull, angle, area);
    if (!best || area < bestArea) {
      best = rect;
      bestArea = area;
    }
  }
  return best;
}

std::vector<TSnappedSplit> TurnedFar(const TRuleContext& ctx, const TSnappedSplit& split) {
  int splitContent = 0;
  const std::vector<TPiece> pieces = ContentPieces(ctx, split.rect, splitContent);
  const int cell = ctx.grid.CellSize();
  // The pieces that make up the split's content, each print-sized, and dust beside them.
  struct TCandidate {
    TEdgeRect rect;
    bool turned = false;
  };
  std::vector<TCandidate> candidates;
  int covered = 0;
  bool anyTurned = false;
  for (const TPiece& piece : pieces) {
    if (covered >= params.onePiece * splitContent)
      break;
    const std::optional<TEdgeRect> rect = TightestRect(piece.cells, cell);
    if (!rect || rect->width < kSmallestPrint.Px(ctx.k) || rect->height < kSmallestPrint.Px(ctx.k))
      return {};
    covered += piece.inSplit;
    double uprightArea = 0;
    (void)BoxAt(Hull(CellCorners(piece.cells, cell)), split.rect.angle, uprightArea);
    const bool turned = std::fabs(TurnBetween(rect->angle, split.rect.angle)) >= params.leastTurn &&
                        rect->width * rect->height <= params.tighter * uprightArea;
    anyTurned = anyTurned || turned;
    candidates.push_back({*rect, turned});
  }
  if (!anyTurned || candidates.size() > params.mostPrints)
    return {};

  std::vector<TSnappedSplit> prints;
  for (const TCandidate& candidate : candidates) {
    const TEdgeRect& rect = candidate.rect;
    const std::vector<TCell> own = ctx.grid.CellsIn(rect, kCellInset.Px(ctx.k));
    // A plain part of the picture reaching out of a split fitted on part of the print may
    // have passed for bed on the map made round that split; it is still unlike the bed.
    const auto content = std::count_if(own.begin(), own.end(),
                                       [&](const TCell& c) { return c.content || ctx.grid.UnlikeBedAt(c.x, c.y); });
    if (own.empty() || static_cast<double>(content) < params.filled * static_cast<double>(own.size()))
      return {};
    // Cells the paper edge only crosses are content too: the box of whole cells lies
    // about half a cell beyond the edges.
    TEdgeRect start = rect;
    start.width -= cell;
    start.height -= cell;
    TSnappedSplit snapped = Snap(ctx, start);
    const bool allSides = std::all_of(snapped.good.begin(), snapped.good.end(), [](bool good) { return good; });
    const auto sane = [&](double before, double after) {
      return after >= params.snapShorter * before && after <= params.snapLonger * before + params.snapGrowth.Px(ctx.k);
    };
    if (!allSides || std::fabs(snapped.rect.angle - rect.angle) > params.snapTurn ||
        !sane(rect.width, snapped.rect.width) || !sane(rect.height, snapped.rect.height) || !Plausible(ctx, snapped))
      return {};
    for (const TSnappedSplit& other : prints)
      if (OverlapShare(other.rect, snapped.rect) > params.apart)
        return {};
    snapped.source = split.source;
    snapped.asFitted = false;
    prints.push_back(snapped);
  }
  return prints;
}

} // namespace fq
