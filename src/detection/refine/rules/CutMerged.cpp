#include "detection/refine/rules/CutMerged.h"

#include "detection/refine/Limits.h"
#include "detection/refine/PrintChecks.h"
#include "detection/refine/SeamProbe.h"
#include "detection/refine/rules/JoinHalves.h"
#include "detection/refine/rules/OverBed.h"
#include "detection/refine/rules/ScanEdges.h"
#include "detection/refine/rules/SidesOnSeams.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace fq {

namespace {

const TCutParams params;

// Whether the two parts are halves of one print crossed by a line: at one angle, their
// sides across the line on common lines (see kSameAngle, kSameLine).
bool OnePrintsHalves(const std::array<TSnappedSplit, 2>& parts, const std::array<int, 2>& across, double k) {
  return std::fabs(parts[0].rect.angle - parts[1].rect.angle) <= kSameAngle &&
         LineDistance(parts[0].rect, parts[1].rect, across[0]) <= kSameLine.Px(k) &&
         LineDistance(parts[0].rect, parts[1].rect, across[1]) <= kSameLine.Px(k);
}

// The widest gap in the content across which the split could be cut.
struct TStrip {
  double width = 0;
  bool alongWidth = true; // the gap runs across the split's width, parting left from right
  double angle = 0;       // of the projection axis
  double at = 0;          // the gap's middle on that axis
};

std::optional<TStrip> WidestStrip(const std::vector<TCell>& cells, double angle, double k, int cell) {
  const double minContent = params.gapContent * kSmallestPart.SquarePx(k);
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
    for (int i = 0; i <= params.gapTurns; ++i) {
      const double turn = (i % 2 == 1 ? -1 : 1) * ((i + 1) / 2) * params.gapTurnStep;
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
        return EmptyBin(inBin[static_cast<std::size_t>(at)], total[static_cast<std::size_t>(at)]);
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
        if (b > 0 && end < bins && before * cellArea >= minContent &&
            after * cellArea >= minContent && (!best || width > best->width))
          best = TStrip{width, direction == 0, a,
                        px * meanX + py * meanY + static_cast<double>(low) + (b + end) / 2.0 * cell};
        before += inRun;
        b = end;
      }
    }
  return best;
}

bool CutAtSeam(const TRuleContext& ctx, const TSnappedSplit& split, TCutDepth depth, std::vector<TSnappedSplit>& out);

// The gap of a cut between its two parts: from the one's side to the other's (the strip
// when they reach into each other), as long as the parts have in common along it.
TEdgeRect GapZone(const TStrip& strip, const std::array<TSnappedSplit, 2>& parts) {
  const TAxes axes = AxesOf(strip.angle);
  const double ax = strip.alongWidth ? axes.ux : axes.vx, ay = strip.alongWidth ? axes.uy : axes.vy;
  const double bx = strip.alongWidth ? axes.vx : axes.ux, by = strip.alongWidth ? axes.vy : axes.uy;
  double low = -1e300, high = 1e300;
  // Each part's extent across the strip, the first part lying before it.
  std::array<std::pair<double, double>, 2> across;
  for (std::size_t i = 0; i < 2; ++i) {
    double first = 1e300, last = -1e300;
    across[i] = {1e300, -1e300};
    for (const TFPoint& p : Outline(parts[i].rect)) {
      const double x = static_cast<double>(p.X) - 0.5, y = static_cast<double>(p.Y) - 0.5;
      first = std::min(first, bx * x + by * y);
      last = std::max(last, bx * x + by * y);
      across[i] = {std::min(across[i].first, ax * x + ay * y), std::max(across[i].second, ax * x + ay * y)};
    }
    low = std::max(low, first);
    high = std::min(high, last);
  }
  const double middle = (low + high) / 2;
  const double length = std::max(0.0, high - low);
  double at = strip.at, width = strip.width;
  if (across[1].first - across[0].second > 0) {
    at = (across[0].second + across[1].first) / 2;
    width = across[1].first - across[0].second;
  }
  return {ax * at + bx * middle, ay * at + by * middle, strip.alongWidth ? width : length,
          strip.alongWidth ? length : width, strip.angle};
}

// One part of a split cut at a seam, on its own edges: snapped, then its side on the
// seam (whose middle is at mx, my) moved onto the best seam near it at the part's own
// angle, and counted as found.
TSnappedSplit PartOnSeam(const TRuleContext& ctx, const TEdgeRect& rect, int side, double mx, double my) {
  TSnappedSplit part = Snap(ctx, rect);
  const std::array<bool, 4> walkedSides = part.good;
  const auto walked = std::count(part.good.begin(), part.good.end(), true);
  ReachScanEdges(ctx, part);
  // Touching prints each lie at their own skew, and the part still has the merged
  // split's. One side walked to from the bed is this print's own edge (a seam may be the
  // neighbour's): it gives the part's angle before the other sides are placed. Its own
  // may lie further off than a seam between prints is looked for.
  bool turned = false;
  if (walked == 1)
    for (int walkedSide = 0; walkedSide < 4; ++walkedSide)
      if (walkedSides[static_cast<std::size_t>(walkedSide)]) {
        const double towards = walkedSide == sideLeft || walkedSide == sideTop ? -1 : 1;
        const std::optional<TSeam> edge = SeamNear(ctx, part.rect, walkedSide == sideLeft || walkedSide == sideRight,
                                                   towards * SideOf(part.rect, walkedSide).half,
                                                   params.walkedEdgeReach.Px(ctx.k), params.walkedEdgeTurn);
        if (edge && edge->score >= kSeamScore) {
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
  std::optional<TSeam> own = SeamNear(ctx, part.rect, partsWidth, sign * along, params.seamSideReach.Px(ctx.k));
  if (own)
    own = OwnEdge(ctx, part.rect, side, *own);
  part.rect = WithSideAt(part.rect, side, sign * (own ? own->offset : sign * along));
  part.good[static_cast<std::size_t>(side)] = true;
  if (own)
    turns.push_back(own->turn);
  FitSidesToSeams(ctx, part, turns);
  // With no side walked to, the seams the part lies on give its angle.
  if (walked < 2 && !turned)
    TurnBy(part, turns);
  return part;
}

// Cuts the split along the best straight seam between two prints lying edge to edge
// (see Cut); false, adding nothing, when none stands.
bool CutAtSeam(const TRuleContext& ctx, const TSnappedSplit& split, TCutDepth depth, std::vector<TSnappedSplit>& out) {
  if (depth.seams >= params.seamLevels)
    return false;
  // The whole split is looked over on every fourth sample along the lines; the best
  // places either way are scored again on every sample.
  TSeamSearch search;
  search.bed = ctx.grid.Typical();
  const TSeamGrid coarse(ctx.raster, split.rect, ctx.k, search.minPart, kCoarseStride);
  std::vector<TSeam> seams;
  for (const bool partsWidth : {true, false}) {
    const double keep = (partsWidth ? split.rect.width : split.rect.height) / 2 - search.minPart.Px(ctx.k);
    for (const TSeam& candidate : coarse.Find(partsWidth, search, 3)) {
      std::optional<TSeam> seam = Confirmed(ctx, split.rect, candidate, search);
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
  const std::size_t traced = ctx.seams != nullptr ? ctx.seams->size() : 0;
  if (ctx.seams != nullptr)
    for (const TSeam& seam : seams) {
      TSeamTrace line;
      SeamEnds(split.rect, seam, line.x0, line.y0, line.x1, line.y1);
      line.score = seam.score;
      line.lineScore = seam.lineScore;
      ctx.seams->push_back(line);
    }
  for (std::size_t at = 0; at < seams.size(); ++at) {
    const TSeam& seam = seams[at];
    // A line that stays quiet over a long stretch crosses a picture there: cutting one
    // print in two is worse than leaving two together.
    if (seam.score < kSeamScore || seam.quietest >= params.quietSeam)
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
      parts[i] = PartOnSeam(ctx, rects[i], seamSide[i], (x0 + x1) / 2, (y0 + y1) / 2);
      parts[i].source = split.source;
      // A part may be shorter than the split was: its far side then lies over bed, and
      // the part is judged by its content.
      const std::vector<TCell> partCells = ctx.grid.CellsIn(parts[i].rect, kCellInset.Px(ctx.k));
      DropSidesOverBed(ctx, parts[i], partCells);
      parts[i] = ShrunkOffBed(ctx, parts[i], partCells);
      plausible = PrintShaped(parts[i], kSmallestSeamPart, ctx.k);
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
      const std::vector<TCell> partCells = ctx.grid.CellsIn(tried.rect, kCellInset.Px(ctx.k));
      DropSidesOverBed(ctx, tried, partCells);
      std::vector<TSnappedSplit> pieces;
      return Cut(Quiet(ctx), tried, partCells, depth.AfterSeam(), pieces);
    };
    if (seam.lineScore < params.paperLine && OnePrintsHalves(parts, acrossSides, ctx.k) &&
        !holdsPrintsApart(parts[0]) && !holdsPrintsApart(parts[1]))
      continue;
    if (ctx.seams != nullptr)
      (*ctx.seams)[traced + at].cut = true;
    for (const TSnappedSplit& part : parts) {
      Record(ctx, "cut at seam", split.rect, part.rect);
      if (!Cut(ctx, part, ctx.grid.CellsIn(part.rect, kCellInset.Px(ctx.k)), depth.AfterSeam(), out))
        out.push_back(part);
    }
    return true;
  }
  return false;
}

} // namespace

bool Cut(const TRuleContext& ctx, const TSnappedSplit& split, const std::vector<TCell>& cells, TCutDepth depth,
         std::vector<TSnappedSplit>& out) {
  if (depth.gaps >= params.gapLevels)
    return CutAtSeam(ctx, split, depth, out);
  const int cell = ctx.grid.CellSize();
  const std::optional<TStrip> strip = WidestStrip(cells, split.rect.angle, ctx.k, cell);
  if (!strip)
    return CutAtSeam(ctx, split, depth, out);
  const TAxes axes = AxesOf(strip->angle);
  const double px = strip->alongWidth ? axes.ux : axes.vx;
  const double py = strip->alongWidth ? axes.uy : axes.vy;
  std::array<std::vector<TCell>, 2> sides;
  for (const TCell& c : cells)
    if (c.content)
      sides[px * c.x + py * c.y < strip->at ? 0 : 1].push_back(c);
  // Each part on its own edges, from the rectangle round its content.
  const auto partOf = [&](const std::vector<TCell>& content, const TRuleContext& snapping) {
    TSnappedSplit part = Snap(snapping, EnclosingRect(content, split.rect.angle, cell));
    part.source = split.source;
    ReachScanEdges(ctx, part);
    // Prints laid close together in rows leave strips of bed too narrow for a walk from
    // the bed: the sides the walks missed lie on the paper edges where the content ends,
    // within a cell of the part's side.
    std::vector<double> turns;
    FitSidesToSeams(ctx, part, turns, static_cast<double>(cell));
    // The part's content is boxed at the merged split's angle: a side no walk found may
    // stand out over the bed beside it by the skew between the two.
    return ShrunkOffBed(ctx, part, ctx.grid.CellsIn(part.rect, kCellInset.Px(ctx.k)), params.gapPartOverBed);
  };
  std::array<TSnappedSplit, 2> parts;
  for (std::size_t i = 0; i < 2; ++i)
    parts[i] = partOf(sides[i], ctx);
  // A white border grown over the strip into the other part is the strip itself, or a
  // light margin of the picture beside it: such parts are taken without a border.
  if (OverlapShare(parts[0].rect, parts[1].rect) > params.partsOverlap) {
    TRuleContext noBorders = ctx;
    noBorders.whiteBorders = false;
    for (std::size_t i = 0; i < 2; ++i)
      if (parts[i].whiteBorder)
        parts[i] = partOf(sides[i], noBorders);
  }
  for (const TSnappedSplit& part : parts)
    if (!PrintShaped(part, kSmallestPart, ctx.k))
      return CutAtSeam(ctx, split, depth, out);
  if (OverlapShare(parts[0].rect, parts[1].rect) > params.partsOverlap)
    return CutAtSeam(ctx, split, depth, out);
  // One print crossed by a band of bed colour: its parts share the angle and the lines
  // of both sides that run across the cut, and the paper's sides run on across the band.
  // Prints laid in a grid share the angle and the lines too, but bed lies beyond them
  // along the gap.
  const std::array<int, 2> across = strip->alongWidth ? std::array<int, 2>{sideTop, sideBottom}
                                                      : std::array<int, 2>{sideLeft, sideRight};
  if (OnePrintsHalves(parts, across, ctx.k) && PaperSidesRunAcross(ctx, GapZone(*strip, parts), !strip->alongWidth))
    return CutAtSeam(ctx, split, depth, out);
  for (const TSnappedSplit& part : parts) {
    Record(ctx, "cut at gap", split.rect, part.rect);
    if (!Cut(ctx, part, ctx.grid.CellsIn(part.rect, kCellInset.Px(ctx.k)), depth.AfterGap(), out))
      out.push_back(part);
  }
  return true;
}

} // namespace fq
