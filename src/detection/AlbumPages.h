// Album pages: prints mounted on a page of an album, the page scanned on the lid. The page
// stands out from the lid like one large print, and detection takes it for one; the prints
// on it stand out from the page only. So a split that is a page is looked at again as a
// scan of its own, the page's colour, dots, grain and glare its bed, and the prints found
// there take its place.
//
// Evidence: a margin of one colour (the page's) inside at least three sides of a split at
// least a page's size; on the page alone, detection finds at least two prints, each well
// inside it, one of them with all four paper edges found.
// Changes: replaces the page by the prints on it ("prints on a page" in the trace, with
// what refinement saw of each of them).
// Pinned by: AlbumPages.*.
#pragma once

#include "detection/CalibrationParams.h"
#include "detection/Frame.h"
#include "detection/refine/BedColour.h"
#include "detection/refine/RefineTrace.h"
#include "imaging/Cancellation.h"
#include "imaging/Raster.h"

#include <optional>

namespace fq {

struct TRefineOptions;

struct TPageParams {
  // A page is at least this big (inches), each way: the smallest album pages hold two
  // prints of 3.5 x 2.5 inch.
  double shortest = 4.5;
  double longest = 6.0;
  // Its margin is read in blocks of this side (inches, averaging out dots and grain),
  // from marginFrom to marginTo inside each side, clear of the page's own edge.
  double block = 0.1;
  double marginFrom = 0.1;
  double marginTo = 0.3;
  // A block is the page's when every channel lies within this many levels of the
  // margin's median colour (glare and print shadows are not); a side has a margin when
  // at least marginShare of its blocks are the page's, and a page has one along at
  // least marginSides of its sides (the fourth may run along a cover band or a binding).
  float levels = 22;
  double marginShare = 0.65;
  int marginSides = 3;
  // The page is read with this much of it cut away on each side (inches), its edge and
  // shadow with it.
  double inset = 0.06;
  // A print found on the page covers at most this share of the page: more, and it is
  // the page itself, or a print with a margin of its own (a white border).
  double largestShare = 0.6;
  int fewestPrints = 2;
};

// The colour of the split's margin when it has a page's size and margin (see
// TPageParams), measured in inches of the scan's resolution; else nothing.
[[nodiscard]] std::optional<TColour> PageColour(const TRaster& raster, const TFrame& split, int imageDpi,
                                                const TPageParams& params = {});

// The splits with every page among them (PageColour) replaced by the prints detection
// finds on it alone, at the same resolution and with the same calibration and refinement.
// A page stays as it was when detection finds fewer than fewestPrints there, or a print
// covering more than largestShare of it, or no print with all four of its sides found (a
// dark picture with a plain margin holds pieces of itself, not prints). A print found
// there that a split beside the page already covers is left out. The trace gets the
// refinement's trace of each page, moved to its place on the scan, and a "prints on a
// page" event for the page and for each print.
void FindPrintsOnPages(const TRaster& raster, const TCalibrationParams& calibration, int imageDpi,
                       const TRefineOptions& refine, const TCancelFlag* cancel, TSplitList& splits,
                       TRefineTrace& trace, const TPageParams& params = {});

} // namespace fq
