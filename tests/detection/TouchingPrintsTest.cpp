// Refinement of prints laid edge to edge, against the scan's edges, and of pictures that
// fade into the lid, on scenes drawn here with exactly known geometry (300 dpi).
#include "detection/refine/RefineSplits.h"
#include "detection/SplitOverlap.h"
#include "detection/refine/BedMap.h"
#include "detection/refine/WhiteBorders.h"

#include "PrintScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace fq {
namespace {

// Two prints lying against each other along a side, 0, 1 and 3 px apart, each at its own
// skew and proposed as one split, come out as two, each on its own edges; side by side
// and one above the other, on a white and a grey bed.
TEST(TouchingPrints, TwoPrintsAlongASideComeOutAsTwo) {
  struct Case {
    const char* what;
    double gap;
    bool beside;
    int bed;
  };
  const std::vector<Case> cases{
      {"side by side, touching", 0, true, 236},   {"side by side, 1 px apart", 1, true, 236},
      {"side by side, 3 px apart", 3, true, 128}, {"one above the other, touching", 0, false, 128},
      {"one above the other, 1 px apart", 1, false, 236}, {"one above the other, 3 px apart", 3, false, 236},
  };
  for (const Case& c : cases) {
    // Skews turn the facing sides apart at their ends; the gap is measured at their middles.
    TPrint first{.cx = 420, .cy = 440, .width = 640, .height = 700, .angle = 0.4};
    TPrint second{.width = 600, .height = 660, .angle = -0.5, .base = {170, 90, 40}};
    if (c.beside) {
      second.cx = first.cx + first.width / 2 + c.gap + second.width / 2;
      second.cy = first.cy + 12;
    } else {
      first = {.cx = 440, .cy = 420, .width = 700, .height = 640, .angle = 0.4};
      second = {.width = 660, .height = 600, .angle = -0.5, .base = {170, 90, 40}};
      second.cx = first.cx + 12;
      second.cy = first.cy + first.height / 2 + c.gap + second.height / 2;
    }
    const int width = c.beside ? 1500 : 900;
    const int height = c.beside ? 900 : 1500;
    const TRaster scan = DrawScene(width, height, c.bed, {first, second});
    const double left = std::min(first.cx - first.width / 2, second.cx - second.width / 2);
    const double right = std::max(first.cx + first.width / 2, second.cx + second.width / 2);
    const double top = std::min(first.cy - first.height / 2, second.cy - second.height / 2);
    const double bottom = std::max(first.cy + first.height / 2, second.cy + second.height / 2);
    const TFrame proposal = SplitAt((left + right) / 2, (top + bottom) / 2, right - left + 8, bottom - top + 8, 0);
    const TSplitList refined = RefineSplits(scan, {proposal}, 300, NoExpansion());
    EXPECT_EQ(refined.size(), 2u) << c.what;
    for (const TPrint* print : {&first, &second}) {
      const TFrame* match = nullptr;
      EXPECT_GE(BestOverlap(refined, *print, &match), 0.98L) << c.what;
      if (match != nullptr) {
        EXPECT_NEAR(static_cast<double>(match->rotangle), print->angle, 0.2) << c.what;
      }
    }
  }
}

// A print pushed into the scan's corner with another below it, their skews two degrees
// apart, touching at one end of the facing sides: a wedge of bed opens between them. Both
// edges step; the corner print's split takes its own edge, not its neighbour's.
TEST(TouchingPrints, PrintTouchingAtOneEndEndsAtItsOwnEdge) {
  for (const int bed : {236, 128}) {
    const double turn = 3.14159265358979323846 / 180;
    const TPrint first{.cx = 452, .cy = 322, .width = 900, .height = 640, .angle = 1.0};
    TPrint second{.cx = 452, .width = 900, .height = 700, .angle = -1.2, .base = {170, 90, 40}};
    // The facing sides meet at their right ends, 1 px apart; the wedge opens towards the
    // scan's left edge.
    const double firstBottom = first.cy + 320 + 450 * std::tan(1.0 * turn);
    second.cy = firstBottom + 1 + 350 - 450 * std::tan(-1.2 * turn);
    const TRaster scan = DrawScene(1300, 1600, bed, {first, second});
    const double bottom = second.cy + 360;
    const TSplitList refined = RefineSplits(scan, {SplitAt(460, bottom / 2 + 5, 910, bottom - 10, 0)}, 300, NoExpansion());
    EXPECT_EQ(refined.size(), 2u) << bed;
    EXPECT_GE(BestOverlap(refined, first), 0.98L) << bed;
    EXPECT_GE(BestOverlap(refined, second), 0.98L) << bed;
  }
}

// A row of three prints pushed against the scan's top edge, touching each other, found
// as one split: three splits, each reaching the scan's edge.
TEST(TouchingPrints, RowOfThreeAgainstTheTopEdgeComesOutAsThree) {
  const std::vector<TPrint> row{
      {.cx = 330, .cy = 360, .width = 620, .height = 720, .angle = 0.3},
      {.cx = 952, .cy = 330, .width = 620, .height = 660, .angle = -0.4, .base = {170, 90, 40}},
      {.cx = 1573, .cy = 345, .width = 620, .height = 690, .angle = 0.6, .base = {90, 170, 60}},
  };
  // The prints' top sides lie on the scan's top edge (the skew takes a few pixels off).
  const TRaster scan = DrawScene(1950, 1100, 236, row);
  // Detection stops short of the scan's edge: there is no bed beyond it to see.
  const TFrame proposal = SplitAt(950, 372, 1900, 706, 0);
  const TSplitList refined = RefineSplits(scan, {proposal}, 300, NoExpansion());
  EXPECT_EQ(refined.size(), 3u);
  for (std::size_t i = 0; i < row.size(); ++i) {
    const TFrame* match = nullptr;
    EXPECT_GE(BestOverlap(refined, row[i], &match), 0.97L) << "print " << i;
    // Its top side on the scan's edge (the skew lifts one corner a few pixels above it).
    if (match != nullptr) {
      EXPECT_NEAR(static_cast<double>(match->centerpt.Y - match->height / 2), 0.0, 2.0) << "print " << i;
    }
  }
}

// A print whose top quarter fades to the lid's colour, found by detection without its
// faded part: its top side goes out to the paper's edge, not in to where the picture
// darkens. The paper's edge shows as a thin shadow, or, without one, as the step from the
// faded paper to a lighter lid.
TEST(TouchingPrints, PictureFadingIntoTheLidIsFoundWhole) {
  struct Case {
    const char* what;
    int side;
    int bed;
    double fadeLevel;
    bool shadow;
  };
  const std::vector<Case> cases{{"top fades", 1, 238, 238, true},
                                {"left fades", 0, 238, 238, true},
                                {"bottom fades to a plain step", 3, 242, 224, false}};
  for (const Case& c : cases) {
    const TPrint print{.cx = 600, .cy = 620, .width = 700, .height = 820, .angle = 0.5, .fadeSide = c.side,
                       .fadeLevel = c.fadeLevel, .edgeShadow = c.shadow};
    const TRaster scan = DrawScene(1200, 1250, c.bed, {print});
    // What detection sees: the print without its faded quarter.
    const double cut = (c.side % 2 == 1 ? print.height : print.width) * 0.25;
    const TFrame fitted = c.side == 1   ? SplitAt(print.cx, print.cy + cut / 2, print.width, print.height - cut, 0.5)
                          : c.side == 3 ? SplitAt(print.cx, print.cy - cut / 2, print.width, print.height - cut, 0.5)
                                        : SplitAt(print.cx + cut / 2, print.cy, print.width - cut, print.height, 0.5);
    const TSplitList refined = RefineSplits(scan, {fitted}, 300, NoExpansion());
    ASSERT_EQ(refined.size(), 1u) << c.what;
    ExpectNear(refined[0], SplitOf(print), 3.0, 0.1, c.what);
  }
}

// A print whose top fades into the lid, 3 or 9 px below another print: detection fitted
// the upper print's split over the faded part too (it joined the print above), and the
// lower print's without it. The faded side moves out onto its paper's edge, and the split
// above ends where the faded part begins.
TEST(TouchingPrints, SplitFittedOverANeighboursFadedPartEndsWhereItBegins) {
  struct Case {
    double gap;
    double fadeLevel;
  };
  for (const Case c : {Case{3, 238}, Case{9, 215}}) {
    const TPrint above{.cx = 560, .cy = 420, .width = 900, .height = 640, .angle = 0.3};
    const TPrint faded{.cx = 540, .cy = 740 + c.gap + 420, .width = 860, .height = 840, .angle = -0.4,
                       .base = {170, 90, 40}, .fadeSide = 1, .fadeShare = 0.3, .fadeLevel = c.fadeLevel};
    const TRaster scan = DrawScene(1200, 1700, 238, {above, faded});
    // The faded part ends 0.3 x 840 px below the lower print's top.
    const double fadeEnd = faded.cy - faded.height / 2 + 0.3 * faded.height;
    const double top = above.cy - above.height / 2;
    const TFrame over = SplitAt(above.cx, (top + fadeEnd) / 2, above.width, fadeEnd - top, 0);
    const double bottom = faded.cy + faded.height / 2;
    const TFrame lower = SplitAt(faded.cx, (fadeEnd + bottom) / 2, faded.width, bottom - fadeEnd, faded.angle);
    const TSplitList refined = RefineSplits(scan, {over, lower}, 300, NoExpansion());
    const std::string what = "gap " + std::to_string(c.gap);
    EXPECT_EQ(refined.size(), 2u) << what;
    EXPECT_GE(BestOverlap(refined, above), 0.97L) << what;
    EXPECT_GE(BestOverlap(refined, faded), 0.97L) << what;
  }
}

// One print with a strong straight edge across its picture (a horizon) stays one split:
// cutting a print in two is the worst outcome.
TEST(TouchingPrints, StraightEdgeInsideAPictureIsNoSeam) {
  struct Case {
    const char* what;
    double step;
    double at;
  };
  const std::vector<Case> cases{
      {"horizon through the middle", 90, 0}, {"strong horizon low down", 140, 120}, {"weak horizon high up", 50, -100}};
  for (const Case& c : cases) {
    const TPrint print{.cx = 700, .cy = 700, .width = 1200, .height = 1260, .angle = 0.7, .horizonAt = c.at,
                       .horizonStep = c.step};
    const TRaster scan = DrawScene(1400, 1400, 236, {print});
    const TSplitList refined = RefineSplits(scan, {SplitOf(print)}, 300, NoExpansion());
    ASSERT_EQ(refined.size(), 1u) << c.what;
    ExpectNear(refined[0], SplitOf(print), 1.0, 0.05, c.what);
  }
}

// A print crossed by a light band of the lid's colour (a white wall), found as two splits
// either side of the band, comes out as one: the paper's sides go on across the band.
TEST(TouchingPrints, PrintFoundAsTwoAcrossALightBandIsJoined) {
  struct Case {
    const char* what;
    int bed;
    double band;
  };
  const std::vector<Case> cases{{"wide band on white", 238, 160}, {"narrow band on white", 238, 40},
                                {"wide band on grey", 128, 160}};
  for (const Case& c : cases) {
    const TPrint print{.cx = 600, .cy = 640, .width = 760, .height = 1000, .angle = -0.6, .bandAt = -60,
                       .bandHeight = c.band, .bandLevel = static_cast<double>(c.bed)};
    const TRaster scan = DrawScene(1200, 1300, c.bed, {print});
    // The halves either side of the band, on the print's own axes.
    const double top = -print.height / 2, bandTop = print.bandAt - c.band / 2, bandBottom = print.bandAt + c.band / 2;
    const double r = print.angle * 3.14159265358979323846 / 180;
    const auto half = [&](double from, double to) {
      const double mid = (from + to) / 2;
      return SplitAt(print.cx - std::sin(r) * mid, print.cy + std::cos(r) * mid, print.width, to - from, print.angle);
    };
    const TSplitList fitted{half(top, bandTop), half(bandBottom, print.height / 2)};
    const TSplitList refined = RefineSplits(scan, fitted, 300, NoExpansion());
    ASSERT_EQ(refined.size(), 1u) << c.what;
    ExpectNear(refined[0], SplitOf(print), 2.0, 0.1, c.what);
  }
}

// A print whose top fades into the lid, in the scan's corner between two prints found,
// found as two that meet where the picture grows light: no bed lies beyond its sides, and
// the two are joined along the seams and the scan's edges.
TEST(TouchingPrints, PrintFoundAsTwoBetweenPrintsIsJoined) {
  const TPrint left{.cx = 352, .cy = 452, .width = 600, .height = 800, .angle = 0.3};
  const TPrint below{.cx = 1000, .cy = 1200, .width = 700, .height = 600, .angle = -0.4, .base = {170, 90, 40}};
  const TPrint print{.cx = 1003, .cy = 448, .width = 700, .height = 900, .angle = 0, .base = {90, 160, 70},
                     .fadeSide = 1, .fadeShare = 0.3, .fadeLevel = 215};
  const TRaster scan = DrawScene(1350, 1600, 236, {left, below, print});
  const double top = print.cy - print.height / 2, bottom = print.cy + print.height / 2;
  const double meet = top + 200;
  const TSplitList fitted{SplitOf(left), SplitOf(below), SplitAt(print.cx, (top + meet) / 2, print.width, meet - top, 0),
                          SplitAt(print.cx, (meet + 16 + bottom) / 2, print.width, bottom - meet - 16, 0)};
  const TSplitList refined = RefineSplits(scan, fitted, 300, NoExpansion());
  ASSERT_EQ(refined.size(), 3u);
  EXPECT_GE(BestOverlap(refined, print), 0.97L);
}

// Two prints one above the other with a strip of bed between, their sides on common
// lines, stay two.
TEST(TouchingPrints, AlignedPrintsApartStayTwo) {
  for (const int bed : {238, 20}) {
    const TPrint first{.cx = 600, .cy = 330, .width = 760, .height = 560, .angle = -0.6};
    TPrint second = first;
    second.cy = first.cy + 560 + 120;
    second.cx = first.cx - std::sin(first.angle * 3.14159265358979323846 / 180) * 680;
    second.base[0] = 170;
    const TRaster scan = DrawScene(1200, 1350, bed, {first, second});
    const TSplitList refined = RefineSplits(scan, {SplitOf(first), SplitOf(second)}, 300, NoExpansion());
    ASSERT_EQ(refined.size(), 2u) << bed;
    EXPECT_GE(BestOverlap(refined, first), 0.98L) << bed;
    EXPECT_GE(BestOverlap(refined, second), 0.98L) << bed;
  }
}

// Two white-bordered prints lying against each other look like one white band between two
// pictures; proposed as one split, each comes out with its own border.
TEST(TouchingPrints, WhiteBorderedPrintsTouchingKeepTheirBorders) {
  const TPrint first{.cx = 420, .cy = 440, .width = 640, .height = 700, .angle = 0.3, .border = 36, .borderLevel = 244};
  const TPrint second{.cx = 1041, .cy = 450, .width = 600, .height = 660, .angle = -0.4, .border = 36,
                      .base = {170, 90, 40}, .borderLevel = 244};
  const TRaster scan = DrawScene(1500, 900, 128, {first, second});
  const TSplitList refined = RefineSplits(scan, {SplitAt(720, 445, 1250, 716, 0)}, 300, NoExpansion());
  EXPECT_EQ(refined.size(), 2u);
  EXPECT_GE(BestOverlap(refined, first), 0.98L);
  EXPECT_GE(BestOverlap(refined, second), 0.98L);
}

// A wide print with two prints of different heights below it, each touching it, with bed
// between the two: the seam along the wide print's bottom parts it from a part that holds
// two prints apart, which is no half of one print even though its sides line up with the
// wide print's; three splits come out.
TEST(TouchingPrints, PrintOverTwoPrintsApartComesOutAsThree) {
  const std::vector<TPrint> prints{
      {.cx = 700, .cy = 370, .width = 1300, .height = 600, .angle = 0},
      {.cx = 350, .cy = 951, .width = 600, .height = 560, .angle = 0, .base = {170, 90, 40}},
      {.cx = 1100, .cy = 821, .width = 500, .height = 300, .angle = 0, .base = {90, 170, 60}},
  };
  const TRaster scan = DrawScene(1400, 1320, 236, prints);
  const TFrame proposal = SplitAt(700, 650, 1308, 1170, 0);
  const TSplitList refined = RefineSplits(scan, {proposal}, 300, NoExpansion());
  EXPECT_EQ(refined.size(), 3u);
  for (std::size_t i = 0; i < prints.size(); ++i)
    EXPECT_GE(BestOverlap(refined, prints[i]), 0.95L) << "print " << i;
}

// Two columns whose rows break at different heights, the left one reaching far below the
// right one over bed: no line crosses the whole split between prints, but the line between
// the columns steps wherever it has a print beside it and runs on over bed below; three
// splits come out.
TEST(TouchingPrints, ColumnsBreakingAtDifferentHeightsComeOutApart) {
  const std::vector<TPrint> prints{
      {.cx = 400, .cy = 320, .width = 780, .height = 580, .angle = 0.3},
      {.cx = 300, .cy = 1061, .width = 560, .height = 900, .angle = -0.4, .base = {170, 90, 40}},
      {.cx = 1091, .cy = 440, .width = 600, .height = 820, .angle = 0.5, .base = {90, 170, 60}},
  };
  const TRaster scan = DrawScene(1500, 1600, 236, prints);
  const TFrame proposal = SplitAt(700, 760, 1400, 1490, 0);
  const TSplitList refined = RefineSplits(scan, {proposal}, 300, NoExpansion());
  EXPECT_EQ(refined.size(), 3u);
  for (std::size_t i = 0; i < prints.size(); ++i)
    EXPECT_GE(BestOverlap(refined, prints[i]), 0.97L) << "print " << i;
}

// A white-bordered print pushed into the scan's corner, its border cut short by the scan's
// edges or a sliver of bed away from them, found by detection as its picture only (white
// border on a white bed): the split grows over the border, out to the paper's edges or
// the scan's. The picture's edge, a strong step 10 to 30 px inside the scan's edge, is no
// paper edge: no bed lies beyond it.
TEST(TouchingPrints, WhiteBorderedPrintInTheCornerKeepsItsBorder) {
  struct Case {
    double border;
    double offScan;
  };
  for (const Case c : {Case{40, 0}, Case{40, 6}, Case{40, -8}, Case{30, 3}, Case{24, 8}}) {
    const double offScan = c.offScan;
    const TPrint print{.cx = 330 - offScan, .cy = 360 - offScan, .width = 660, .height = 720, .angle = 0,
                       .border = c.border, .borderLevel = 246};
    const TRaster scan = DrawScene(1100, 1100, 240, {print});
    const TFrame picture = SplitAt(print.cx, print.cy, print.width - 2 * c.border, print.height - 2 * c.border, 0);
    const TSplitList refined = RefineSplits(scan, {picture}, 300, NoExpansion());
    const std::string what = "border " + std::to_string(c.border) + ", " + std::to_string(offScan) + " px off";
    ASSERT_EQ(refined.size(), 1u) << what;
    // The print as far as it lies on the scan (the few pixels beyond do not count).
    const double left = std::max(0.0, print.cx - print.width / 2), top = std::max(0.0, print.cy - print.height / 2);
    const double right = print.cx + print.width / 2, bottom = print.cy + print.height / 2;
    const TFrame onScan = SplitAt((left + right) / 2, (top + bottom) / 2, right - left, bottom - top, 0);
    EXPECT_GE(SplitIntersectionOverUnion(refined[0], onScan), 0.98L) << what;
  }
}

// A print with a white margin along its right side only, pushed against the scan's
// right edge with 3 px of the margin beyond it, found as its picture only (no border to
// grow: the other sides show none). Its side at the scan's edge ends there: the picture's
// edge 27 px inside is a strong step, but with the margin beyond it, not the bed.
TEST(TouchingPrints, MarginAgainstTheScansEdgeIsKept) {
  const double margin = 30;
  const TPrint print{.cx = 1000 + 3 - 350, .cy = 600, .width = 700, .height = 900, .angle = 0, .border = margin,
                     .base = {170, 90, 40}, .borderLevel = 232, .borderSides = 4};
  const TRaster scan = DrawScene(1000, 1200, 200, {print});
  const TFrame picture = SplitAt(print.cx - margin / 2, print.cy, print.width - margin, print.height, 0);
  const TSplitList refined = RefineSplits(scan, {picture}, 300, NoExpansion());
  ASSERT_EQ(refined.size(), 1u);
  EXPECT_NEAR(static_cast<double>(refined[0].centerpt.X + refined[0].width / 2), 1000.0, 3.0);
  EXPECT_GE(BestOverlap(refined, print), 0.98L);
}

// A print against the scan's top edge (or a little beyond it), with a print against its
// left side, found short of the scan's edge by 200 px: nothing but its picture lies
// between its top side and the scan's edge, too little for another print. Its top side
// ends at the scan's edge, its picture textured or plain (which the bed map round the
// split may take for bed).
TEST(TouchingPrints, PrintFoundShortOfTheScansEdgeReachesIt) {
  struct Case {
    double offScan;
    bool textured;
  };
  for (const Case c : {Case{0, true}, Case{20, true}, Case{0, false}}) {
    const double offScan = c.offScan;
    const TPrint beside{.cx = 310, .cy = 500, .width = 600, .height = 800, .angle = 0.3};
    const TPrint print{.cx = 1000, .cy = 400 - offScan, .width = 760, .height = 800, .angle = 0,
                       .base = {170, 90, 40}, .textured = c.textured};
    const TRaster scan = DrawScene(1500, 1300, 236, {beside, print});
    const double top = 200, bottom = print.cy + print.height / 2;
    const TFrame fitted = SplitAt(print.cx, (top + bottom) / 2, print.width, bottom - top, 0);
    const TSplitList refined = RefineSplits(scan, {SplitOf(beside), fitted}, 300, NoExpansion());
    const TFrame* match = nullptr;
    BestOverlap(refined, print, &match);
    ASSERT_NE(match, nullptr) << offScan;
    EXPECT_NEAR(static_cast<double>(match->centerpt.Y - match->height / 2), 0.0, 2.0) << offScan;
    EXPECT_NEAR(static_cast<double>(match->centerpt.Y + match->height / 2), bottom, 3.0) << offScan;
  }
}

// A print that detection missed, its picture one plain dark colour: the bed map made round
// the splits found takes its plain colour for bed, so it is judged on a map made round it.
TEST(TouchingPrints, MissedPlainPrintIsFound) {
  const TPrint found{.cx = 400, .cy = 400, .width = 600, .height = 600, .angle = 0.4};
  const TPrint missed{.cx = 1150, .cy = 450, .width = 620, .height = 700, .angle = -0.3, .base = {40, 50, 90},
                      .textured = false};
  const TRaster scan = DrawScene(1600, 1000, 236, {found, missed});
  const TSplitList refined = RefineSplits(scan, {SplitOf(found)}, 300, NoExpansion());
  ASSERT_EQ(refined.size(), 2u);
  EXPECT_GE(BestOverlap(refined, found), 0.98L);
  EXPECT_GE(BestOverlap(refined, missed), 0.97L);
}

// A print in the scan's corner that detection fitted reaching beyond the scan's edges:
// nothing shows there, and the split ends at the edges.
TEST(TouchingPrints, SplitReachingBeyondTheScanEndsAtItsEdge) {
  const TPrint print{.cx = 352, .cy = 402, .width = 700, .height = 800, .angle = 0, .base = {200, 205, 210}};
  const TRaster scan = DrawScene(1200, 1300, 240, {print});
  const TFrame fitted = SplitAt(print.cx - 15, print.cy - 15, print.width + 30, print.height + 30, 0);
  const TSplitList refined = RefineSplits(scan, {fitted}, 300, NoExpansion());
  ASSERT_EQ(refined.size(), 1u);
  EXPECT_GE(refined[0].centerpt.X - refined[0].width / 2, -0.5 - 2);
  EXPECT_GE(refined[0].centerpt.Y - refined[0].height / 2, -0.5 - 2);
  EXPECT_GE(BestOverlap(refined, print), 0.98L);
}

// A white-bordered print with another print close above it, its rectangle on the
// border's outer edge at the right and bottom, on the picture's edge at the left and, as
// snaps leave it on a soft edge, a few pixels inside the picture at the top: no band shows
// at the top, inside or out (the band beyond runs into the neighbour). The border grows
// on every side.
TEST(TouchingPrints, BorderAgainstANeighbourIsKept) {
  for (const double gap : {4.0, 12.0}) {
    const TPrint above{.cx = 700, .cy = 330, .width = 1300, .height = 600, .angle = -0.3};
    TPrint print{.cx = 700, .width = 1000, .height = 720, .angle = -1.4, .border = 60, .borderLevel = 212};
    const double turn = print.angle * 3.14159265358979323846 / 180;
    print.cy = above.cy + 300 + gap + 360 + 500 * std::tan(-turn);
    const TRaster scan = DrawScene(1500, 1500, 240, {above, print});
    // The sides on the print's own axes, from its centre.
    const double left = -500 + 60, right = 500, top = -360 + 60 + 3, bottom = 360;
    const double u = (left + right) / 2, v = (top + bottom) / 2;
    const TEdgeRect found = EdgeRectOf(SplitAt(print.cx + u * std::cos(turn) - v * std::sin(turn),
                                               print.cy + u * std::sin(turn) + v * std::cos(turn), right - left,
                                               bottom - top, print.angle));
    const std::optional<TEdgeRect> grown =
        GrowToWhiteBorder(scan, TBedMap(scan, {SplitOf(above), SplitOf(print)}, 32, 48), found, 1.0);
    ASSERT_TRUE(grown.has_value()) << gap;
    TFrame whole;
    StoreEdgeRect(*grown, whole);
    ExpectNear(whole, SplitOf(print), 4.0, 0.05, "gap " + std::to_string(gap));
  }
}

// A white-bordered print 12 px from the scan's left edge (a sliver of the light bed
// there), its rectangle on the border's outer edge but at the right, where it lies on the
// picture's edge: the border grows at the right only. The left side, with the band inside
// it, stays on the paper's edge: the sliver beyond it is bed, not border.
TEST(TouchingPrints, BorderedPrintNearTheScansEdgeGrowsOnlyWhereItShowsNoBorder) {
  const TPrint print{.cx = 12 + 330, .cy = 500, .width = 660, .height = 720, .angle = 0, .border = 40,
                     .borderLevel = 246};
  const TRaster scan = DrawScene(1100, 1100, 240, {print});
  const TFrame found = SplitAt(print.cx - 20, print.cy, print.width - 40, print.height, 0);
  const std::optional<TEdgeRect> grown =
      GrowToWhiteBorder(scan, TBedMap(scan, {SplitOf(print)}, 32, 48), EdgeRectOf(found), 1.0);
  ASSERT_TRUE(grown.has_value());
  TFrame whole;
  StoreEdgeRect(*grown, whole);
  ExpectNear(whole, SplitOf(print), 3.0, 0.05, "grown");
}

// Two prints that detection missed, touching side by side, below a print found and
// beside it: the one beside it reaches higher, so the part of the uncovered piece for the
// lower one reaches over the print found, round its neighbour's corner. It ends where the
// print found begins.
TEST(TouchingPrints, MissedPrintReachingOverAPrintFoundEndsWhereItBegins) {
  const TPrint found{.cx = 650, .cy = 450, .width = 1200, .height = 800, .angle = 0.3};
  const TPrint below{.cx = 650, .cy = 1350, .width = 1200, .height = 900, .angle = -0.5, .base = {170, 90, 40}};
  const TPrint beside{.cx = 1554, .cy = 950, .width = 600, .height = 900, .angle = 0.4, .base = {90, 160, 70}};
  const TRaster scan = DrawScene(2000, 2000, 236, {found, below, beside});
  const TSplitList refined = RefineSplits(scan, {SplitOf(found)}, 300, NoExpansion());
  ASSERT_EQ(refined.size(), 3u);
  EXPECT_GE(BestOverlap(refined, found), 0.98L);
  EXPECT_GE(BestOverlap(refined, below), 0.97L);
  EXPECT_GE(BestOverlap(refined, beside), 0.97L);
}

// A print pushed into the scan's corner, a neighbour lying against it below: bed lies
// beyond its right side only. Fitted upright, it turns by that side alone to its own skew.
TEST(TouchingPrints, PrintInTheCornerTurnsByItsOneSideOnTheBed) {
  for (const double angle : {1.0, -0.8}) {
    const TPrint corner{.cx = 396, .cy = 296, .width = 800, .height = 600, .angle = angle};
    const TPrint below{.cx = 420, .cy = 920, .width = 800, .height = 620, .angle = 0.2, .base = {170, 90, 40}};
    const TRaster scan = DrawScene(1400, 1400, 236, {corner, below});
    const TFrame fitted = SplitAt(corner.cx, corner.cy, corner.width, corner.height, 0);
    const TSplitList refined = RefineSplits(scan, {fitted, SplitOf(below)}, 300, NoExpansion());
    const TFrame* match = nullptr;
    EXPECT_GE(BestOverlap(refined, corner, &match), 0.95L) << angle;
    if (match != nullptr) {
      EXPECT_NEAR(static_cast<double>(match->rotangle), angle, 0.15) << angle;
    }
  }
}

// A print pushed into the scan's corner, a print that detection missed lying against its
// long bottom side at another skew: the walks find the neighbour's edge along the whole
// bottom side and the print's own edge along its short right side only. The rectangle's
// own angle decides which of the two is the print's.
TEST(TouchingPrints, PrintInTheCornerKeepsItsAngleOverANeighboursLongEdge) {
  const double degree = 3.14159265358979323846 / 180;
  const TPrint corner{.cx = 596, .cy = 396, .width = 1200, .height = 800, .angle = -1.0};
  TPrint missed{.cx = 640, .width = 1200, .height = 800, .angle = 0.1, .base = {70, 60, 150}, .textured = false};
  // The facing sides meet at their left ends, 1 px apart; the wedge opens to the right.
  missed.cy = corner.cy + 400 + 600 * std::tan(1.0 * degree) + 1 + 400 + 640 * std::tan(0.1 * degree);
  const TRaster scan = DrawScene(1600, 1800, 236, {corner, missed});
  const TFrame fitted = SplitAt(corner.cx, corner.cy, corner.width, corner.height, corner.angle + 0.15);
  const TSplitList refined = RefineSplits(scan, {fitted}, 300, NoExpansion());
  const TFrame* match = nullptr;
  EXPECT_GE(BestOverlap(refined, corner, &match), 0.95L);
  if (match != nullptr) {
    EXPECT_NEAR(static_cast<double>(match->rotangle), corner.angle, 0.15);
  }
}

// A print that detection missed, lying against the scan's left edge, with the lid's
// shadow (a plain darker shade of the grey bed) running on down the edge below it: the
// shadow is no part of the print.
TEST(TouchingPrints, MissedPrintEndsWhereTheLidShadowBegins) {
  const TPrint found{.cx = 1200, .cy = 420, .width = 600, .height = 600, .angle = 0.4};
  const TPrint missed{.cx = 310, .cy = 400, .width = 620, .height = 700, .angle = 0, .base = {150, 60, 40}};
  // The shadow: 90 px wide, from just below the print to the scan's bottom edge.
  const TPrint shadow{.cx = 45, .cy = 1040, .width = 90, .height = 600, .angle = 0, .base = {150, 150, 150},
                      .textured = false, .edgeShadow = false};
  const TRaster scan = DrawScene(1600, 1340, 190, {found, missed, shadow});
  const TSplitList refined = RefineSplits(scan, {SplitOf(found)}, 300, NoExpansion());
  EXPECT_GE(BestOverlap(refined, missed), 0.97L);
}

// A print laid beside another that detection missed, their skews two degrees apart,
// touching at one end of the facing sides. The missed print's plain picture passes for
// bed, and the walks from the wedge between them find its edge along most of the facing
// side. The print found keeps its own angle and ends at its own edge.
TEST(TouchingPrints, NeighboursEdgeDoesNotTurnAPrint) {
  struct Case {
    const char* what;
    bool beside;
    int bed;
  };
  const std::vector<Case> cases{{"side by side on white", true, 236},
                                {"side by side on grey", true, 128},
                                {"one above the other on white", false, 236}};
  const double degree = 3.14159265358979323846 / 180;
  for (const Case& c : cases) {
    TPrint found{.cx = 400, .cy = 500, .width = 600, .height = 900, .angle = 1.2};
    TPrint missed{.width = 600, .height = 900, .angle = -0.8, .base = {70, 60, 150}, .textured = false};
    if (c.beside) {
      // The facing sides meet at their top ends, 1 px apart; the wedge opens downwards.
      const double foundRight = found.cx + 300 + 450 * std::tan(1.2 * degree);
      missed.cx = foundRight + 1 + 300 - 450 * std::tan(-0.8 * degree);
      missed.cy = found.cy;
    } else {
      found = {.cx = 500, .cy = 400, .width = 900, .height = 600, .angle = 1.2};
      missed = {.width = 900, .height = 600, .angle = -0.8, .base = {70, 60, 150}, .textured = false};
      // The facing sides meet at their right ends; the wedge opens to the left.
      const double foundBottom = found.cy + 300 + 450 * std::tan(1.2 * degree);
      missed.cx = found.cx;
      missed.cy = foundBottom + 1 + 300 - 450 * std::tan(-0.8 * degree);
    }
    const TRaster scan = DrawScene(c.beside ? 1400 : 1000, c.beside ? 1000 : 1400, c.bed, {found, missed});
    // Fitted a third of a degree off, turned towards the neighbour.
    const TFrame fitted = SplitAt(found.cx, found.cy, found.width, found.height, found.angle + 0.3);
    const TSplitList refined = RefineSplits(scan, {fitted}, 300, NoExpansion());
    const TFrame* match = nullptr;
    EXPECT_GE(BestOverlap(refined, found, &match), 0.98L) << c.what;
    if (match != nullptr) {
      EXPECT_NEAR(static_cast<double>(match->rotangle), found.angle, 0.15) << c.what;
    }
  }
}

// A print that detection missed, in the scan's corner between two prints found: no bed
// lies beyond any of its sides. Its sides against the prints found lie on the seams
// between them, the others on the scan's edges.
TEST(TouchingPrints, MissedPrintBetweenPrintsFoundLiesOnTheSeams) {
  const TPrint left{.cx = 352, .cy = 452, .width = 600, .height = 800, .angle = 0.3};
  const TPrint below{.cx = 1000, .cy = 1205, .width = 700, .height = 600, .angle = -0.4, .base = {170, 90, 40}};
  const TPrint missed{.cx = 1003, .cy = 448, .width = 700, .height = 900, .angle = 0.1, .base = {90, 160, 70}};
  const TRaster scan = DrawScene(1350, 1600, 236, {left, below, missed});
  const TSplitList refined = RefineSplits(scan, {SplitOf(left), SplitOf(below)}, 300, NoExpansion());
  ASSERT_EQ(refined.size(), 3u);
  EXPECT_GE(BestOverlap(refined, left), 0.98L);
  EXPECT_GE(BestOverlap(refined, below), 0.98L);
  EXPECT_GE(BestOverlap(refined, missed), 0.97L);
}

} // namespace
} // namespace fq
