#include "detection/refine/Seams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>


namespace fq {

namespace {

// The stretch along a seam over which its quietest part is measured: about a third of a
// small print's side.
constexpr TLength kQuietStretch = Inches(0.8);

// The rectangle's axes for a search: across the seam and along it, with their lengths.
struct TSeamAxes {
  double ax, ay;     // across (the axis the seam parts)
  double lx, ly;     // along the seam
  double across;     // length across
  double along;      // length along
  double sign;       // the seam's turn moves its across position by sign x s x tan(turn) at s along
};

TSeamAxes AxesFor(const TEdgeRect& rect, bool partsWidth) {
  const double r = rect.angle * kDegree;
  const double ux = std::cos(r), uy = std::sin(r);
  const double vx = -std::sin(r), vy = std::cos(r);
  if (partsWidth)
    return {ux, uy, vx, vy, rect.width, rect.height, -1};
  return {vx, vy, ux, uy, rect.height, rect.width, 1};
}

} // namespace

TSeamGrid::TSeamGrid(const TRaster& raster, const TEdgeRect& rect, double k, TLength keepClear, int stride,
                     TSeamWays ways)
    : FRect(rect), FK(k), FStep(2 * k), FStride(std::max(1, stride)),
      FColumns(std::max(0, static_cast<int>(std::floor(rect.width / (2 * k))))),
      FRows(std::max(0, static_cast<int>(std::floor(rect.height / (2 * k))))) {
  // Not cleared: a sample is read only where FInside says it was made.
  FColours.reset(new std::uint8_t[static_cast<std::size_t>(FColumns) * static_cast<std::size_t>(FRows) * 3]);
  FInside.assign(static_cast<std::size_t>(FColumns) * static_cast<std::size_t>(FRows), 0);
  if (FColumns == 0 || FRows == 0 || raster.IsEmpty())
    return;
  const double r = rect.angle * kDegree;
  const double ux = std::cos(r), uy = std::sin(r);
  const double vx = -std::sin(r), vy = std::cos(r);
  const int width = raster.Width(), height = raster.Height();
  const std::size_t rowBytes = raster.Stride();
  // Seams lie keepClear or more from the sides, turned by 2 degrees at most: samples
  // further out than that and 8 steps are never looked at, unless a seam the other way
  // needs them.
  const double margin = keepClear.Px(k) / FStep - 8 - std::ceil(0.5 * std::max(FColumns, FRows) * std::tan(2 * kDegree));
  const auto band = [&](int count) {
    const int from = std::clamp(static_cast<int>(std::floor(margin)), 0, count);
    return std::pair<int, int>{from, std::max(from, count - from)};
  };
  const auto [firstColumn, endColumn] = band(FColumns);
  const auto [firstBandRow, endBandRow] = band(FRows);
  // A seam parting the width runs down the rows and is scored on every FStride-th row;
  // one parting the height on every FStride-th column.
  const bool partingWidth = ways != TSeamWays::PartingHeight;
  const bool partingHeight = ways != TSeamWays::PartingWidth;
  const auto inside = [&](double x, double y) { return x >= 0 && y >= 0 && x <= width - 1 && y <= height - 1; };
  for (int row = 0; row < FRows; ++row) {
    // The columns this row needs: every one in the band for a seam parting the width
    // (all of them where the row lies where a seam parting the height may run), every
    // FStride-th one there for a seam parting the height.
    const bool alongWidthSeam = partingWidth && row % FStride == 0;
    const bool inHeightBand = partingHeight && row >= firstBandRow && row < endBandRow;
    int from = 0, to = 0, every = 1;
    if (alongWidthSeam) {
      from = inHeightBand ? 0 : firstColumn;
      to = inHeightBand ? FColumns : endColumn;
    } else if (inHeightBand) {
      from = 0;
      to = FColumns;
      every = FStride;
    } else {
      continue;
    }
    const double v = -rect.height / 2 + (row + 0.5) * FStep;
    const double u = -rect.width / 2 + 0.5 * FStep;
    const double startX = rect.cx + ux * u + vx * v, startY = rect.cy + uy * u + vy * v;
    const double endX = startX + ux * FStep * (FColumns - 1), endY = startY + uy * FStep * (FColumns - 1);
    const bool allInside = inside(startX, startY) && inside(endX, endY);
    std::uint8_t* out = FColours.get() + static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns) * 3;
    std::uint8_t* in = FInside.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(FColumns);
    const auto stepX = static_cast<float>(ux * FStep * every), stepY = static_cast<float>(uy * FStep * every);
    auto x = static_cast<float>(startX + ux * FStep * from), y = static_cast<float>(startY + uy * FStep * from);
    for (int column = from; column < to; column += every, x += stepX, y += stepY) {
      if (!allInside && !inside(x, y))
        continue;
      in[column] = 1;
      const int x0 = std::min(static_cast<int>(x), width - 1);
      const int y0 = std::min(static_cast<int>(y), height - 1);
      const std::size_t right = x0 + 1 < width ? 3 : 0;
      const std::size_t down = y0 + 1 < height ? rowBytes : 0;
      const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
      const std::uint8_t* a = raster.Row(y0) + static_cast<std::size_t>(x0) * 3;
      for (std::size_t c = 0; c < 3; ++c) {
        const float top = a[c] + fx * (static_cast<float>(a[c + right]) - a[c]);
        const float bottom = a[c + down] + fx * (static_cast<float>(a[c + down + right]) - a[c + down]);
        out[3 * column + static_cast<int>(c)] = static_cast<std::uint8_t>(top + fy * (bottom - top) + 0.5F);
      }
    }
  }
}

std::vector<TSeam> FindSeams(const TRaster& raster, const TEdgeRect& rect, double k, bool partsWidth,
                             const TSeamSearch& search, int most) {
  return TSeamGrid(raster, rect, k, TLength{std::max(0.0, search.reach >= 0 ? 0.0 : search.minPart.at300)}).Find(partsWidth, search, most);
}

std::vector<TSeam> TSeamGrid::Find(bool partsWidth, const TSeamSearch& search, int most) const {
  std::vector<TSeam> seams;
  const TSeamAxes axes = AxesFor(FRect, partsWidth);
  const double step = FStep;
  const double k = FK;
  const int columns = partsWidth ? FColumns : FRows; // across the seam
  const int rows = partsWidth ? FRows : FColumns;    // along it
  // The samples 2 and 5 steps either side of a line: 4 k and 10 k px.
  constexpr int near = 2;
  constexpr int far = 5;
  if (columns < 2 * far + 3 || rows < kLeastSeamSamples)
    return seams;
  const int firstRow = static_cast<int>(std::ceil(0.08 * rows));
  const int lastRow = rows - 1 - firstRow;
  // The places along the seam it is scored at: every FStride-th.
  std::vector<int> alongs;
  for (int along = firstRow; along <= lastRow; ++along)
    if (along % FStride == 0)
      alongs.push_back(along);
  const int usedRows = static_cast<int>(alongs.size());
  if (usedRows == 0)
    return seams;

  // Every line: a crossing of the middle and a turn; its samples are the rows' samples
  // at the crossing moved by the turn.
  const double middleRow = axes.along / (2 * step) - 0.5;
  const double minPart = search.minPart.Px(k);
  int lowColumn = static_cast<int>(std::ceil(minPart / step - 0.5));
  int highColumn = static_cast<int>(std::floor((axes.across - minPart) / step - 0.5));
  if (search.reach >= 0) {
    lowColumn = std::max(lowColumn, static_cast<int>(std::ceil((axes.across / 2 + search.nearOffset - search.reach) / step - 0.5)));
    highColumn = std::min(highColumn, static_cast<int>(std::floor((axes.across / 2 + search.nearOffset + search.reach) / step - 0.5)));
  }
  lowColumn = std::max(lowColumn, far);
  highColumn = std::min(highColumn, columns - far - 1);
  if (lowColumn > highColumn)
    return seams;
  // Only the samples some line reaches need judging.
  const int reachShift = static_cast<int>(std::ceil(rows / 2.0 * std::tan(search.maxTurn * kDegree))) + 1;
  const int judgeFrom = std::max(far, lowColumn - reachShift);
  const int judgeTo = std::min(columns - far - 1, highColumn + reachShift);
  // The grid's colour at a place along and across the seam.
  const auto colour = [&](int along, int across) {
    const std::size_t at = partsWidth ? static_cast<std::size_t>(along) * static_cast<std::size_t>(FColumns) +
                                            static_cast<std::size_t>(across)
                                      : static_cast<std::size_t>(across) * static_cast<std::size_t>(FColumns) +
                                            static_cast<std::size_t>(along);
    return std::pair<const std::uint8_t*, bool>{FColours.get() + 3 * at, FInside[at] != 0};
  };
  // Which samples step across a line through them; the grid is read in its own order.
  std::vector<std::uint8_t> steps(static_cast<std::size_t>(usedRows) * static_cast<std::size_t>(columns), 0);
  const auto judge = [&](int j, int i) {
    const int along = alongs[static_cast<std::size_t>(j)];
    const auto [before, beforeIn] = colour(along, i - near);
    const auto [after, afterIn] = colour(along, i + near);
    const auto [middle, middleIn] = colour(along, i);
    const auto [outBefore, outBeforeIn] = colour(along, i - far);
    const auto [outAfter, outAfterIn] = colour(along, i + far);
    // Samples further out were made only when the nearer ones were (the rectangle is
    // convex, and so is the scan).
    if (!outBeforeIn || !outAfterIn || !beforeIn || !afterIn || !middleIn)
      return;
    float across = 0, texture = 0;
    float lineLow = 1e9F, lineHigh = -1e9F;
    for (int c = 0; c < 3; ++c) {
      const float b = before[c], a = after[c], m = middle[c];
      across = std::max(across, std::fabs(a - b));
      texture = std::max({texture, std::fabs(b - static_cast<float>(outBefore[c])),
                          std::fabs(a - static_cast<float>(outAfter[c]))});
      // A thin line: the middle beyond both sides, on the same side of them.
      lineHigh = std::max(lineHigh, std::min(m - b, m - a));
      lineLow = std::min(lineLow, -std::min(b - m, a - m));
    }
    const float limit = 2 * texture + 6;
    const bool line = lineHigh > limit || -lineLow > limit;
    const bool stepping = across > limit || line;
    bool bed = !stepping && search.bed.has_value();
    for (const std::uint8_t* sample : {before, after, middle, outBefore, outAfter})
      bed = bed && WithinLevels(TColour{static_cast<float>(sample[0]), static_cast<float>(sample[1]),
                                        static_cast<float>(sample[2])},
                                *search.bed, kBedLevels);
    steps[static_cast<std::size_t>(j) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>((stepping ? 1 : 0) | (line ? 2 : 0) | (bed ? 4 : 0));
  };
  if (partsWidth) {
    for (int j = 0; j < usedRows; ++j)
      for (int i = judgeFrom; i <= judgeTo; ++i)
        judge(j, i);
  } else {
    for (int i = judgeFrom; i <= judgeTo; ++i)
      for (int j = 0; j < usedRows; ++j)
        judge(j, i);
  }

  const int positions = highColumn - lowColumn + 1;
  std::vector<double> bestScore(static_cast<std::size_t>(positions), 0);
  std::vector<double> bestTurn(static_cast<std::size_t>(positions), 0);
  std::vector<double> bestLine(static_cast<std::size_t>(positions), 0);
  std::vector<int> lines(static_cast<std::size_t>(positions));
  std::vector<int> hits(static_cast<std::size_t>(positions)), counted(static_cast<std::size_t>(positions));
  std::vector<int> bed(static_cast<std::size_t>(positions));
  const int turns = static_cast<int>(std::lround(search.maxTurn / search.turnStep));
  for (int n = -turns; n <= turns; ++n) {
    const double turn = n * search.turnStep;
    const double slope = axes.sign * std::tan(turn * kDegree);
    std::fill(hits.begin(), hits.end(), 0);
    std::fill(lines.begin(), lines.end(), 0);
    std::fill(counted.begin(), counted.end(), 0);
    std::fill(bed.begin(), bed.end(), 0);
    for (int j = 0; j < usedRows; ++j) {
      const int shift = static_cast<int>(std::lround((alongs[static_cast<std::size_t>(j)] - middleRow) * slope));
      const std::uint8_t* row = steps.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(columns);
      // Positions whose sample in this row lies within the evidence's columns.
      const int from = std::max(0, far - shift - lowColumn);
      const int to = std::min(positions - 1, columns - far - 1 - shift - lowColumn);
      for (int p = from; p <= to; ++p) {
        const std::uint8_t evidence = row[p + lowColumn + shift];
        hits[static_cast<std::size_t>(p)] += evidence & 1;
        lines[static_cast<std::size_t>(p)] += (evidence >> 1) & 1;
        bed[static_cast<std::size_t>(p)] += evidence >> 2;
        ++counted[static_cast<std::size_t>(p)];
      }
    }
    for (int p = 0; p < positions; ++p) {
      const int c = counted[static_cast<std::size_t>(p)];
      // A line that lies mostly off the resampled rectangle says nothing.
      if (c < usedRows / 2)
        continue;
      const int judged = std::max(usedRows - bed[static_cast<std::size_t>(p)], (usedRows + 1) / 2);
      const double score = static_cast<double>(hits[static_cast<std::size_t>(p)]) / judged;
      // Of equal scores the least turned wins: turns run from one end, so compare the turn.
      if (score > bestScore[static_cast<std::size_t>(p)] ||
          (score == bestScore[static_cast<std::size_t>(p)] && std::fabs(turn) < std::fabs(bestTurn[static_cast<std::size_t>(p)]))) {
        bestScore[static_cast<std::size_t>(p)] = score;
        bestTurn[static_cast<std::size_t>(p)] = turn;
        bestLine[static_cast<std::size_t>(p)] = static_cast<double>(lines[static_cast<std::size_t>(p)]) / usedRows;
      }
    }
  }
  // Of the stretches of kQuietStretch px along the line at position p and the turn, the
  // largest share of its samples that neither step nor have plain bed on both sides: a
  // line crossing one picture stays quiet over a long stretch.
  const int stretch = std::max(1, static_cast<int>(std::lround(kQuietStretch.Px(k) / (step * FStride))));
  const auto quietestAt = [&](int p, double turn) {
    const double slope = axes.sign * std::tan(turn * kDegree);
    std::vector<std::uint8_t> quiet;
    quiet.reserve(static_cast<std::size_t>(usedRows));
    for (int j = 0; j < usedRows; ++j) {
      const int shift = static_cast<int>(std::lround((alongs[static_cast<std::size_t>(j)] - middleRow) * slope));
      const int column = p + lowColumn + shift;
      if (column < far || column > columns - far - 1)
        continue;
      const std::uint8_t evidence =
          steps[static_cast<std::size_t>(j) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column)];
      quiet.push_back((evidence & 5) == 0 ? 1 : 0);
    }
    if (static_cast<int>(quiet.size()) < stretch)
      return 0.0;
    int inStretch = 0, quietMost = 0;
    for (std::size_t j = 0; j < quiet.size(); ++j) {
      inStretch += quiet[j];
      if (j >= static_cast<std::size_t>(stretch))
        inStretch -= quiet[j - static_cast<std::size_t>(stretch)];
      if (j + 1 >= static_cast<std::size_t>(stretch))
        quietMost = std::max(quietMost, inStretch);
    }
    return static_cast<double>(quietMost) / stretch;
  };
  // Local maxima over 3 positions either way.
  for (int p = 0; p < positions; ++p) {
    const double score = bestScore[static_cast<std::size_t>(p)];
    if (score <= 0)
      continue;
    bool peak = true;
    for (int q = std::max(0, p - 3); q <= std::min(positions - 1, p + 3) && peak; ++q)
      peak = q == p || bestScore[static_cast<std::size_t>(q)] < score ||
             (bestScore[static_cast<std::size_t>(q)] == score && q > p);
    if (!peak)
      continue;
    TSeam seam;
    seam.partsWidth = partsWidth;
    seam.offset = (p + lowColumn + 0.5) * step - axes.across / 2;
    seam.turn = bestTurn[static_cast<std::size_t>(p)];
    seam.score = score;
    seam.lineScore = bestLine[static_cast<std::size_t>(p)];
    seams.push_back(seam);
  }
  // A paper edge is a thin line as well as a step: of a picture's edge inside a white
  // border and the border's outer edge, the outer edge wins.
  std::stable_sort(seams.begin(), seams.end(),
                   [](const TSeam& a, const TSeam& b) { return a.score + a.lineScore > b.score + b.lineScore; });
  if (static_cast<int>(seams.size()) > most)
    seams.resize(static_cast<std::size_t>(std::max(0, most)));
  for (TSeam& seam : seams)
    seam.quietest =
        quietestAt(static_cast<int>(std::lround((seam.offset + axes.across / 2) / step - 0.5)) - lowColumn, seam.turn);
  return seams;
}

void SeamEnds(const TEdgeRect& rect, const TSeam& seam, double& x0, double& y0, double& x1, double& y1) {
  const TSeamAxes axes = AxesFor(rect, seam.partsWidth);
  const double slope = axes.sign * std::tan(seam.turn * kDegree);
  const double half = axes.along / 2;
  x0 = rect.cx + axes.ax * (seam.offset - slope * half) - axes.lx * half;
  y0 = rect.cy + axes.ay * (seam.offset - slope * half) - axes.ly * half;
  x1 = rect.cx + axes.ax * (seam.offset + slope * half) + axes.lx * half;
  y1 = rect.cy + axes.ay * (seam.offset + slope * half) + axes.ly * half;
}

void PartsOf(const TEdgeRect& rect, const TSeam& seam, TEdgeRect& first, TEdgeRect& second) {
  const TSeamAxes axes = AxesFor(rect, seam.partsWidth);
  const double lengthFirst = axes.across / 2 + seam.offset;
  const double lengthSecond = axes.across / 2 - seam.offset;
  first = rect;
  second = rect;
  const double shiftFirst = -axes.across / 2 + lengthFirst / 2;
  const double shiftSecond = axes.across / 2 - lengthSecond / 2;
  first.cx += axes.ax * shiftFirst;
  first.cy += axes.ay * shiftFirst;
  second.cx += axes.ax * shiftSecond;
  second.cy += axes.ay * shiftSecond;
  if (seam.partsWidth) {
    first.width = lengthFirst;
    second.width = lengthSecond;
  } else {
    first.height = lengthFirst;
    second.height = lengthSecond;
  }
}

} // namespace fq
