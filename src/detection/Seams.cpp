#include "detection/Seams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace fq {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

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

// Bilinear colour at (x, y), pixel-centre coordinates; false outside the raster.
bool Sample(const TRaster& raster, double x, double y, float* out) {
  if (!(x >= 0 && y >= 0 && x <= raster.Width() - 1 && y <= raster.Height() - 1))
    return false;
  const int x0 = static_cast<int>(x);
  const int y0 = static_cast<int>(y);
  const std::size_t right = x0 + 1 < raster.Width() ? 3 : 0;
  const std::size_t down = y0 + 1 < raster.Height() ? raster.Stride() : 0;
  const auto fx = static_cast<float>(x - x0);
  const auto fy = static_cast<float>(y - y0);
  const std::uint8_t* a = raster.Row(y0) + static_cast<std::size_t>(x0) * 3;
  for (std::size_t c = 0; c < 3; ++c) {
    const float top = a[c] + fx * (static_cast<float>(a[c + right]) - a[c]);
    const float bottom = a[c + down] + fx * (static_cast<float>(a[c + down + right]) - a[c + down]);
    out[c] = top + fy * (bottom - top);
  }
  return true;
}

} // namespace

std::vector<TSeam> FindSeams(const TRaster& raster, const TEdgeRect& rect, double k, bool partsWidth,
                             const TSeamSearch& search, int most) {
  std::vector<TSeam> seams;
  const TSeamAxes axes = AxesFor(rect, partsWidth);
  const double step = 2 * k;
  const int columns = static_cast<int>(std::floor(axes.across / step));
  const int rows = static_cast<int>(std::floor(axes.along / step));
  // The samples 2 and 5 steps either side of a line: 4 k and 10 k px.
  constexpr int near = 2;
  constexpr int far = 5;
  if (columns < 2 * far + 3 || rows < 8)
    return seams;
  const int firstRow = static_cast<int>(std::ceil(0.08 * rows));
  const int lastRow = rows - 1 - firstRow;
  const int usedRows = lastRow - firstRow + 1;

  // The rectangle resampled on its own axes, one row per step along the seam.
  const std::size_t stride = static_cast<std::size_t>(columns) * 3;
  std::vector<float> grid(static_cast<std::size_t>(usedRows) * stride);
  std::vector<std::uint8_t> inside(static_cast<std::size_t>(usedRows) * static_cast<std::size_t>(columns), 0);
  const double x0 = rect.cx - axes.ax * axes.across / 2 - axes.lx * axes.along / 2;
  const double y0 = rect.cy - axes.ay * axes.across / 2 - axes.ly * axes.along / 2;
  for (int j = firstRow; j <= lastRow; ++j) {
    const double s = (j + 0.5) * step;
    float* row = grid.data() + static_cast<std::size_t>(j - firstRow) * stride;
    std::uint8_t* in = inside.data() + static_cast<std::size_t>(j - firstRow) * static_cast<std::size_t>(columns);
    for (int i = 0; i < columns; ++i) {
      const double t = (i + 0.5) * step;
      in[i] = Sample(raster, x0 + axes.ax * t + axes.lx * s, y0 + axes.ay * t + axes.ly * s, row + 3 * i) ? 1 : 0;
    }
  }

  // Which samples step across a line through them.
  std::vector<std::uint8_t> steps(static_cast<std::size_t>(usedRows) * static_cast<std::size_t>(columns), 0);
  for (int j = 0; j < usedRows; ++j) {
    const float* row = grid.data() + static_cast<std::size_t>(j) * stride;
    const std::uint8_t* in = inside.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(columns);
    std::uint8_t* out = steps.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(columns);
    for (int i = far; i < columns - far; ++i) {
      if (!in[i - far] || !in[i + far])
        continue;
      float across = 0, texture = 0;
      float lineLow = 1e9F, lineHigh = -1e9F;
      for (int c = 0; c < 3; ++c) {
        const float before = row[3 * (i - near) + c];
        const float after = row[3 * (i + near) + c];
        const float middle = row[3 * i + c];
        across = std::max(across, std::fabs(after - before));
        texture = std::max({texture, std::fabs(before - row[3 * (i - far) + c]), std::fabs(after - row[3 * (i + far) + c])});
        // A thin line: the middle beyond both sides, on the same side of them.
        const float up = std::min(middle - before, middle - after);
        const float down = std::min(before - middle, after - middle);
        lineHigh = std::max(lineHigh, up);
        lineLow = std::min(lineLow, -down);
      }
      const float limit = 2 * texture + 6;
      const bool line = lineHigh > limit || -lineLow > limit;
      out[i] = static_cast<std::uint8_t>((across > limit || line ? 1 : 0) | (line ? 2 : 0));
    }
  }

  // Every line: a crossing of the middle and a turn; its samples are the rows' samples
  // at the crossing moved by the turn.
  const double middleRow = axes.along / (2 * step) - 0.5;
  const double minPart = search.minPart * k;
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
  const int positions = highColumn - lowColumn + 1;
  std::vector<double> bestScore(static_cast<std::size_t>(positions), 0);
  std::vector<double> bestTurn(static_cast<std::size_t>(positions), 0);
  std::vector<double> bestLine(static_cast<std::size_t>(positions), 0);
  std::vector<int> lines(static_cast<std::size_t>(positions));
  std::vector<int> hits(static_cast<std::size_t>(positions)), counted(static_cast<std::size_t>(positions));
  const int turns = static_cast<int>(std::lround(search.maxTurn / search.turnStep));
  for (int n = -turns; n <= turns; ++n) {
    const double turn = n * search.turnStep;
    const double slope = axes.sign * std::tan(turn * kDegree);
    std::fill(hits.begin(), hits.end(), 0);
    std::fill(lines.begin(), lines.end(), 0);
    std::fill(counted.begin(), counted.end(), 0);
    for (int j = 0; j < usedRows; ++j) {
      const int shift = static_cast<int>(std::lround((j + firstRow - middleRow) * slope));
      const std::uint8_t* row = steps.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(columns);
      // Positions whose sample in this row lies within the evidence's columns.
      const int from = std::max(0, far - shift - lowColumn);
      const int to = std::min(positions - 1, columns - far - 1 - shift - lowColumn);
      for (int p = from; p <= to; ++p) {
        const std::uint8_t evidence = row[p + lowColumn + shift];
        hits[static_cast<std::size_t>(p)] += evidence & 1;
        lines[static_cast<std::size_t>(p)] += evidence >> 1;
        ++counted[static_cast<std::size_t>(p)];
      }
    }
    for (int p = 0; p < positions; ++p) {
      const int c = counted[static_cast<std::size_t>(p)];
      // A line that lies mostly off the resampled rectangle says nothing.
      if (c < usedRows / 2)
        continue;
      const double score = static_cast<double>(hits[static_cast<std::size_t>(p)]) / usedRows;
      // Of equal scores the least turned wins: turns run from one end, so compare the turn.
      if (score > bestScore[static_cast<std::size_t>(p)] ||
          (score == bestScore[static_cast<std::size_t>(p)] && std::fabs(turn) < std::fabs(bestTurn[static_cast<std::size_t>(p)]))) {
        bestScore[static_cast<std::size_t>(p)] = score;
        bestTurn[static_cast<std::size_t>(p)] = turn;
        bestLine[static_cast<std::size_t>(p)] = static_cast<double>(lines[static_cast<std::size_t>(p)]) / usedRows;
      }
    }
  }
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
