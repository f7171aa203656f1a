// Seams: where two prints lie edge to edge there is no bed between them to cut along, but
// there is a straight line across the merged region: the two pictures change abruptly
// along it, and the paper edges leave a thin shadow or a light line of paper. An edge
// inside one picture (a horizon, a door frame) is also straight, but its picture goes on
// with the same texture on both sides; a seam is scored against that texture.
#pragma once

#include "detection/refine/BedColour.h"
#include "detection/refine/Limits.h"
#include "detection/refine/Rectangle.h"
#include "imaging/Raster.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace fq {

// A seam is scored on at least kLeastSeamSamples samples along it, 2 k px apart: a
// rectangle shorter than kShortestSeam along a seam has none.
inline constexpr int kLeastSeamSamples = 8;
inline constexpr TLength kShortestSeam = Inches(2.0 * kLeastSeamSamples / 300);

// A straight line across a rectangle, nearly parallel to one of its axes.
struct TSeam {
  // The line runs along the rectangle's height and parts its left from its right (else it
  // runs along the width and parts top from bottom).
  bool partsWidth = true;
  // Where the line crosses the rectangle's middle line, in raster pixels from the centre
  // along the axis it parts (the width axis when partsWidth).
  double offset = 0;
  // Its turn from the rectangle's axis in degrees, clockwise on screen.
  double turn = 0;
  // The share of its samples that step across it, 0 .. 1.
  double score = 0;
  // The share that are a thin line darker or lighter than both sides (a paper edge's
  // shadow, a sliver of bed between two prints), 0 .. score.
  double lineScore = 0;
  // Over the stretch of 240 k px along it where the most do, the share of its samples that
  // neither step nor have plain bed on both sides: a line that runs across one picture
  // stays quiet there, however well it steps elsewhere.
  double quietest = 0;
};

// How a seam is looked for.
struct TSeamSearch {
  double maxTurn = 2;     // degrees either way from the rectangle's axis
  double turnStep = 0.25; // degrees
  // The line keeps at least this far from the two sides it runs between.
  TLength minPart = Inches(1.8);
  // Only lines that cross the middle within reach (raster pixels) of nearOffset (unless
  // reach is negative).
  double nearOffset = 0;
  double reach = -1;
  // The bed's colour, when known. A line cutting a merged split apart may run on over
  // bed where it has passed its prints: samples with plain bed on both sides (every
  // channel of the five samples across within kBedLevels of this colour) neither step
  // nor count against the line, up to half of its samples.
  std::optional<TColour> bed;
};

// The best seam in each position across the rectangle (sampled every 2 k px across and
// along, pixel-centre coordinates), as local maxima of the score over position, at most
// `most` of them, best first by score plus thin-line score. The score is the share of
// the line's samples that step, of those that are not plain bed (see TSeamSearch::bed). A sample steps when the colour 4 k px to one side differs
// from the colour 4 k px to the other (largest channel) by more than twice the texture
// beside it (the change over the next 6 k px outward on either side, the larger) plus 6
// levels, or when the line itself is a thin line darker or lighter than both sides by as
// much. Rows within 8 % of the line's ends are left out: a rectangle's corner may lie
// over bed.
[[nodiscard]] std::vector<TSeam> FindSeams(const TRaster& raster, const TEdgeRect& rect, double k, bool partsWidth,
                                           const TSeamSearch& search, int most = 4);

// Which way the seams looked for on a grid run.
enum class TSeamWays { Both, PartingWidth, PartingHeight };

// The rectangle resampled on its own axes, rows along its height and columns along its
// width, every 2 k px (pixel-centre coordinates, bilinear; samples off the scan count as
// missing), so that seams either way are looked for on one sampling.
class TSeamGrid {
public:
  // keepClear: only seams that keep this far from the sides
  // will be looked for, and samples no such seam reaches are left out. With a stride
  // above 1, a seam is scored on every stride-th sample along it only (across it the
  // samples stay 2 k px apart, as the steps need them): a quick first look, a share of
  // steps near what every sample gives, at about 1 / stride of the sampling. ways: the
  // seams that will be looked for; samples only the other way needs are left out.
  TSeamGrid(const TRaster& raster, const TEdgeRect& rect, double k, TLength keepClear = {}, int stride = 1,
            TSeamWays ways = TSeamWays::Both);
  // See FindSeams; partsWidth must be among the grid's ways.
  [[nodiscard]] std::vector<TSeam> Find(bool partsWidth, const TSeamSearch& search, int most = 4) const;

private:
  TEdgeRect FRect;
  double FK;
  double FStep;
  int FStride;
  int FColumns;
  int FRows;
  std::unique_ptr<std::uint8_t[]> FColours; // blue, green, red of each sample

  std::vector<std::uint8_t> FInside;
};

// The seam's two ends on the rectangle's sides, in pixel-centre coordinates.
void SeamEnds(const TEdgeRect& rect, const TSeam& seam, double& x0, double& y0, double& x1, double& y1);

// The two rectangles either side of the seam, at the rectangle's angle: the seam's
// crossing of the middle becomes their common side.
void PartsOf(const TEdgeRect& rect, const TSeam& seam, TEdgeRect& first, TEdgeRect& second);

} // namespace fq
