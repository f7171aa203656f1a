// The walk from the bed inward to the first paper edge on one profile.
#pragma once

#include "detection/refine/BedMap.h"
#include "detection/refine/EdgeProfile.h"

#include <optional>

namespace fq {

// The walk from the bed inward to the first paper edge, on a profile of one step per
// depth (every figure of the walk is in steps). bed (optional) gives the bed's colour at depth s; when given, a reference
// stretch that is noisy or not of the bed's colour is taken as lying inside something
// and the walk starts further out; when the first stretch lies inside something or
// reaches off the scan, windows nearer in are tried too, and the one whose colour is
// clearly the closer to the bed's wins (a print lying close beside another, or close to
// the scan's edge). Returns the depth of the edge (sub-pixel) or nothing.
struct TWalkParams {
  int start = 36;       // where the window first ends
  int stepOut = 30;     // how far it moves out when it ends inside something
  int nearerWindows = 3; // windows ending one, two and three references nearer in, tried when the first ends inside something
  double nearerMargin = 4; // a nearer window's edge is taken when its colour is this much closer to the bed's
  int reference = 8;    // samples of the reference
  int fitFrom = 2;      // the line through p[j+fitFrom .. j+fitTo] predicts p[j]
  int fitTo = 9;
  int firstBack = 10;   // the first j is the window's end less this
  int edgeBefore = 3;   // the edge is looked for in [j - edgeBefore, j + edgeAfter]
  int edgeAfter = 1;
  double minThreshold = 4;
  double maxSigma = 3;
  double bedTolerance = 20;
};
[[nodiscard]] std::optional<double> WalkToEdge(const TProfile& profile, const TWalkParams& params,
                                               const TBedMap* bed);

} // namespace fq
