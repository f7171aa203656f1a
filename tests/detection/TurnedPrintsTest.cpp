// Prints turned further than the corner passes search (8 degrees), on whole scans drawn
// here with exactly known geometry (300 dpi) and detected as the batch command does, with
// refinement.
#include "detection/DetectSplits.h"
#include "detection/refine/RefineSplits.h"
#include "detection/SplitOverlap.h"
#include "detection/refine/ContentGrid.h"
#include "detection/refine/rules/TurnedPrints.h"

#include "PrintScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace fq {
namespace {

TDetection Detect(const TRaster& scan) {
  TCalibrationParams calibration;
  calibration.autoExpand = 0;
  TDetectOptions options;
  options.refineEdges = true;
  return DetectSplits(scan, calibration, 300, {}, options);
}

// The angle a off b as a rectangle's sides see it: within (-45, 45].
double TurnOff(double a, double b) {
  double d = std::remainder(a - b, 90.0);
  return d <= -45 ? d + 90 : d;
}

// A split's angle as far off any upright as it lies (0 for an upright split).
double Skew(const TFrame& split) { return std::fabs(TurnOff(static_cast<double>(split.rotangle), 0)); }

// One print turned far among upright ones, or alone, on a grey and a white lid: each
// print comes out as one split, the turned one at its own angle (within half a degree)
// and over its paper (IoU 0.95 or better), the upright ones as they were.
TEST(TurnedPrints, FarTurnedPrintIsFoundWithItsAngle) {
  struct Case {
    const char* what;
    int bed;
    double angle;
    bool neighbours;
  };
  const std::vector<Case> cases{
      {"40 degrees among upright prints on a grey lid", 128, 40, true},
      {"40 degrees among upright prints on a white lid", 236, 40, true},
      {"25 degrees among upright prints on a grey lid", 128, 25, true},
      {"-43 degrees among upright prints on a white lid", 236, -43, true},
      {"-43 degrees alone on a grey lid", 128, -43, false},
      {"25 degrees alone on a white lid", 236, 25, false},
  };
  for (const Case& c : cases) {
    std::vector<TPrint> prints{{.cx = 620, .cy = 640, .width = 750, .height = 520, .angle = c.angle,
                                .base = {170, 90, 40}}};
    if (c.neighbours) {
      prints.push_back({.cx = 1650, .cy = 420, .width = 600, .height = 450, .angle = 0.6});
      prints.push_back({.cx = 1600, .cy = 1150, .width = 700, .height = 480, .angle = -1.1, .base = {90, 160, 70}});
    }
    const TRaster scan = DrawScene(c.neighbours ? 2100 : 1250, 1500, c.bed, prints);
    const TDetection detection = Detect(scan);
    EXPECT_EQ(detection.splits.size(), prints.size()) << c.what;
    for (const TPrint& print : prints) {
      const TFrame* match = nullptr;
      EXPECT_GE(BestOverlap(detection.splits, print, &match), 0.95L) << c.what << ", the print at " << print.angle;
      ASSERT_NE(match, nullptr) << c.what;
      EXPECT_NEAR(TurnOff(static_cast<double>(match->rotangle), print.angle), 0.0, 0.5)
          << c.what << ", the print at " << print.angle;
    }
  }
}

// The corner of a print turned far reaches nearest its neighbour; where its box ends.
double ReachRight(const TPrint& print) {
  const double r = print.angle * std::numbers::pi / 180;
  return print.cx + (print.width * std::fabs(std::cos(r)) + print.height * std::fabs(std::sin(r))) / 2;
}

// One upright proposal over a print turned far and its neighbour, the turned print's
// corner a little way from the neighbour: each comes out on its own, the turned one at
// its angle, both over their paper (IoU 0.95 or better), each angle within half a degree.
TEST(TurnedPrints, ProposalOverATurnedPrintAndItsNeighbourComesOutAsBoth) {
  struct Case {
    const char* what;
    int bed;
    double firstAngle, secondAngle;
    double gap; // between the first print's corner and the second print's box, pixels
  };
  const std::vector<Case> cases{
      {"30 degrees beside an upright print, 0.1 inch apart, grey lid", 128, 30, 0.5, 30},
      {"-35 degrees beside an upright print, 0.3 inch apart, white lid", 236, -35, -0.3, 90},
      {"35 and -20 degrees side by side, 0.1 inch apart, grey lid", 128, 35, -20, 30},
  };
  for (const Case& c : cases) {
    TPrint first{.cx = 560, .cy = 620, .width = 620, .height = 440, .angle = c.firstAngle};
    TPrint second{.cy = 600, .width = 560, .height = 700, .angle = c.secondAngle, .base = {170, 90, 40}};
    // The second print's box starts gap beyond the first's.
    const double r = c.secondAngle * std::numbers::pi / 180;
    const double secondHalf = (second.width * std::fabs(std::cos(r)) + second.height * std::fabs(std::sin(r))) / 2;
    second.cx = ReachRight(first) + c.gap + secondHalf;
    const TRaster scan = DrawScene(static_cast<int>(second.cx + secondHalf + 150), 1250, c.bed, {first, second});
    const double left = first.cx - (ReachRight(first) - first.cx) - 20;
    const double right = second.cx + secondHalf + 20;
    const TFrame proposal = SplitAt((left + right) / 2, 620, right - left, 1150, 0);
    const TSplitList refined = RefineSplits(scan, {proposal}, 300, NoExpansion());
    EXPECT_EQ(refined.size(), 2u) << c.what;
    for (const TPrint* print : {&first, &second}) {
      const TFrame* match = nullptr;
      EXPECT_GE(BestOverlap(refined, *print, &match), 0.95L) << c.what << ", the print at " << print->angle;
      ASSERT_NE(match, nullptr) << c.what;
      EXPECT_NEAR(TurnOff(static_cast<double>(match->rotangle), print->angle), 0.0, 0.5)
          << c.what << ", the print at " << print->angle;
    }
  }
}

// Draws an oval (radii along its own axes, turned by angle degrees clockwise) of a
// textured grey over the scan, its edge shading the lid a little.
void DrawOval(TRaster& scan, double cx, double cy, double rx, double ry, double angle, int level) {
  const double r = angle * std::numbers::pi / 180;
  for (int y = 0; y < scan.Height(); ++y) {
    std::uint8_t* row = scan.Row(y);
    for (int x = 0; x < scan.Width(); ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double u = std::cos(r) * dx + std::sin(r) * dy;
      const double v = -std::sin(r) * dx + std::cos(r) * dy;
      // Roughly the distance inside the edge, in pixels.
      const double inside = (1 - std::hypot(u / rx, v / ry)) * std::min(rx, ry);
      if (inside < -3)
        continue;
      const double cover = std::clamp(inside + 0.5, 0.0, 1.0);
      for (int c = 0; c < 3; ++c) {
        const double ink = level + 40 * std::sin((x + 3 * c) / 11.0) * std::cos(y / 17.0);
        const double lid = row[x * 3 + c] * (inside < 0.5 ? 0.8 : 1.0);
        row[x * 3 + c] = static_cast<std::uint8_t>(std::clamp(std::lround(cover * ink + (1 - cover) * lid), 0L, 255L));
      }
    }
  }
}

// What is no rectangle turned far stays as detection had it: two upright prints side by
// side at a small gap, two prints overlapping in a cross, a disc, an oval lying turned
// (boxed far more tightly at its angle than upright, and mostly filling that box, but
// with no straight side). No split comes
// out turned far (more than the 8 degrees the corner passes search), and the prints come
// out as they would without the rule: each upright print at its own angle.
TEST(TurnedPrints, ContentThatIsNoTurnedRectangleStaysAsItWas) {
  struct Case {
    const char* what;
    int bed;
    std::vector<TPrint> prints;
    // An oval drawn over the prints: radii and angle, none when rx is 0.
    double rx, ry, angle;
    // Whether each print comes out on its own (two prints in a cross are one thing).
    bool printByPrint;
  };
  const std::vector<Case> cases{
      {"two upright prints 0.1 inch apart on a grey lid", 128,
       {{.cx = 400, .cy = 500, .width = 600, .height = 700, .angle = 0.5},
        {.cx = 400 + 300 + 30 + 300, .cy = 520, .width = 600, .height = 700, .angle = -0.4, .base = {170, 90, 40}}},
       0, 0, 0, true},
      {"two upright prints 0.1 inch apart, one above the other, on a white lid", 236,
       {{.cx = 600, .cy = 420, .width = 800, .height = 500, .angle = -0.8},
        {.cx = 610, .cy = 420 + 250 + 30 + 250, .width = 800, .height = 500, .angle = 0.3, .base = {170, 90, 40}}},
       0, 0, 0, true},
      {"two prints overlapping in a cross on a grey lid", 128,
       {{.cx = 650, .cy = 650, .width = 900, .height = 420, .angle = 30},
        {.cx = 650, .cy = 650, .width = 420, .height = 900, .angle = 0, .base = {170, 90, 40}}},
       0, 0, 0, false},
      {"a disc on a white lid", 236, {}, 380, 380, 0, false},
      {"an oval turned 40 degrees on a grey lid", 128, {}, 520, 230, 40, false},
      {"an oval turned -30 degrees on a white lid", 236, {}, 480, 260, -30, false},
  };
  for (const Case& c : cases) {
    TRaster scan = DrawScene(1450, 1300, c.bed, c.prints);
    if (c.rx > 0)
      DrawOval(scan, 700, 640, c.rx, c.ry, c.angle, 110);
    const TDetection detection = Detect(scan);
    for (const TFrame& split : detection.splits)
      EXPECT_LE(Skew(split), 8.0) << c.what << ": a split at " << split.rotangle;
    EXPECT_FALSE(detection.splits.empty()) << c.what;
    if (!c.printByPrint)
      continue;
    EXPECT_EQ(detection.splits.size(), c.prints.size()) << c.what;
    for (const TPrint& print : c.prints) {
      const TFrame* match = nullptr;
      EXPECT_GE(BestOverlap(detection.splits, print, &match), 0.95L) << c.what;
      ASSERT_NE(match, nullptr) << c.what;
      EXPECT_NEAR(static_cast<double>(match->rotangle), print.angle, 0.3) << c.what;
    }
  }
}

// The tightest rectangle over the cells whose centres lie in a rectangle at an angle is
// that rectangle at its angle, within a cell or so each way.
TEST(TurnedPrints, TightestRectFollowsTheCells) {
  struct Case {
    const char* what;
    double width, height, angle;
  };
  const std::vector<Case> cases{
      {"upright", 400, 250, 0}, {"turned 40 degrees", 400, 250, 40}, {"turned -43 degrees", 300, 420, -43},
      {"turned 25 degrees", 500, 300, 25}, {"turned 12 degrees", 260, 260, 12},
  };
  const int cell = 8;
  for (const Case& c : cases) {
    const double r = c.angle * std::numbers::pi / 180;
    std::vector<TCell> cells;
    // Every cell whose centre lies inside the rectangle, centred at (600, 500).
    for (int row = 0; row < 125; ++row)
      for (int column = 0; column < 150; ++column) {
        const double x = column * cell + (cell - 1) / 2.0, y = row * cell + (cell - 1) / 2.0;
        const double u = std::cos(r) * (x - 600) + std::sin(r) * (y - 500);
        const double v = -std::sin(r) * (x - 600) + std::cos(r) * (y - 500);
        if (std::fabs(u) <= c.width / 2 && std::fabs(v) <= c.height / 2)
          cells.push_back({x, y, true});
      }
    const auto rect = TightestRect(cells, cell);
    ASSERT_TRUE(rect.has_value()) << c.what;
    const bool swapped = std::fabs(TurnOff(rect->angle, c.angle)) < 1 && std::fabs(rect->angle - c.angle) > 45;
    const double width = swapped ? rect->height : rect->width;
    const double height = swapped ? rect->width : rect->height;
    EXPECT_NEAR(TurnOff(rect->angle, c.angle), 0.0, 1.0) << c.what;
    EXPECT_GT(rect->angle, -45.0) << c.what;
    EXPECT_LE(rect->angle, 45.0) << c.what;
    EXPECT_NEAR(rect->cx, 600, cell) << c.what;
    EXPECT_NEAR(rect->cy, 500, cell) << c.what;
    EXPECT_GE(width, c.width - cell) << c.what;
    EXPECT_LE(width, c.width + 1.5 * cell) << c.what;
    EXPECT_GE(height, c.height - cell) << c.what;
    EXPECT_LE(height, c.height + 1.5 * cell) << c.what;
  }
  EXPECT_FALSE(TightestRect({}, cell).has_value());
}

} // namespace
} // namespace fq
