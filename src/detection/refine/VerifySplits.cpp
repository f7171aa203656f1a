#include "detection/refine/VerifySplits.h"

#include "detection/refine/Limits.h"
#include "detection/refine/rules/CutMerged.h"
#include "detection/refine/rules/FadingSides.h"
#include "detection/refine/rules/JoinHalves.h"
#include "detection/refine/rules/OverBed.h"
#include "detection/refine/rules/ScanEdges.h"
#include "detection/refine/rules/TurnedPrints.h"
#include "detection/refine/rules/UncoveredPrints.h"
#include "imaging/WorkPool.h"

#include <algorithm>

namespace fq {

void CheckSplit(const TRuleContext& ctx, TSnappedSplit split, std::vector<TSnappedSplit>& out) {
  const TEdgeRect came = split.rect;
  ClipToScan(ctx, split);
  if (!split.asFitted)
    ReachScanEdges(ctx, split);
  Record(ctx, "scan edges", came, split.rect);
  const std::vector<TCell> cells = ctx.grid.CellsIn(split.rect, kCellInset.Px(ctx.k));
  if (HoldsNothing(split, cells)) {
    Record(ctx, "empty", split.rect, std::nullopt);
    return;
  }
  // Content that is a print turned far (or a few prints, one turned far, that no
  // straight gap parts) is those prints however the upright box looks: no cut, no side
  // over bed is asked of them.
  if (const std::vector<TSnappedSplit> turned = TurnedFar(ctx, split); !turned.empty()) {
    for (const TSnappedSplit& print : turned) {
      Record(ctx, "turned far", split.rect, print.rect);
      out.push_back(print);
    }
    return;
  }
  const std::size_t first = out.size();
  if (!Cut(ctx, split, cells, {}, out)) {
    const TSnappedSplit shrunk = ShrunkOffBed(ctx, split, cells);
    Record(ctx, "over bed", split.rect, shrunk.rect);
    out.push_back(shrunk);
  }
  // A part of a split over several prints may be a print turned far, boxed upright (the
  // split itself, come out as it was, was tried already).
  const auto same = [](const TEdgeRect& a, const TEdgeRect& b) {
    return a.cx == b.cx && a.cy == b.cy && a.width == b.width && a.height == b.height && a.angle == b.angle;
  };
  std::vector<TSnappedSplit> parts(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
  out.resize(first);
  for (const TSnappedSplit& part : parts) {
    const std::vector<TSnappedSplit> turned = same(part.rect, split.rect) ? std::vector<TSnappedSplit>{}
                                                                           : TurnedFar(ctx, part);
    if (turned.empty())
      out.push_back(part);
    for (const TSnappedSplit& print : turned) {
      Record(ctx, "turned far", part.rect, print.rect);
      out.push_back(print);
    }
  }
}

std::vector<TSnappedSplit> VerifySplits(const TRuleContext& ctx, const std::vector<TSnappedSplit>& splits, int threads,
                                        const TCancelFlag* cancel, TRefineTrace* trace) {
  std::vector<TSnappedSplit> verified;
  if (ctx.grid.Columns() == 0 || ctx.grid.Rows() == 0 || splits.empty())
    return verified;
  // Each split is checked on its own against the same grid and its outcome kept in its
  // own place, so the result does not depend on the threads.
  std::vector<std::vector<TSnappedSplit>> outcomes(splits.size());
  std::vector<std::vector<TSeamTrace>> seams(trace != nullptr ? splits.size() : 0);
  std::vector<std::vector<TRuleEvent>> events(trace != nullptr ? splits.size() : 0);
  // Largest first, so that no thread is left with a big split when the other is done.
  std::vector<std::size_t> order(splits.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return splits[a].rect.width * splits[a].rect.height > splits[b].rect.width * splits[b].rect.height;
  });
  TWorkPool::Shared().ForEach(order.size(), [&](std::size_t at) {
    const std::size_t i = order[at];
    TRuleContext own = ctx;
    own.seams = trace != nullptr ? &seams[i] : nullptr;
    own.events = trace != nullptr ? &events[i] : nullptr;
    CheckSplit(own, splits[i], outcomes[i]);
  }, {.maxThreads = std::max(threads, 1), .cancel = cancel});
  for (std::vector<TSnappedSplit>& outcome : outcomes)
    verified.insert(verified.end(), outcome.begin(), outcome.end());
  if (trace != nullptr)
    for (std::size_t i = 0; i < splits.size(); ++i) {
      trace->seams.insert(trace->seams.end(), seams[i].begin(), seams[i].end());
      trace->events.insert(trace->events.end(), events[i].begin(), events[i].end());
    }
  return verified;
}

void SettleList(const TRuleContext& ctx, const std::vector<TEdgeRect>& pieces, std::vector<TSnappedSplit>& splits,
                int threads, TRefineTrace* trace) {
  TRuleContext traced = ctx;
  traced.seams = trace != nullptr ? &trace->seams : nullptr;
  traced.events = trace != nullptr ? &trace->events : nullptr;
  for (const TEdgeRect& piece : pieces) {
    bool onSeams = false;
    const TSnappedSplit proposal = ProposalFor(traced, piece, onSeams);
    // What the piece turns into is only a proposal until it is added.
    std::vector<TSnappedSplit> checked;
    CheckSplit(Quiet(traced), proposal, checked);
    for (const TSnappedSplit& split : checked)
      AddUncovered(traced, split, onSeams, splits);
  }
  JoinHalves(traced, splits);
  ExtendFadedSides(traced, splits, threads);
}

} // namespace fq
