// Checking every snapped split against what lies under it, once per scan.
//
// Snapping fixes where a split's sides are, not whether the split is right at all: the
// cluster fallback proposes rectangles of empty bed, two prints lying close together can
// come out as one split, and a split can reach out over bed beside its print. This step
// looks at the scan in small cells, tells content from bed, and drops, cuts or shrinks
// such splits. A split it has nothing to say about leaves it exactly as it came.
#pragma once

#include "detection/BedMap.h"
#include "detection/EdgeSnap.h"
#include "detection/RefineTrace.h"
#include "imaging/Cancellation.h"
#include "imaging/Raster.h"

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

namespace fq {

// A split after snapping: its rectangle (pixel-centre coordinates, not expanded), which
// sides the last snap found along enough of their length, whether a white border was
// found on at least three sides, and the index of the fitted split it came from.
// The source of a split that no fitted split led to (see VerifySplits).
inline constexpr std::size_t kNoSource = static_cast<std::size_t>(-1);

struct TSnappedSplit {
  TEdgeRect rect;
  std::array<bool, 4> good{};
  bool whiteBorder = false;
  std::size_t source = 0;
  // The rectangle is the fitted split's own, kept as it was (auto expand already applied).
  bool asFitted = false;

  // Good sides, a white border found on three sides counting as three.
  [[nodiscard]] int GoodSides() const;
};

// Snaps a rectangle the way refinement snaps a fitted split (source is left as 0).
using TSnapRectangle = std::function<TSnappedSplit(const TEdgeRect&)>;
// The same snap with a bed map that doubts the plain parts of these rectangles (content
// no split covered: a print's dark sky that a map made round the splits only takes for
// bed), given the bed's typical colour.
using TSnapAround = std::function<TSnapRectangle(const std::vector<TEdgeRect>&, const TColour&)>;

// Every pixel figure below is for a 300-dpi scan and multiplied by k.
//
// Content: cells is the scan summed in cells of 8 px. A bed map of 16 px cells (2 x 2 of
// those; bed cells as for refinement, outside every split grown by 0.15 inch plus one
// cell; the others filled from the nearest known cell in each axis direction, weighted by
// 1 / distance squared) and the typical bed colour (the per-channel median of the known
// cells). A cell is
// bed-like when its largest channel deviation is <= 6 and its mean lies within 14 levels
// in every channel of the map at its centre or of the typical colour; every other cell is
// content. A split's cells are those whose centre lies inside it shrunk by 15 px.
//
// For each split, in order:
// - empty: dropped when fewer than 1 % of its cells are content and fewer than 2 sides
//   are good (a blank print has straight edges, a photo of sky has content somewhere);
// - merged: the content is projected across trial lines turned -6 .. +6 degrees in
//   0.5-degree steps, along its width and its height, into 8 px bins (a bin with at most
//   max(2, 4 % of its cells) content is empty). The widest run of empty bins at least
//   16 px wide that touches neither end and has at least 0.25 x 225 x 225 px of content
//   on each side is a cut; each side's content gets the smallest-area rectangle over
//   angles within 6 degrees of the split's, grown by half a cell, and is snapped. The cut
//   stands when each part has at least 3 good sides and 225 px both ways, the parts
//   overlap by at most 2 % and they are not one print crossed by a band of bed colour
//   (angles within 0.3 degrees and both sides across the cut on common lines within
//   3 px); where it does not stand, the split is tried at a seam as below. Each part is
//   then tried again, two levels deep at most;
// - touching: with no gap of bed to cut along and the scan's pixels at hand (raster), the
//   best straight seam across the split (see FindSeams; within 2 degrees of its sides,
//   540 px from them) with at least 60 % of its samples stepping cuts it, samples with
//   plain bed of the typical colour on both sides left out of the share (up to half of
//   them: a seam between two prints runs on over bed beyond them), unless it stays
//   quiet along 90 % of some 240 px of its length (it runs through a picture there: see
//   TSeam::quietest). Each part is
//   snapped on its own; its side on the seam moves to the best seam within 12 px at the
//   part's own angle, other sides no walk found to the best seam within 90 px with 60 %
//   stepping (where such a seam has a wedge of bed along its inside, it is the
//   neighbour's edge, and the part's own edge further in is taken: see OwnEdge in the
//   body). With one side walked to, the part first turns onto that side's own edge
//   (within 4 degrees: it still has the merged split's angle); with none, its angle
//   comes from its seams. A side with bed all along its inside is dropped and
//   the part comes in over bed as below, before it is judged. The cut stands when each
//   part has at least 3 good sides and 486 px both ways, unless no thin line shows along the seam and the
//   parts are one print's halves (as for a band of bed colour above; a part that a gap
//   of bed cuts into prints apart is no half of one print). Parts are tried
//   again, three levels deep at most (a row of four prints);
// - over bed: with no cut, when a side that is not good lies at least 75 px beyond the
//   content, every side that is not good and lies outside the content moves to half a
//   cell beyond it; the snapped result, its unmoved sides keeping what showed them, is
//   kept with at least 3 good sides and 225 px both ways.
// A side no snap found that lies within 0.3 inch of the scan's edge, where the content
// comes within 30 px of the edge along half the side, counts as good: it moves onto a
// paper edge 10 px or more inside the scan's edge when one shows (a seam with 60 %
// stepping), else onto the scan's edge.
// With the raster at hand, after all splits: content that no split covers (see
// UncoveredPieces in the body) is offered as prints, judged on a content grid whose bed
// map is made round those pieces too (a print none of the splits covers may have a plain
// part, which a map made round the splits only takes for bed), where a plain shade of the
// typical colour still counts as bed (the lid's shadow along the scan's edge); splits that
// are halves of one print are joined (see JoinHalves); sides where a picture fades into
// the lid move out to the straight paper edge beyond them (see ExtendFadedSides). These
// three steps snap with snapAround's snap, when it is given, round the pieces. A split that no fitted split
// led to has the source kNoSource.
// The result keeps the order of the input, splits offered from uncovered content last;
// the parts of a cut split take its place, each with its source. The work is shared out among at most `threads` threads of the work
// pool (snap must allow being called from several at once); the result does not depend
// on their number. A raised cancel flag stops the work between splits with ECancelled;
// an exception of snap or of any split's work (std::bad_alloc included) is thrown here.
[[nodiscard]] std::vector<TSnappedSplit> VerifySplits(const TCellStats& cells, const std::vector<TSnappedSplit>& splits,
                                                      double k, const TSnapRectangle& snap, int threads = 1,
                                                      const TCancelFlag* cancel = nullptr,
                                                      const TRaster* raster = nullptr, TRefineTrace* trace = nullptr,
                                                      const TSnapAround& snapAround = nullptr);

} // namespace fq
