#include "detection/refine/SplitConfidence.h"

#include "detection/refine/Limits.h"
#include "detection/refine/Rectangle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>

namespace fq {

namespace {

// The logistic model: confidence = 1 / (1 + exp(-(bias + sum of weight x cue))).
// Fitted by logistic regression (Newton's method, L2 penalty 1 on the weights) on the
// 1,681 splits of 329 generated scans (the shared sets and seven layouts: prints apart,
// edge to edge, in pairs, on album pages, small prints at 300 and 600 dpi, tight grids),
// a split counting as exact at rotated-rectangle IoU 0.95 or more with the print the
// scorer matches it to. Cues the fit weighed in a split's favour (a side on the scan's
// edge, several sides with content beyond) stood in for others and were left out.
constexpr double kConfidenceBias = 4.059;
constexpr std::array<double, kDoubtCues> kConfidenceWeights{
    -1.471, // cueSidesNotFound
    -0.873, // cueAsFitted
    -0.949, // cueAdded
    -0.366, // cueOnSeam
    -1.414, // cueCutFromLarger
    -1.570, // cueJoined
    -1.936, // cueFadedSide
    -0.158, // cueShrunkOffBed
    -2.412, // cueContentOutside
    -3.824, // cueUnusualSize
    -1.053, // cueOverlap
    -0.289, // cueUncoveredBeside
    -2.157, // cueBedInside
    -1.328, // cueSeamInside
};

// A cue is given as a reason when it takes at least this much off the model's sum.
constexpr double kReasonWeight = 0.5;

// Common print sizes, long side by short side, inches: the lab sizes, squares, instant
// prints, wallet, photo-booth and passport photos.
constexpr std::array<std::array<double, 2>, 19> kPrintSizes{{{6, 4},     {7, 5},   {5, 3.5},    {3.5, 3.5}, {4.5, 3},
                                                              {5, 5},     {6, 4.5}, {4, 3},      {3.5, 2.5}, {3, 2},
                                                              {2.5, 2.5}, {8, 6},   {10, 8},     {6, 6},     {4, 4},
                                                              {4.2, 3.5}, {3.4, 2.1}, {2, 1.5}, {1.77, 1.38}}};
constexpr double kMostUnusual = 0.5;

// A seam counts as inside a split when its middle keeps this far from every side and it
// runs over this share of the split.
constexpr TLength kSeamInside = Inches(0.5);
constexpr double kSeamAcross = 0.6;

// A seam cut along lies on a side when its middle is within this of the side's line.
constexpr TLength kOnSeam = Inches(0.12);
// Content no split covers is beside a split when it lies within this of it.
constexpr TLength kBeside = Inches(0.25);

bool SameRect(const TEdgeRect& a, const TEdgeRect& b) {
  return std::fabs(a.cx - b.cx) < 0.5 && std::fabs(a.cy - b.cy) < 0.5 && std::fabs(a.width - b.width) < 0.5 &&
         std::fabs(a.height - b.height) < 0.5 && std::fabs(a.angle - b.angle) < 0.01;
}

// The rules that made the split what it is: the events back from its rectangle, each
// one's before taken as the rectangle the event ahead of it made.
std::vector<std::string_view> RulesOf(const TEdgeRect& rect, const TRefineTrace& trace) {
  std::vector<std::string_view> rules;
  TEdgeRect at = rect;
  std::size_t end = trace.events.size();
  while (end > 0) {
    std::size_t found = end;
    for (std::size_t i = end; i-- > 0;)
      if (trace.events[i].after && SameRect(*trace.events[i].after, at)) {
        found = i;
        break;
      }
    if (found == end)
      break;
    rules.push_back(trace.events[found].rule);
    if (!trace.events[found].before)
      break;
    at = *trace.events[found].before;
    end = found;
  }
  return rules;
}

// The best score of a seam looked at that was not cut along and runs across the split
// well inside it: the edge where two prints it holds touch.
double SeamInside(const TEdgeRect& rect, const TRefineTrace& trace, double k) {
  const TAxes axes = AxesOf(rect.angle);
  const double margin = kSeamInside.Px(k);
  double best = 0;
  for (const TSeamTrace& seam : trace.seams) {
    if (seam.cut)
      continue;
    const double mx = (seam.x0 + seam.x1) / 2 - rect.cx, my = (seam.y0 + seam.y1) / 2 - rect.cy;
    const double u = mx * axes.ux + my * axes.uy, v = mx * axes.vx + my * axes.vy;
    if (std::fabs(u) > rect.width / 2 - margin || std::fabs(v) > rect.height / 2 - margin)
      continue;
    // Across the split: along one of its axes, over most of its extent that way.
    const double dx = seam.x1 - seam.x0, dy = seam.y1 - seam.y0;
    const double alongWidth = std::fabs(dx * axes.ux + dy * axes.uy);
    const double alongHeight = std::fabs(dx * axes.vx + dy * axes.vy);
    const bool across = alongWidth > alongHeight ? alongWidth >= kSeamAcross * rect.width
                                                 : alongHeight >= kSeamAcross * rect.height;
    if (across)
      best = std::max(best, seam.score);
  }
  return best;
}

double UnusualSize(const TEdgeRect& rect, double pxPerInch) {
  const double longSide = std::max(rect.width, rect.height) / pxPerInch;
  const double shortSide = std::min(rect.width, rect.height) / pxPerInch;
  if (!(shortSide > 0))
    return kMostUnusual;
  double best = kMostUnusual;
  for (const auto& [l, s] : kPrintSizes)
    best = std::min(best, std::max(std::fabs(std::log(longSide / l)), std::fabs(std::log(shortSide / s))));
  return best;
}

TEdgeRect Grown(TEdgeRect rect, double by) {
  rect.width += 2 * by;
  rect.height += 2 * by;
  return rect;
}

// The split's own evidence, or none when refinement returned no split there.
const TSplitEvidence* OutcomeOf(const TEdgeRect& rect, const TRefineTrace& trace) {
  const TSplitEvidence* best = nullptr;
  double nearest = std::numeric_limits<double>::infinity();
  for (const TSplitEvidence& evidence : trace.outcome) {
    const double d = std::hypot(evidence.rect.cx - rect.cx, evidence.rect.cy - rect.cy);
    if (d < nearest) {
      nearest = d;
      best = &evidence;
    }
  }
  return nearest < 1 ? best : nullptr;
}

TDoubtEvidence EvidenceOf(const TSplitList& splits, std::size_t index, const TRefineTrace& trace, double k) {
  TDoubtEvidence cues{};
  const TFrame& split = splits[index];
  const TSplitEvidence* seen = OutcomeOf(EdgeRectOf(split), trace);
  const TEdgeRect rect = seen != nullptr ? seen->rect : EdgeRectOf(split);
  if (seen != nullptr) {
    cues[cueSidesNotFound] = static_cast<double>(std::count(seen->found.begin(), seen->found.end(), false));
    cues[cueAsFitted] = seen->asFitted ? 1 : 0;
    cues[cueAdded] = seen->added ? 1 : 0;
    cues[cueContentOutside] = *std::max_element(seen->contentOutside.begin(), seen->contentOutside.end());
    // A white border is bed-like inside every side of a print found whole.
    if (!seen->whiteBorder)
      cues[cueBedInside] = 1 - *std::min_element(seen->contentInside.begin(), seen->contentInside.end());
  }
  cues[cueSeamInside] = SeamInside(rect, trace, k);
  if (split.method == kMethodClusterColor || split.method == kMethodClusterBrightness)
    cues[cueAdded] = 1;
  for (const std::string_view rule : RulesOf(rect, trace)) {
    if (rule == "cut at seam")
      cues[cueOnSeam] = 1;
    else if (rule == "cut at gap")
      cues[cueCutFromLarger] = 1;
    else if (rule == "halves joined")
      cues[cueJoined] = 1;
    else if (rule == "faded side" || rule == "gave way to a faded side")
      cues[cueFadedSide] = 1;
    else if (rule == "over bed")
      cues[cueShrunkOffBed] = 1;
    else if (rule == "uncovered print")
      cues[cueAdded] = 1;
  }
  // A side moved onto a seam by a part's own check leaves the seam marked as cut along.
  for (const TSeamTrace& seam : trace.seams)
    if (seam.cut)
      for (int side = 0; side < 4 && cues[cueOnSeam] == 0; ++side) {
        const TSideFrame f = SideOf(rect, side);
        const double mx = (seam.x0 + seam.x1) / 2, my = (seam.y0 + seam.y1) / 2;
        if (std::fabs((mx - f.ox) * f.nx + (my - f.oy) * f.ny) < kOnSeam.Px(k) &&
            std::fabs((mx - f.ox) * f.ax + (my - f.oy) * f.ay) < f.half)
          cues[cueOnSeam] = 1;
      }
  cues[cueUnusualSize] = UnusualSize(rect, 300 * k);
  const double area = rect.width * rect.height;
  for (std::size_t other = 0; other < splits.size() && area > 0; ++other)
    if (other != index) {
      const TEdgeRect them = EdgeRectOf(splits[other]);
      const double common = OverlapShare(rect, them) * std::min(area, them.width * them.height);
      cues[cueOverlap] = std::max(cues[cueOverlap], common / area);
    }
  for (const TEdgeRect& piece : trace.uncovered)
    if (OverlapShare(Grown(rect, kBeside.Px(k)), piece) > 0)
      cues[cueUncoveredBeside] = 1;
  return cues;
}

} // namespace

const char* DoubtText(TDoubtCue cue) {
  switch (cue) {
  case cueSidesNotFound: return "side not found";
  case cueAsFitted: return "edges not followed";
  case cueAdded: return "found in leftover content";
  case cueOnSeam: return "side on a seam";
  case cueCutFromLarger: return "cut from a larger split";
  case cueJoined: return "joined from two halves";
  case cueFadedSide: return "faded side";
  case cueShrunkOffBed: return "side moved in over bed";
  case cueContentOutside: return "content beside it not covered";
  case cueUnusualSize: return "unusual size";
  case cueOverlap: return "overlaps another split";
  case cueUncoveredBeside: return "content beside it not covered";
  case cueBedInside: return "bed inside its edge";
  case cueSeamInside: return "a straight edge across it";
  case kDoubtCues: break;
  }
  return "";
}

bool TScanDoubt::Doubtful() const { return !unexplained.empty() || DoubtfulSplits() > 0; }

std::size_t TScanDoubt::DoubtfulSplits() const {
  return static_cast<std::size_t>(
      std::count_if(splits.begin(), splits.end(), [](const TSplitDoubt& split) { return split.doubtful; }));
}

double Confidence(const TDoubtEvidence& evidence) {
  double sum = kConfidenceBias;
  for (std::size_t i = 0; i < evidence.size(); ++i)
    sum += kConfidenceWeights[i] * evidence[i];
  return 1 / (1 + std::exp(-sum));
}

TScanDoubt AssessSplits(const TSplitList& splits, const TRefineTrace& trace, int width, int imageDPI) {
  TScanDoubt scan;
  scan.splits.resize(splits.size());
  if (trace.outcome.empty())
    return scan;
  scan.judged = true;
  const double k = RefineScale(imageDPI, width);
  bool overlapping = false;
  bool oversized = false;
  for (std::size_t i = 0; i < splits.size(); ++i) {
    TSplitDoubt& doubt = scan.splits[i];
    doubt.evidence = EvidenceOf(splits, i, trace, k);
    doubt.confidence = Confidence(doubt.evidence);
    const long double longSide = std::max(splits[i].width, splits[i].height) / (300 * k);
    const long double shortSide = std::min(splits[i].width, splits[i].height) / (300 * k);
    const bool tooLarge = longSide > kLargestPrintLong || shortSide > kLargestPrintShort;
    const bool overlaps = doubt.evidence[cueOverlap] > kOverlapping;
    overlapping = overlapping || overlaps;
    oversized = oversized || tooLarge;
    doubt.doubtful = doubt.confidence < kDoubtfulBelow || tooLarge || overlaps;
    if (!doubt.doubtful)
      continue;
    if (tooLarge)
      doubt.reasons.emplace_back("larger than any print");
    std::array<int, kDoubtCues> order{};
    std::iota(order.begin(), order.end(), 0);
    const auto weight = [&](int cue) {
      const auto at = static_cast<std::size_t>(cue);
      return kConfidenceWeights[at] * doubt.evidence[at];
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return weight(a) < weight(b); });
    for (const int cue : order) {
      const std::string text = DoubtText(static_cast<TDoubtCue>(cue));
      const bool strongest = doubt.reasons.empty();
      if ((weight(cue) <= -kReasonWeight || (strongest && weight(cue) < 0)) &&
          std::find(doubt.reasons.begin(), doubt.reasons.end(), text) == doubt.reasons.end())
        doubt.reasons.push_back(text);
    }
    if (doubt.reasons.empty())
      doubt.reasons.emplace_back("little evidence");
  }
  if (!trace.uncovered.empty())
    scan.unexplained.emplace_back("content no split covers");
  if (overlapping)
    scan.unexplained.emplace_back("splits overlap");
  if (oversized)
    scan.unexplained.emplace_back("a split larger than any print");
  return scan;
}

} // namespace fq
