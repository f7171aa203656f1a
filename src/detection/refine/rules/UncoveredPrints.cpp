/*
 * Finds content that no split covers and adds it as prints. UncoveredPieces flood-fills off-colour
 * cells lying outside every grown split, then keeps pieces that are print-sized and full enough.
 * MissedPieces drops the pieces that enclose a split's centre. AddUncovered first checks that a
 * proposal is plausible. Apart then decides whether it stands clear of the splits found or may
 * replace smaller, weaker splits inside it. Otherwise OffSplitsFound pulls its sides in off the
 * overlapping splits and the checks run again. found is edited in place: replaced splits are
 * erased and the new one appended.
 */
#include "detection/refine/rules/UncoveredPrints.h"

#include "detection/refine/BedMap.h"
#include "detection/refine/Limits.h"
#include "detection/refine/PrintChecks.h"
#include "detection/refine/rules/SidesOnSeams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace fq {

namespace {
const TUncoveredParams params;
} // namespace

std::vector<TEdgeRect> MissedPieces(const TRuleContext& ctx, const std::vector<TSnappedSplit>& found) {
  std::vector<TEdgeRect> missed;
  for (const TEdgeRect& piece : UncoveredPieces(ctx, found)) {
    TFrame area;
    StoreEdgeRect(piece, area);
    const bool roundSplits = std::any_of(found.begin(), found.end(), [&](const TSnappedSplit& split) {
      // A piece whose rectangle holds a found split's centre surrounds that split, as a mount page
      // would, so it is skipped.
      return InsideGrownSplit(area, split.rect.cx + 0.5, split.rect.cy + 0.5, 0);
    });
    if (!roundSplits)
      missed.push_back(piece);
  }
  return missed;
}

std::vector<TEdgeRect> UncoveredPieces(const TRuleContext& ctx, const std::vector<TSnappedSplit>& found) {
  std::vector<TEdgeRect> pieces;
  const int columns = ctx.grid.Columns();
  const int rows = ctx.grid.Rows();
  const int cell = ctx.grid.CellSize();
  // Cells that may start or join a piece: off the bed's typical colour and lying wholly inside the
  // raster.
  std::vector<std::uint8_t> open(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
  // Only whole cells, as a split's cells are: a cell cut short by the scan's edge beside
  // a split found is none of its cells, and would join what lies beyond.
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column)
      open[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column)] =
          ctx.grid.OffTypical(column, row) && (column + 1) * cell <= ctx.grid.RasterWidth() &&
                  (row + 1) * cell <= ctx.grid.RasterHeight()
              ? 1
              : 0;
  for (const TSnappedSplit& split : found)
    for (const TCell& c : ctx.grid.CellsIn(split.rect, -kCellInset.Px(ctx.k))) {
      // Turns a cell centre back into its column. With cell 8, a centre at 11.5 gives (11.5 - 3.5)
      // / 8 = column 1.
      const int column = static_cast<int>(std::lround((c.x - (cell - 1) / 2.0) / cell));
      const int row = static_cast<int>(std::lround((c.y - (cell - 1) / 2.0) / cell));
      open[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column)] = 0;
    }
  std::vector<int> stack;
  for (int start = 0; start < columns * rows; ++start) {
    if (!open[static_cast<std::size_t>(start)])
      continue;
    std::vector<TCell> piece;
    // Each cell is closed when pushed, so the flood fill visits it only once.
    open[static_cast<std::size_t>(start)] = 0;
    stack.push_back(start);
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int column = at % columns;
      const int row = at / columns;
      const TCell c{ctx.grid.CentreX(column), ctx.grid.CentreY(row), true};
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
    // x0..x1 span cell centres, so one cell is added to get the full width. A ring of 40 cells in
    // a 20-by-20-cell box fills 40/400 = 0.1, below filledBox 0.25, and is dropped.
    if (x1 - x0 + cell < kSmallestPrint.Px(ctx.k) || y1 - y0 + cell < kSmallestPrint.Px(ctx.k) ||
        static_cast<double>(piece.size()) * cell * cell < params.filledBox * box)
      continue;
    pieces.push_back(EnclosingRect(piece, 0, cell));
  }
  return pieces;
}

bool Apart(const TSnappedSplit& split, const std::vector<TSnappedSplit>& found, bool onSeams,
           std::vector<std::size_t>& replaced) {
  replaced.clear();
  for (std::size_t i = 0; i < found.size(); ++i) {
    const double share = OverlapShare(split.rect, found[i].rect);
    // Overlaps of at most apart of the smaller rectangle are ignored.
    if (share <= params.apart)
      continue;
    const bool inside =
        share >= params.inside && found[i].rect.width * found[i].rect.height < split.rect.width * split.rect.height;
    // Stops at the first conflict, so replaced may then be partial; callers run Apart again, which
    // clears it.
    if (!inside || found[i].GoodSides() >= split.GoodSides() || (onSeams && found[i].GoodSides() >= kSidesOfAPrint))
      return false;
    replaced.push_back(i);
  }
  return true;
}

std::optional<TSnappedSplit> OffSplitsFound(const TRuleContext& ctx, const TSnappedSplit& split,
                                            const std::vector<TSnappedSplit>& found) {
  TEdgeRect rect = split.rect;
  for (const TSnappedSplit& other : found) {
    if (OverlapShare(rect, other.rect) <= params.apart)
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
      // The shortest distance, along the side's outward normal, from the rectangle's centre to the
      // other split's outline. by is how far the side must move in to reach it.
      for (const TFPoint& p : Outline(other.rect))
        nearest = std::min(nearest, (static_cast<double>(p.X) - 0.5 - rect.cx) * f.nx +
                                        (static_cast<double>(p.Y) - 0.5 - rect.cy) * f.ny);
      const double by = f.half - nearest;
      // With half 50, a side may move in at most 40; the smallest such move is chosen.
      if (by > 0 && by <= params.mostMovedIn * 2 * f.half && (!least || by < least->by))
        least = TMove{side, nearest, by};
    }
    // When no side can clear that split within the limit, the proposal is given up.
    if (!least)
      return std::nullopt;
    // The moves add up, so each later overlap is measured against the rectangle already trimmed.
    rect = WithSideAt(rect, least->side, least->position);
  }
  TSnappedSplit trimmed = Snap(ctx, rect);
  if (trimmed.GoodSides() < kSidesOfAPrint)
    PlaceOnSeams(ctx, trimmed);
  return trimmed;
}

TSnappedSplit ProposalFor(const TRuleContext& ctx, const TEdgeRect& piece, bool& onSeams) {
  TSnappedSplit proposal = Snap(ctx, piece);
  proposal.source = kNoSource;
  // Fewer than kSidesOfAPrint snapped sides means most of the position comes from seams, which
  // makes Apart stricter.
  onSeams = proposal.GoodSides() < kSidesOfAPrint;
  if (onSeams)
    PlaceOnSeams(ctx, proposal);
  return proposal;
}

void AddUncovered(const TRuleContext& ctx, TSnappedSplit split, bool onSeams, std::vector<TSnappedSplit>& found) {
  if (!Plausible(ctx, split))
    return;
  std::vector<std::size_t> replaced;
  if (!Apart(split, found, onSeams, replaced)) {
    // A part of the piece may reach over a split found (its enclosing rectangle does,
    // round a neighbour's corner): it ends where that split begins.
    const std::optional<TSnappedSplit> trimmed = OffSplitsFound(ctx, split, found);
    // A trimmed split must now stand fully clear and replace nothing.
    if (!trimmed || !Plausible(ctx, *trimmed) || !Apart(*trimmed, found, onSeams, replaced) || !replaced.empty())
      return;
    split = *trimmed;
  }
  split.source = kNoSource;
  split.asFitted = false;
  if (replaced.empty())
    Record(ctx, "uncovered print", std::nullopt, split.rect);
  // Erases in reverse index order so that the indices still to come stay valid; the source comes
  // from the highest-index split replaced.
  for (auto at = replaced.rbegin(); at != replaced.rend(); ++at) {
    if (split.source == kNoSource)
      split.source = found[*at].source;
    Record(ctx, "uncovered print", found[*at].rect, split.rect);
    found.erase(found.begin() + static_cast<std::ptrdiff_t>(*at));
  }
  found.push_back(split);
}

} // namespace fq
