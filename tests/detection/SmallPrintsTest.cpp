// Small prints (passport, photo-booth and wallet photos) laid close together in rows, on
// scenes drawn here with exactly known geometry.
#include "detection/refine/BedMap.h"
#include "detection/refine/RefineSplits.h"
#include "detection/refine/WhiteBorders.h"

#include "PrintScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace fq {
namespace {

// Prints in a grid of rows and columns, gap pixels apart, the first one's top-left
// corner at (left, top); each a picture of its own colour, well off a dark or grey lid's,
// turned by its own small angle.
std::vector<TPrint> Grid(int columns, int rows, double width, double height, double gap, double left, double top) {
  std::vector<TPrint> prints;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      const int i = row * columns + column;
      TPrint print{.cx = left + column * (width + gap) + width / 2,
                   .cy = top + row * (height + gap) + height / 2,
                   .width = width,
                   .height = height,
                   .angle = 0.2 * ((i * 7) % 5 - 2)};
      print.base[0] = static_cast<std::uint8_t>(90 + (i * 53) % 140);
      print.base[1] = static_cast<std::uint8_t>(90 + (i * 97) % 140);
      print.base[2] = static_cast<std::uint8_t>(90 + (i * 31) % 140);
      prints.push_back(print);
    }
  return prints;
}

// Expects one refined split on each print, in any order.
void ExpectPrintByPrint(const TSplitList& refined, const std::vector<TPrint>& prints, const std::string& what) {
  ASSERT_EQ(refined.size(), prints.size()) << what;
  for (const TPrint& print : prints) {
    const auto on = std::find_if(refined.begin(), refined.end(), [&](const TFrame& split) {
      return std::hypot(static_cast<double>(split.centerpt.X) - print.cx,
                        static_cast<double>(split.centerpt.Y) - print.cy) < 20;
    });
    ASSERT_NE(on, refined.end()) << what << ": no split on the print at " << print.cx << ", " << print.cy;
    ExpectNear(*on, SplitOf(print), 3.0, 0.3, what);
  }
}

// Small prints laid in rows with strips of bed between them, proposed as one split,
// come out print by print: every strip of bed is a cut, however many cuts it takes, and
// however narrow; prints in a row share their angle and lines without being one print,
// and the strip of bed all round a print is no white border of its.
TEST(SmallPrints, RowsOfSmallPrintsComeOutPrintByPrint) {
  struct Case {
    const char* what;
    int columns, rows;
    double width, height, gap; // pixels at 300 dpi
    int bed;
  };
  const std::vector<Case> cases{
      {"photo-booth prints in two rows of three on a dark lid", 3, 2, 600, 450, 90, 40},
      {"wallet prints in three rows of two on grey", 2, 3, 750, 525, 90, 128},
      {"passport photos in a row of five on white", 5, 1, 414, 531, 90, 238},
      // Sheets as people lay them, a strip of bed 0.08 to 0.1 inch wide between prints:
      // a cell or two of the content grid, each print skewed its own way.
      {"passport photos in four rows of five 0.1 inch apart on white", 5, 4, 414, 531, 30, 238},
      {"wallet prints in three rows of four 0.08 inch apart on a dark lid", 4, 3, 750, 525, 24, 40},
      {"photo-booth prints in two rows of three 0.08 inch apart on grey", 3, 2, 600, 450, 24, 150},
  };
  for (const Case& c : cases) {
    const std::vector<TPrint> prints = Grid(c.columns, c.rows, c.width, c.height, c.gap, 120, 140);
    const double sheetWidth = c.columns * (c.width + c.gap) - c.gap;
    const double sheetHeight = c.rows * (c.height + c.gap) - c.gap;
    const TRaster scan = DrawScene(static_cast<int>(sheetWidth + 240), static_cast<int>(sheetHeight + 280), c.bed, prints);
    const TFrame proposal = SplitAt(120 + sheetWidth / 2, 140 + sheetHeight / 2, sheetWidth + 20, sheetHeight + 20, 0);
    ExpectPrintByPrint(RefineSplits(scan, {proposal}, 300, NoExpansion()), prints, c.what);
  }
}

// A sheet of passport photos 0.1 inch from the scan's top and left edges, proposed as one
// split: the prints along the edges end at their own paper edges, not at the scan's.
TEST(SmallPrints, SheetAgainstTheScansEdgeComesOutPrintByPrint) {
  const std::vector<TPrint> prints = Grid(3, 2, 414, 531, 30, 30, 30);
  const TRaster scan = DrawScene(1600, 1400, 238, prints);
  const TFrame proposal = SplitAt(30 + 1302 / 2.0, 30 + 1092 / 2.0, 1302 + 40, 1092 + 40, 0);
  ExpectPrintByPrint(RefineSplits(scan, {proposal}, 300, NoExpansion()), prints, "a sheet in the scan's corner");
}

// A print that detection missed, 0.1 inch beside one it found, with a plain part reaching
// its paper's edge: all of it a dark brown, or a face on a plain light grey backdrop (a
// passport photo; the grey is a shade of the lid's white). The bed map made round the
// split found would take that plain colour for bed, and the found print's side would
// walk to the missed one's edge. Both come out on their own edges.
TEST(SmallPrints, MissedPlainPrintCloseBesideAFoundOneLeavesItsEdgeAlone) {
  struct Case {
    const char* what;
    TPrint missed;
  };
  const TPrint found{.cx = 400, .cy = 420, .width = 531, .height = 414, .angle = 0.3};
  for (const Case& c : {Case{"plain brown", {.cx = 961, .cy = 420, .width = 531, .height = 414, .angle = -0.2,
                                             .base = {110, 60, 40}, .textured = false}},
                        Case{"face on a grey backdrop", {.cx = 996, .cy = 420, .width = 600, .height = 480,
                                                         .angle = -0.2, .border = 60, .borderLevel = 222}}}) {
    const TRaster scan = DrawScene(1600, 900, 238, {found, c.missed});
    const TSplitList refined = RefineSplits(scan, {SplitOf(found)}, 300, NoExpansion());
    ExpectPrintByPrint(refined, {found, c.missed}, c.what);
  }
}

// Wallet prints in a column 0.08 inch apart on a white lid, the upper one with a white
// border a little lighter than the lid: the walk from the lower print's top starts on
// that border, which passes for bed, and finds the upper print's edge first; the strip
// of bed nearer in tells it that edge is the neighbour's.
TEST(SmallPrints, WalkPastANeighboursLightBorderFindsItsOwnEdge) {
  std::vector<TPrint> prints = Grid(1, 2, 750, 525, 24, 200, 200);
  prints[0].border = 45;
  prints[0].borderLevel = 252;
  const TRaster scan = DrawScene(1150, 1500, 238, prints);
  ExpectPrintByPrint(RefineSplits(scan, {SplitOf(prints[0]), SplitOf(prints[1])}, 300, NoExpansion()), prints,
                     "a print close below a bordered one");
}

// Two prints in a column 0.08 inch apart on a white lid, the upper one's picture with a
// margin of the lid's own colour and no shadow at its paper's edge: its margin and the
// strip of bed run together into one band, which a border grown over would carry into
// the print below. The two come apart, the upper one without the margin it cannot show.
TEST(SmallPrints, LightMarginRunningIntoTheStripKeepsPrintsApart) {
  std::vector<TPrint> prints = Grid(1, 2, 750, 525, 24, 200, 200);
  prints[0].border = 40;
  prints[0].borderLevel = 238;
  prints[0].edgeShadow = false;
  const TRaster scan = DrawScene(1150, 1500, 238, prints);
  const TSplitList refined = RefineSplits(scan, {SplitAt(200 + 375, 200 + 537, 770, 1094, 0)}, 300, NoExpansion());
  ASSERT_EQ(refined.size(), 2u);
  const TPrint picture{.cx = prints[0].cx, .cy = prints[0].cy, .width = 750 - 80, .height = 525 - 80,
                       .angle = prints[0].angle};
  EXPECT_GE(BestOverlap(refined, picture), 0.95L);
  EXPECT_GE(BestOverlap(refined, prints[1]), 0.98L);
}

// Prints in a row 0.1 inch apart, each found on its own, with pictures close to the lid's
// colour: the first one's side shows only as a faint step, and the second one's picture
// steps away from the lid strongly just beyond, across a strip of plain lid. That step is
// the neighbour's edge, not the far edge of a faded picture: with no trace of a picture
// in the strip between, the first print keeps its side.
TEST(SmallPrints, SideNextToANeighboursEdgeDoesNotGrowAcrossTheStrip) {
  struct Case {
    const char* what;
    int bed;
    std::uint8_t first, second;
  };
  for (const Case& c : {Case{"dark grey beside black on a dark lid", 30, 40, 4},
                        Case{"light grey beside white on a white lid", 238, 228, 254},
                        Case{"white beside dark on a white lid", 238, 246, 60}}) {
    std::vector<TPrint> prints = Grid(2, 1, 450, 600, 30, 150, 150);
    for (std::size_t i = 0; i < 2; ++i) {
      const std::uint8_t level = i == 0 ? c.first : c.second;
      prints[i].base[0] = prints[i].base[1] = prints[i].base[2] = level;
      prints[i].edgeShadow = false;
    }
    const TRaster scan = DrawScene(1350, 900, c.bed, prints);
    const TSplitList refined = RefineSplits(scan, {SplitOf(prints[0]), SplitOf(prints[1])}, 300, NoExpansion());
    ASSERT_EQ(refined.size(), 2u) << c.what;
    EXPECT_GE(BestOverlap(refined, prints[0]), 0.98L) << c.what;
    EXPECT_GE(BestOverlap(refined, prints[1]), 0.98L) << c.what;
  }
}

// Passport photos whose plain backdrop above the head reaches the paper's top edge, a
// few levels off the lid's colour (darker or lighter), found without it: the backdrop's
// faint step to the lid shows on the profile along the whole side, and the top goes out
// to it. A print beside it 0.1 inch away keeps the strip of lid between them out.
TEST(SmallPrints, PlainBackdropUpToThePapersEdgeIsPartOfThePrint) {
  struct Case {
    const char* what;
    int bed;
    double backdrop;
  };
  for (const Case& c : {Case{"grey backdrop on a white lid", 238, 228}, Case{"white backdrop on a grey lid", 228, 238},
                        Case{"light backdrop on a white lid", 240, 248}}) {
    std::vector<TPrint> prints = Grid(2, 1, 414, 531, 30, 150, 150);
    prints[0].border = 60;
    prints[0].headRound = 120;
    prints[0].borderLevel = c.backdrop;
    prints[0].borderSides = 2;
    prints[0].edgeShadow = false;
    const TRaster scan = DrawScene(1200, 850, c.bed, prints);
    const TPrint& passport = prints[0];
    const TFrame withoutBackdrop =
        SplitAt(passport.cx, passport.cy + 30, passport.width, passport.height - 60, passport.angle);
    const TSplitList refined = RefineSplits(scan, {withoutBackdrop, SplitOf(prints[1])}, 300, NoExpansion());
    ExpectPrintByPrint(refined, prints, c.what);
  }
}

// A passport photo (1.38 x 1.77 inch) that detection missed beside a print it found is
// found in the content no split covers: no real print is smaller than 1.2 inch.
TEST(SmallPrints, MissedPassportPhotoIsFound) {
  const TPrint found{.cx = 500, .cy = 500, .width = 760, .height = 560, .angle = 0.4};
  const TPrint passport{.cx = 1150, .cy = 480, .width = 414, .height = 531, .angle = -0.5, .base = {170, 90, 40}};
  const TRaster scan = DrawScene(1500, 1000, 40, {found, passport});
  const TSplitList refined = RefineSplits(scan, {SplitOf(found)}, 300, NoExpansion());
  ExpectPrintByPrint(refined, {found, passport}, "a passport photo beside a print found");
}

// A large print crossed by a band of the white lid's own colour (a white wall, a white
// pole lying across it) stays one split: its paper's sides run on across the band as
// shadow lines, where between two prints in a row lies only the lid. A band one cell of
// the content grid wide is a gap as much as a wide one.
TEST(SmallPrints, PrintCrossedByABandOfBedColourStaysWhole) {
  for (const double band : {60.0, 12.0}) {
    const TPrint print{.cx = 600, .cy = 640, .width = 760, .height = 1000, .angle = 0, .bandAt = -60,
                       .bandHeight = band, .bandLevel = 238};
    const TRaster scan = DrawScene(1200, 1300, 238, {print});
    const TSplitList refined = RefineSplits(scan, {SplitAt(600, 640, 780, 1020, 0)}, 300, NoExpansion());
    ASSERT_EQ(refined.size(), 1u) << band;
    ExpectNear(refined[0], SplitOf(print), 2.0, 0.1, "a band of bed colour across a print");
  }
}

// The strip of bed all round a print in the middle of a sheet, one width on every side,
// is no white border: it ends in the neighbours' pictures, not in the paper's edge with
// bed beyond, nor in the neighbours' own white borders, a few levels off the lid's white.
// Nor is a strip of a dark lid, which is no paper at all.
TEST(SmallPrints, StripOfBedRoundAPrintInASheetIsNoBorder) {
  struct Case {
    const char* what;
    int bed;
    double neighbourBorder;
  };
  for (const Case& c : {Case{"white lid", 238, 0}, Case{"dark lid", 40, 0},
                        Case{"white lid, neighbours with white borders", 238, 30}}) {
    std::vector<TPrint> prints = Grid(3, 3, 414, 531, 30, 100, 100);
    for (std::size_t i = 0; i < prints.size(); ++i)
      if (i != 4) {
        prints[i].border = c.neighbourBorder;
        prints[i].borderLevel = 246;
      }
    const TRaster scan = DrawScene(1500, 1900, c.bed, prints);
    const TFrame middle = SplitOf(prints[4]);
    TSplitList all;
    for (const TPrint& print : prints)
      all.push_back(SplitOf(print));
    EXPECT_FALSE(GrowToWhiteBorder(scan, TBedMap(scan, all, 32, 48), EdgeRectOf(middle), 1.0).has_value()) << c.what;
  }
}

} // namespace
} // namespace fq
