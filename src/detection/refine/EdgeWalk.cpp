#include "detection/refine/EdgeWalk.h"

#include "detection/refine/Limits.h"

#include <algorithm>
#include <cmath>

namespace fq {

std::optional<double> WalkToEdge(const TProfile& p, const TWalkParams& params, const TBedMap* bed) {
  const auto has = [&](int s) { return s >= p.Min() && s <= p.Max() && p.At(s).has_value(); };
  const auto val = [&](int s, int c) { return static_cast<double>((*p.At(s))[static_cast<std::size_t>(c)]); };
  const auto gradient = [&](int i) {
    if (!has(i - 1) || !has(i + 1))
      return 0.0;
    double g = 0;
    for (int c = 0; c < 3; ++c)
      g = std::max(g, std::fabs(val(i + 1, c) - val(i - 1, c)) / 2);
    return g;
  };
  // Walks inward from a window ending at `end`: Edge with the edge and how far the
  // window's colour lies from the bed map's (its largest channel difference), Inside when
  // the window ends inside something, OffScan when it reaches off the scan, Stop when no
  // edge can be found from here.
  const auto onTypicalBed = [&](const TColour& colour) {
    return bed != nullptr && WithinLevels(colour, bed->Typical(), kBedLevels);
  };
  enum class TOutcome { Edge, Inside, OffScan, Stop };
  struct TFound {
    double edge = 0;
    double offBed = 0;
    TColour colour{}; // of the window's end
  };
  const auto walkFrom = [&](int end, TFound& found) {
    // The reference: the window's last samples, which should be plain bed.
    bool complete = true;
    for (int s = end - params.reference + 1; s <= end; ++s)
      complete = complete && has(s);
    if (!complete)
      return TOutcome::OffScan; // no bed to start from
    const double sigma = NoiseLevel(val, end - params.reference + 1, end);
    TColour mean{0, 0, 0};
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int s = end - params.reference + 1; s <= end; ++s)
        sum += val(s, c);
      mean[static_cast<std::size_t>(c)] = static_cast<float>(sum / params.reference);
    }
    double offBed = 0;
    if (bed != nullptr) {
      const double mid = end - params.reference / 2.0;
      const TColour b = bed->At(p.X(mid) + 0.5, p.Y(mid) + 0.5);
      for (std::size_t c = 0; c < 3; ++c)
        offBed = std::max(offBed, static_cast<double>(std::fabs(mean[c] - b[c])));
    }
    // The bed map beside a split is filled in from the plain cells round it, a printed band
    // along an album page among them; a window on the bed's typical colour is on bed
    // whatever the map says there.
    if (sigma > params.maxSigma || (offBed > params.bedTolerance && !onTypicalBed(mean)))
      return TOutcome::Inside;
    const double threshold = std::max(params.minThreshold, 6 * sigma);
    const int firstJ = end - params.firstBack;
    std::optional<int> hit;
    for (int j = firstJ; j - params.edgeBefore - 1 >= p.Min() && !hit; --j) {
      bool ok = has(j);
      for (int s = j + params.fitFrom; s <= j + params.fitTo; ++s)
        ok = ok && has(s);
      if (!ok)
        break;
      for (int c = 0; c < 3 && !hit; ++c) {
        const double predicted = LineThrough([&](int at) { return val(at, c); }, j + params.fitFrom, j + params.fitTo, j);
        if (std::fabs(val(j, c) - predicted) > threshold)
          hit = j;
      }
    }
    if (!hit)
      return TOutcome::Stop;
    if (*hit == firstJ)
      return TOutcome::Inside; // the departure is at the window's start: the window ends inside something
    // The paper's edge is the steepest change just inside the first departure.
    found = {SteepestChange(gradient, *hit - params.edgeBefore, *hit + params.edgeAfter), offBed, mean};
    return TOutcome::Edge;
  };
  // When the first window ends inside something, that may be this print's own edge (the
  // side lies inside the print) or a neighbouring print close beside it (the side lies on
  // the bed between them). Windows nearer in tell the second case: there they find plain
  // bed, where further out the walk may take the neighbour's white border for bed. The
  // same holds when the first window finds an edge: it may have started on a neighbour's
  // light border and found the neighbour's edge, with the strip of bed between the two
  // prints nearer in. A print close to the scan's edge leaves a strip of bed narrower than
  // the first window's reach: nearer windows find it as they find a strip between two
  // prints. The walk out is kept unless the nearer window is clearly closer to the bed's
  // colour, or ends on the bed's typical colour where the walk out ended on a colour of
  // another hue (a printed band along an album page, a neighbour's tinted border): the
  // bed map beside a split is filled in from plain cells round it, and takes such a band
  // for bed.
  const auto onTypicalBedOnly = [&](const TFound& near, const TFound& far) {
    return onTypicalBed(near.colour) && !onTypicalBed(far.colour) && !IsShadeOf(far.colour, bed->Typical());
  };
  std::optional<TFound> nearer;
  for (int end = params.start; end <= p.Max(); end += params.stepOut) {
    TFound found;
    const TOutcome outcome = walkFrom(end, found);
    if (end == params.start && outcome != TOutcome::Stop)
      for (int n = 1; n <= params.nearerWindows && !nearer; ++n)
        if (TFound candidate; walkFrom(end - n * params.reference, candidate) == TOutcome::Edge)
          nearer = candidate;
    if (outcome == TOutcome::Edge) {
      if (nearer && (nearer->offBed + params.nearerMargin < found.offBed || onTypicalBedOnly(*nearer, found)))
        return nearer->edge;
      return found.edge;
    }
    if (outcome != TOutcome::Inside)
      break;
  }
  if (nearer)
    return nearer->edge;
  return std::nullopt;
}

} // namespace fq
