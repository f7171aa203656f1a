// Refinement of fitted splits on scenes drawn here with exactly known geometry: prints
// on white, grey and black beds, each with the thin shadow a print's edge casts.
#include "detection/DetectSplits.h"
#include "detection/refine/RefineSplits.h"
#include "detection/SplitGeometry.h"
#include "detection/refine/BedMap.h"
#include "detection/refine/ContentGrid.h"
#include "detection/refine/Limits.h"
#include "detection/refine/VerifySplits.h"
#include "support/TestFiles.h"

#include "FailingAllocations.h"
#include "PrintScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace fq {
namespace {

// A split several pixels and half a degree off snaps onto the print, on every bed.
TEST(RefineSplits, SnapsOntoThePrintOnEveryBed) {
  struct Case {
    const char* bed;
    int level;
    double angle;
    double dx, dy, dw, dh, da;
  };
  const std::vector<Case> cases{
      {"white", 236, 2.3, 4.0, -3.0, 6.0, -5.0, 0.5},
      {"grey", 128, -1.4, -5.0, 3.5, -4.0, 7.0, -0.5},
      {"black", 18, 0.7, 3.0, 5.0, 8.0, 4.0, 0.45},
  };
  for (const Case& c : cases) {
    const TPrint print{.cx = 480.3, .cy = 390.7, .width = 520, .height = 360, .angle = c.angle};
    const TRaster scan = DrawScene(1000, 800, c.level, {print});
    const TFrame fitted = SplitAt(print.cx + c.dx, print.cy + c.dy, print.width + c.dw, print.height + c.dh,
                                  print.angle + c.da);
    const TSplitList refined = RefineSplits(scan, {fitted}, 300, NoExpansion());
    ASSERT_EQ(refined.size(), 1u) << c.bed;
    ExpectNear(refined[0], SplitOf(print), 1.0, 0.05, c.bed);
    EXPECT_EQ(refined[0].method, fitted.method) << c.bed;
    // The corners follow the new geometry.
    TFrame expected = refined[0];
    UpdateSplitCorners(expected);
    EXPECT_EQ(refined[0].rotpts, expected.rotpts) << c.bed;
  }
}

// Auto expand keeps its meaning: the refined size is multiplied by 1 + e/100.
TEST(RefineSplits, AutoExpandScalesTheRefinedSize) {
  const TPrint print{.cx = 500, .cy = 400, .width = 500, .height = 400, .angle = 1.0};
  const TRaster scan = DrawScene(1000, 800, 128, {print});
  TRefineOptions options;
  options.autoExpand = 2;
  const TSplitList refined = RefineSplits(scan, {SplitAt(503, 398, 506, 395, 1.4)}, 300, options);
  ASSERT_EQ(refined.size(), 1u);
  EXPECT_NEAR(static_cast<double>(refined[0].width), 510.0, 1.0);
  EXPECT_NEAR(static_cast<double>(refined[0].height), 408.0, 1.0);
}

// The guard: a split that would have to turn by more than 3 degrees or stretch beyond
// 160 % + 100 px is kept as fitted.
TEST(RefineSplits, GuardKeepsTheFittedSplit) {
  struct Case {
    const char* what;
    TPrint print;
    TFrame fitted;
  };
  const std::vector<Case> cases{
      {"turned 4.5 degrees", {.cx = 500, .cy = 400, .width = 500, .height = 360, .angle = 4.5},
       SplitAt(500, 400, 500, 360, 0)},
      {"width 300 to 600", {.cx = 500, .cy = 400, .width = 600, .height = 400, .angle = 0},
       SplitAt(500, 400, 300, 200, 0)},
  };
  for (const Case& c : cases) {
    const TRaster scan = DrawScene(1000, 800, 128, {c.print});
    const TSplitList refined = RefineSplits(scan, {c.fitted}, 300, NoExpansion());
    ASSERT_EQ(refined.size(), 1u);
    ExpectNear(refined[0], c.fitted, 1e-9, 1e-9, c.what);
  }
  // Just inside the limits the split does move: a 2.5-degree turn is corrected.
  const TPrint turned{.cx = 500, .cy = 400, .width = 500, .height = 360, .angle = 2.5};
  const TSplitList moved =
      RefineSplits(DrawScene(1000, 800, 128, {turned}), {SplitAt(500, 400, 500, 360, 0)}, 300, NoExpansion());
  ExpectNear(moved.at(0), SplitOf(turned), 1.0, 0.05, "turned 2.5 degrees");
}

// A white border on a white bed reads as bed on the coarse grid, so the fitted split hugs
// the picture; refinement grows it to the print's outer edge. A plain print next to it
// does not grow, and without the border step the bordered one stays at its picture.
TEST(RefineSplits, WhiteBorderedPrintGrowsToItsOuterEdge) {
  const TPrint bordered{.cx = 300.4, .cy = 330.2, .width = 380, .height = 460, .angle = 1.2, .border = 50};
  const TPrint plain{.cx = 760, .cy = 400, .width = 300, .height = 400, .angle = -0.8};
  const TRaster scan = DrawScene(1000, 800, 238, {bordered, plain});
  const TFrame picture = SplitAt(bordered.cx + 2, bordered.cy - 1, bordered.width - 100, bordered.height - 100,
                                 bordered.angle + 0.2);
  const TFrame plainFitted = SplitAt(plain.cx - 2, plain.cy + 3, plain.width + 4, plain.height - 3, plain.angle);
  const TSplitList refined = RefineSplits(scan, {picture, plainFitted}, 300, NoExpansion());
  ASSERT_EQ(refined.size(), 2u);
  // The paper against its own shadow right outside makes a dip, which pulls the steepest
  // change up to half a pixel inward on each side.
  ExpectNear(refined[0], SplitOf(bordered), 1.5, 0.05, "bordered");
  ExpectNear(refined[1], SplitOf(plain), 1.0, 0.05, "plain");

  TRefineOptions withoutBorders = NoExpansion();
  withoutBorders.whiteBorders = false;
  const TSplitList snappedOnly = RefineSplits(scan, {picture, plainFitted}, 300, withoutBorders);
  ASSERT_EQ(snappedOnly.size(), 2u);
  ExpectNear(snappedOnly[0], SplitAt(bordered.cx, bordered.cy, 280, 360, bordered.angle), 1.0, 0.05, "picture only");
  ExpectNear(snappedOnly[1], refined[1], 1e-9, 1e-9, "plain, unchanged by the border step");
}

// Prints laid close together: the plain print's fitted side lies out on the bed between
// them, so the walk's first window ends on the edge of the white-bordered neighbour, whose
// border passes for bed a little further out. The side must still snap to its own
// print's edge, not move out onto the neighbour's.
TEST(RefineSplits, SideOnTheBedBesideANeighbourSnapsToItsOwnPrint) {
  const TPrint bordered{.cx = 250, .cy = 400, .width = 380, .height = 500, .angle = 0, .border = 40, .borderLevel = 228};
  const TPrint plain{.cx = 646, .cy = 400, .width = 300, .height = 400, .angle = -0.6};
  const TRaster scan = DrawScene(1000, 800, 242, {bordered, plain});
  // The left side 24 px out into the 56 px gap; the others a few pixels off.
  const TFrame plainFitted = SplitAt(plain.cx - 10, plain.cy + 2, plain.width + 28, plain.height - 4, plain.angle + 0.3);
  const TSplitList refined = RefineSplits(scan, {SplitOf(bordered), plainFitted}, 300, NoExpansion());
  ASSERT_EQ(refined.size(), 2u);
  ExpectNear(refined[1], SplitOf(plain), 1.0, 0.05, "plain print");
  // The neighbour comes out as it does with the plain print away.
  const TSplitList alone =
      RefineSplits(DrawScene(1000, 800, 242, {bordered}), {SplitOf(bordered)}, 300, NoExpansion());
  ASSERT_EQ(alone.size(), 1u);
  ExpectNear(refined[0], alone[0], 0.1, 0.01, "bordered neighbour");
}

// The other side of that rule: a white-bordered print pushed into the scan's corner, its
// fitted split hugging the picture, with the outer edge just where the first window ends.
// A window nearer in lies on the border, which passes for bed; the bed further out is
// closer to the bed's colour and wins, so the free sides reach the paper's outer edge
// (the sides against the scan's edges have no bed to snap to and cannot confirm the
// border, so nothing else would bring them out).
TEST(RefineSplits, BorderedPrintInTheCornerReachesItsOuterEdgeOnItsFreeSides) {
  const TPrint print{.cx = 200, .cy = 260, .width = 380, .height = 500, .angle = 0, .border = 30, .borderLevel = 228};
  const TRaster scan = DrawScene(1000, 800, 242, {print});
  const TFrame picture = SplitAt(print.cx, print.cy, print.width - 60, print.height - 60, 0);
  const TSplitList refined = RefineSplits(scan, {picture}, 300, NoExpansion());
  ASSERT_EQ(refined.size(), 1u);
  const TFrame& split = refined[0];
  // Within the 2 px of the edge's shadow; the picture's edge lies 30 px further in.
  EXPECT_NEAR(static_cast<double>(split.centerpt.X + split.width / 2), print.cx + print.width / 2, 2.0);
  EXPECT_NEAR(static_cast<double>(split.centerpt.Y + split.height / 2), print.cy + print.height / 2, 2.0);
}

// A proposal of empty bed (what the cluster fallback makes of a lid shadow or a stain) is
// dropped on every bed; the print beside it stays.
TEST(RefineSplits, EmptyBedProposalIsDropped) {
  struct Case {
    const char* bed;
    int level;
  };
  const std::vector<Case> cases{{"white", 236}, {"grey", 128}, {"black", 18}};
  for (const Case& c : cases) {
    const TPrint print{.cx = 640, .cy = 420, .width = 500, .height = 380, .angle = 1.1};
    const TRaster scan = DrawScene(1000, 800, c.level, {print});
    const TSplitList refined =
        RefineSplits(scan, {SplitAt(190, 300, 280, 420, 0.4), SplitOf(print)}, 300, NoExpansion());
    ASSERT_EQ(refined.size(), 1u) << c.bed;
    ExpectNear(refined[0], SplitOf(print), 1.0, 0.05, c.bed);
  }
}

// Two prints lying close side by side, proposed as one split, come out as two, each on
// its own print; the same holds for a pair one above the other.
TEST(RefineSplits, TwoPrintsInOneProposalBecomeTwo) {
  struct Case {
    const char* what;
    int bed;
    TPrint first, second;
    TFrame proposal;
  };
  const std::vector<Case> cases{
      {"side by side on grey", 128,
       {.cx = 270.4, .cy = 400.3, .width = 380, .height = 460, .angle = 1.0},
       {.cx = 725.2, .cy = 395.8, .width = 360, .height = 440, .angle = -1.5},
       SplitAt(493, 398, 850, 490, 0)},
      {"one above the other on white", 238,
       {.cx = 420.6, .cy = 270.2, .width = 560, .height = 330, .angle = -0.6, .base = {200, 90, 40}},
       {.cx = 430.1, .cy = 650.7, .width = 520, .height = 340, .angle = 0.9},
       SplitAt(425, 460, 590, 750, 0.2)},
  };
  for (const Case& c : cases) {
    const TRaster scan = DrawScene(1000, 900, c.bed, {c.first, c.second});
    const TSplitList refined = RefineSplits(scan, {c.proposal}, 300, NoExpansion());
    ASSERT_EQ(refined.size(), 2u) << c.what;
    // The parts come in the order of the cut; match them to the prints by their centres.
    const bool swapped = std::hypot(static_cast<double>(refined[0].centerpt.X) - c.first.cx,
                                    static_cast<double>(refined[0].centerpt.Y) - c.first.cy) > 100;
    ExpectNear(refined[swapped ? 1 : 0], SplitOf(c.first), 1.0, 0.05, std::string(c.what) + ", first");
    ExpectNear(refined[swapped ? 0 : 1], SplitOf(c.second), 1.0, 0.05, std::string(c.what) + ", second");
    EXPECT_EQ(refined[0].method, c.proposal.method) << c.what;
  }
}

// A blank white print on a white lid has no content to speak of, but its straight edges
// show it is a print: it is kept, on its edges.
TEST(RefineSplits, BlankWhitePrintOnWhiteLidIsKept) {
  const TPrint blank{.cx = 480.5, .cy = 400.2, .width = 420, .height = 300, .angle = 0.8, .base = {247, 247, 247},
                     .textured = false};
  const TRaster scan = DrawScene(1000, 800, 236, {blank});
  const TSplitList refined = RefineSplits(scan, {SplitAt(483, 398, 426, 296, 0.5)}, 300, NoExpansion());
  ASSERT_EQ(refined.size(), 1u);
  // White paper against its own shadow pulls the steepest change up to half a pixel in.
  ExpectNear(refined[0], SplitOf(blank), 1.5, 0.05, "blank print");
}

// A split reaching out over bed beside its print (a lid shadow or a stain the grid took
// for part of it) comes in to the print's edge; a speck of dust on that bed does not hold
// it out.
TEST(RefineSplits, SplitOverBedComesInToThePrint) {
  const TPrint print{.cx = 360.6, .cy = 400.4, .width = 440, .height = 380, .angle = 0.7};
  TRaster scan = DrawScene(1000, 800, 128, {print});
  for (int y = 380; y < 384; ++y)
    for (int x = 760; x < 764; ++x)
      std::fill_n(scan.Row(y) + x * 3, 3, std::uint8_t{20});
  const TSplitList refined = RefineSplits(scan, {SplitAt(500, 400, 720, 384, 0.7)}, 300, NoExpansion());
  ASSERT_EQ(refined.size(), 1u);
  ExpectNear(refined[0], SplitOf(print), 1.0, 0.05, "over bed");
}

// With border cutting on, a white-bordered print gives exactly its picture on every bed
// (on white the fitted split hugs the picture, elsewhere the whole print), and a plain
// print beside it comes out exactly as without cutting.
TEST(RefineSplits, TrimBordersLeavesThePicture) {
  struct Case {
    const char* bed;
    int level;
    bool fittedToPicture;
  };
  const std::vector<Case> cases{{"white", 238, true}, {"grey", 128, false}, {"black", 18, false}};
  for (const Case& c : cases) {
    const TPrint bordered{.cx = 300.4, .cy = 330.2, .width = 380, .height = 460, .angle = 1.2, .border = 40};
    const TPrint plain{.cx = 760, .cy = 400, .width = 300, .height = 400, .angle = -0.8};
    const TRaster scan = DrawScene(1000, 800, c.level, {bordered, plain});
    const double inset = c.fittedToPicture ? 2 * bordered.border : 0;
    const TSplitList fitted{SplitAt(bordered.cx + 2, bordered.cy - 1, bordered.width - inset + 3,
                                    bordered.height - inset - 2, bordered.angle + 0.2),
                            SplitAt(plain.cx - 2, plain.cy + 3, plain.width + 4, plain.height - 3, plain.angle)};
    TRefineOptions trim = NoExpansion();
    trim.trimBorders = true;
    const TSplitList trimmed = RefineSplits(scan, fitted, 300, trim);
    const TSplitList kept = RefineSplits(scan, fitted, 300, NoExpansion());
    ASSERT_EQ(trimmed.size(), 2u) << c.bed;
    ASSERT_EQ(kept.size(), 2u) << c.bed;
    const TFrame picture = SplitAt(bordered.cx, bordered.cy, bordered.width - 2 * bordered.border,
                                   bordered.height - 2 * bordered.border, bordered.angle);
    ExpectNear(trimmed[0], picture, 1.0, 0.05, std::string(c.bed) + ", bordered, cut");
    // Without cutting the same print keeps its border.
    ExpectNear(kept[0], SplitOf(bordered), 1.5, 0.05, std::string(c.bed) + ", bordered, kept");
    ExpectNear(trimmed[1], kept[1], 0, 0, std::string(c.bed) + ", plain");
  }
}

// Border cutting leaves a print as it was when its band is not a white border on three
// sides: a dark frame, a paper band on two sides only, or a band that is not flat.
TEST(RefineSplits, TrimBordersKeepsPrintsWithoutAWhiteBorder) {
  struct Case {
    const char* what;
    TPrint print;
  };
  const std::vector<Case> cases{
      {"dark frame", {.cx = 480.3, .cy = 400.6, .width = 420, .height = 480, .angle = 0.9, .border = 40,
                      .borderLevel = 30}},
      {"band on two sides", {.cx = 480.3, .cy = 400.6, .width = 420, .height = 480, .angle = 0.9, .border = 40,
                             .borderSides = 1 | 2}},
      {"band not flat", {.cx = 480.3, .cy = 400.6, .width = 420, .height = 480, .angle = 0.9, .border = 40,
                         .borderLevel = 220, .borderWave = 20}},
  };
  for (const Case& c : cases) {
    const TRaster scan = DrawScene(1000, 800, 128, {c.print});
    const TSplitList fitted{SplitAt(c.print.cx + 2, c.print.cy - 2, c.print.width - 3, c.print.height + 4,
                                    c.print.angle + 0.3)};
    TRefineOptions trim = NoExpansion();
    trim.trimBorders = true;
    const TSplitList trimmed = RefineSplits(scan, fitted, 300, trim);
    ASSERT_EQ(trimmed.size(), 1u) << c.what;
    ExpectNear(trimmed[0], SplitOf(c.print), 1.0, 0.05, c.what);
  }
}

// One or two threads give the same result, bit for bit, also when verification drops a
// proposal of empty bed.
TEST(RefineSplits, SameResultOnOneAndTwoThreads) {
  const std::vector<TPrint> prints{{.cx = 260, .cy = 300, .width = 300, .height = 420, .angle = 1.5},
                                   {.cx = 720, .cy = 320, .width = 360, .height = 300, .angle = -2.0}};
  const TRaster scan = DrawScene(1000, 800, 200, prints);
  const TSplitList fitted{SplitAt(263, 297, 305, 415, 1.0), SplitAt(716, 324, 355, 306, -2.4),
                          SplitAt(500, 690, 260, 150, 0.3)};
  TRefineOptions one = NoExpansion();
  one.threads = 1;
  TRefineOptions two = NoExpansion();
  two.threads = 2;
  const TSplitList a = RefineSplits(scan, fitted, 300, one);
  const TSplitList b = RefineSplits(scan, fitted, 300, two);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].centerpt, b[i].centerpt);
    EXPECT_EQ(a[i].width, b[i].width);
    EXPECT_EQ(a[i].height, b[i].height);
    EXPECT_EQ(a[i].rotangle, b[i].rotangle);
    ExpectNear(a[i], SplitOf(prints[i]), 1.0, 0.05, "print " + std::to_string(i));
  }
}

// The driver refines between the fallbacks and the ordering only when asked to, and says
// so at 78 percent; without the option it reports and returns what it always did.
TEST(RefineSplits, DriverRefinesOnlyWhenAsked) {
  const TPrint print{.cx = 520.3, .cy = 410.6, .width = 560, .height = 380, .angle = 1.3};
  const TRaster scan = DrawScene(1100, 850, 236, {print});
  std::vector<std::pair<int, std::string>> reports;
  const TDetectionProgress progress = [&](int percent, const std::string& text) { reports.emplace_back(percent, text); };
  const TCalibrationParams calibration;

  const TDetection plain = DetectSplits(scan, calibration, 300, progress);
  ASSERT_EQ(plain.splits.size(), 1u);
  EXPECT_EQ(reports.back(), (std::pair<int, std::string>{75, "Finding splits"}));

  reports.clear();
  TDetectOptions options;
  options.refineEdges = true;
  const TDetection refined = DetectSplits(scan, calibration, 300, progress, options);
  ASSERT_EQ(refined.splits.size(), 1u);
  EXPECT_EQ(reports.back(), (std::pair<int, std::string>{78, "Refining splits"}));
  // The calibration's auto expand applies to the refined size; the split keeps what
  // detection recorded in it and is still ranked by the ordering.
  const double factor = 1 + static_cast<double>(calibration.autoExpand) / 100;
  ExpectNear(refined.splits[0], SplitAt(print.cx, print.cy, print.width * factor, print.height * factor, print.angle),
             1.0, 0.05, "driver");
  EXPECT_EQ(refined.splits[0].order, 1);
  EXPECT_EQ(refined.splits[0].method, plain.splits[0].method);
  EXPECT_EQ(refined.splits[0].ScanDPI, 300);
  EXPECT_GT(std::fabs(static_cast<double>(plain.splits[0].rotangle - print.angle)) +
                std::fabs(static_cast<double>(plain.splits[0].width) - print.width * factor),
            0.1) << "the plain driver's split should not already be exact";
}


// Two prints and a proposal of empty bed, refined on two threads.
struct TTwoPrintsScene {
  const std::vector<TPrint> prints{{.cx = 260, .cy = 300, .width = 300, .height = 420, .angle = 1.5},
                                   {.cx = 720, .cy = 320, .width = 360, .height = 300, .angle = -2.0}};
  const TRaster scan = DrawScene(1000, 800, 200, prints);
  const TSplitList fitted{SplitAt(263, 297, 305, 415, 1.0), SplitAt(716, 324, 355, 306, -2.4),
                          SplitAt(500, 690, 260, 150, 0.3)};
};

void ExpectSameSplits(const TSplitList& got, const TSplitList& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].centerpt, want[i].centerpt) << what;
    EXPECT_EQ(got[i].width, want[i].width) << what;
    EXPECT_EQ(got[i].height, want[i].height) << what;
    EXPECT_EQ(got[i].rotangle, want[i].rotangle) << what;
  }
}

// The trace says which rule did what: replaying its events on the fitted splits (each
// event takes its split before out of the list and puts its split after in) gives the
// refined splits, and the rules named are the ones that acted. The same events come on
// one thread and on two.
TEST(RefineSplits, TraceSaysWhichRuleDidWhat) {
  const TTwoPrintsScene scene;
  struct Case {
    const char* what;
    TSplitList fitted;
    std::vector<std::string> rules; // named in the trace, among others
  };
  const std::vector<Case> cases{
      {"a split over each print and one over empty bed", scene.fitted, {"snap", "empty"}},
      {"one proposal over both prints", {SplitAt(505, 310, 800, 450, 0)}, {"snap", "cut at gap"}},
  };
  const auto same = [](const TEdgeRect& a, const TEdgeRect& b) {
    return std::fabs(a.cx - b.cx) < 1e-6 && std::fabs(a.cy - b.cy) < 1e-6 && std::fabs(a.width - b.width) < 1e-6 &&
           std::fabs(a.height - b.height) < 1e-6 && std::fabs(a.angle - b.angle) < 1e-9;
  };
  for (const Case& c : cases) {
    TRefineOptions options = NoExpansion();
    TRefineTrace trace;
    const TSplitList refined = RefineSplits(scene.scan, c.fitted, 300, options, nullptr, &trace);
    std::vector<TEdgeRect> replayed;
    for (const TFrame& split : c.fitted)
      replayed.push_back(EdgeRectOf(split));
    for (const TRuleEvent& event : trace.events) {
      ASSERT_TRUE(event.before || event.after) << c.what << ": " << event.rule;
      if (event.before) {
        const auto at = std::find_if(replayed.begin(), replayed.end(),
                                     [&](const TEdgeRect& rect) { return same(rect, *event.before); });
        // A cut takes its split out with its first part.
        if (at != replayed.end())
          replayed.erase(at);
      }
      if (event.after && std::none_of(replayed.begin(), replayed.end(),
                                      [&](const TEdgeRect& rect) { return same(rect, *event.after); }))
        replayed.push_back(*event.after);
    }
    ASSERT_EQ(replayed.size(), refined.size()) << c.what;
    for (const TFrame& split : refined)
      EXPECT_TRUE(std::any_of(replayed.begin(), replayed.end(),
                              [&](const TEdgeRect& rect) { return same(rect, EdgeRectOf(split)); }))
          << c.what << ": a refined split that no event led to";
    for (const std::string& rule : c.rules)
      EXPECT_TRUE(std::any_of(trace.events.begin(), trace.events.end(),
                              [&](const TRuleEvent& event) { return event.rule == rule; }))
          << c.what << ": no " << rule;
    options.threads = 1;
    TRefineTrace oneThread;
    (void)RefineSplits(scene.scan, c.fitted, 300, options, nullptr, &oneThread);
    ASSERT_EQ(oneThread.events.size(), trace.events.size()) << c.what;
    for (std::size_t i = 0; i < trace.events.size(); ++i)
      EXPECT_EQ(oneThread.events[i].rule, trace.events[i].rule) << c.what << " " << i;
  }
}

// Memory that runs out at any allocation of the refinement (the bed map, a split's edge
// walk on either thread, the verification) is thrown to the caller as std::bad_alloc;
// with enough memory the result is the one of a run that never lacked any.
TEST(RefineSplits, OutOfMemoryAnywhereIsThrownToTheCaller) {
  const TTwoPrintsScene scene;
  const TCellStats cells = RefinementCells(scene.scan, 300, 1);
  const TSplitList expected = RefineSplits(scene.scan, scene.fitted, 300, cells, NoExpansion());
  ASSERT_EQ(expected.size(), 2u);
  int failures = 0;
  for (std::int64_t allowed = 0;; allowed += std::max<std::int64_t>(1, allowed / 4)) {
    ASSERT_LT(allowed, std::int64_t{1} << 30) << "the refinement never got through";
    std::optional<TSplitList> refined;
    test::FailAllocationsAfter(allowed);
    try {
      refined = RefineSplits(scene.scan, scene.fitted, 300, cells, NoExpansion());
    } catch (const std::bad_alloc&) {
    } catch (...) {
      test::StopFailingAllocations();
      throw;
    }
    const std::int64_t asked = test::StopFailingAllocations();
    if (refined) {
      EXPECT_LE(asked, allowed);
      ExpectSameSplits(*refined, expected, "with " + std::to_string(allowed) + " allocations");
      break;
    }
    EXPECT_GT(asked, allowed);
    ++failures;
  }
  EXPECT_GE(failures, 20);
}

// A raised flag stops the refinement with ECancelled; a lowered one changes nothing.
TEST(RefineSplits, CancelFlagStopsTheRefinement) {
  const TTwoPrintsScene scene;
  const TSplitList expected = RefineSplits(scene.scan, scene.fitted, 300, NoExpansion());
  TCancelFlag cancel;
  ExpectSameSplits(RefineSplits(scene.scan, scene.fitted, 300, NoExpansion(), &cancel), expected, "lowered");
  cancel.Cancel();
  EXPECT_THROW((void)RefineSplits(scene.scan, scene.fitted, 300, NoExpansion(), &cancel), ECancelled);
  const TCellStats cells = RefinementCells(scene.scan, 300, 2);
  EXPECT_THROW((void)RefineSplits(scene.scan, scene.fitted, 300, cells, NoExpansion(), &cancel), ECancelled);
}

// A failure in verification's work on a split, on either thread, reaches its caller:
// memory runs out anywhere in the work on a proposal over two prints (its cut, the
// snaps of its parts); with enough memory the outcome is the one of a run that never
// lacked any.
TEST(RefineSplits, VerificationFailureOfOneSplitIsThrown) {
  const TTwoPrintsScene scene;
  const TCellStats cells = RefinementCells(scene.scan, 300, 1);
  const std::vector<TSnappedSplit> proposals{
      {.rect = EdgeRectOf(scene.fitted[2]), .good = {}, .whiteBorder = false, .source = 0, .asFitted = false},
      {.rect = {505, 310, 800, 450, 0}, .good = {true, true, true, true}, .whiteBorder = false, .source = 1,
       .asFitted = false}};
  const TCellStats bedCells = cells.Coarsened().Coarsened();
  const TBedMap bed(bedCells, scene.fitted, kBedMapMargin.Px(1.0) + bedCells.CellSize());
  const TContentGrid grid(cells, proposals, 1.0, 1);
  const TRuleContext ctx{grid, scene.scan, bed, 1.0, true};
  const std::vector<TSnappedSplit> expected = VerifySplits(ctx, proposals, 1);
  ASSERT_EQ(expected.size(), 2u) << "the empty proposal goes, the one over two prints is cut";
  for (const int threads : {1, 2}) {
    int failures = 0;
    for (std::int64_t allowed = 0;; allowed += std::max<std::int64_t>(1, allowed / 4)) {
      ASSERT_LT(allowed, std::int64_t{1} << 30) << "the verification never got through";
      std::optional<std::vector<TSnappedSplit>> verified;
      test::FailAllocationsAfter(allowed);
      try {
        verified = VerifySplits(ctx, proposals, threads);
      } catch (const std::bad_alloc&) {
      } catch (...) {
        test::StopFailingAllocations();
        throw;
      }
      test::StopFailingAllocations();
      if (verified) {
        ASSERT_EQ(verified->size(), expected.size()) << threads;
        for (std::size_t i = 0; i < expected.size(); ++i) {
          EXPECT_EQ(verified->at(i).rect.cx, expected[i].rect.cx) << threads;
          EXPECT_EQ(verified->at(i).rect.cy, expected[i].rect.cy) << threads;
          EXPECT_EQ(verified->at(i).rect.width, expected[i].rect.width) << threads;
          EXPECT_EQ(verified->at(i).rect.height, expected[i].rect.height) << threads;
          EXPECT_EQ(verified->at(i).rect.angle, expected[i].rect.angle) << threads;
        }
        break;
      }
      ++failures;
    }
    EXPECT_GE(failures, 10) << threads;
  }
}

} // namespace
} // namespace fq
