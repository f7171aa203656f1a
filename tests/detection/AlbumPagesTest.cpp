// Prints mounted on album pages, drawn here with exactly known geometry: the page's dots,
// printed band, punch holes and glare, a two-page spread's binding and cover band, and the
// lid beyond the pages.
#include "detection/AlbumPages.h"
#include "detection/refine/RefineSplits.h"

#include "PrintScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace fq {
namespace {

constexpr int kDpi = 300;

// Inches in pixels of the scenes.
constexpr double In(double inches) { return inches * kDpi; }

// A page's rectangle (upright, pixels) and its colour, blue, green, red.
struct TPage {
  double left, top, width, height;
  std::uint8_t colour[3];
};

TPrint PageAsPaper(const TPage& page) {
  TPrint paper{.cx = page.left + page.width / 2, .cy = page.top + page.height / 2, .width = page.width,
               .height = page.height, .textured = false};
  std::copy_n(page.colour, 3, paper.base);
  return paper;
}

// Prints of their own colours, each turned a little: one of 5 x 3.5 inch 0.9 inch below
// the page's top, and two of 3 x 2 side by side 0.6 inch below it, 0.2 inch apart.
std::vector<TPrint> PrintsOn(const TPage& page) {
  const double cx = page.left + page.width / 2;
  const double lower = page.top + In(0.9 + 3.5 + 0.6 + 1);
  std::vector<TPrint> prints{
      {.cx = cx, .cy = page.top + In(0.9 + 1.75), .width = In(5), .height = In(3.5), .angle = 0.7},
      {.cx = cx - In(1.6), .cy = lower, .width = In(3), .height = In(2), .angle = -1.2},
      {.cx = cx + In(1.6), .cy = lower, .width = In(3), .height = In(2), .angle = 1.6},
  };
  const std::uint8_t colours[3][3] = {{70, 120, 190}, {160, 90, 60}, {60, 150, 90}};
  for (std::size_t i = 0; i < prints.size(); ++i)
    std::copy_n(colours[i], 3, prints[i].base);
  return prints;
}

bool OnAPrint(const std::vector<TPrint>& prints, double x, double y, double margin) {
  return std::any_of(prints.begin(), prints.end(), [&](const TPrint& print) {
    return std::fabs(x - print.cx) < print.width / 2 + margin && std::fabs(y - print.cy) < print.height / 2 + margin;
  });
}

void Darken(TRaster& scan, int x, int y, double by) {
  if (x < 0 || y < 0 || x >= scan.Width() || y >= scan.Height())
    return;
  std::uint8_t* pixel = scan.Row(y) + 3 * x;
  for (int c = 0; c < 3; ++c)
    pixel[c] = static_cast<std::uint8_t>(std::clamp(pixel[c] - by, 0.0, 255.0));
}

// A band from (x0, y0) of the given size, darkened by `by` (negative: lighter).
void Band(TRaster& scan, double x0, double y0, double width, double height, double by) {
  for (int y = static_cast<int>(y0); y < static_cast<int>(y0 + height); ++y)
    for (int x = static_cast<int>(x0); x < static_cast<int>(x0 + width); ++x)
      Darken(scan, x, y, by);
}

// A grid of small darker dots over the page's paper, a tenth of an inch apart.
void DotThePage(TRaster& scan, const TPage& page, const std::vector<TPrint>& prints) {
  for (double y = page.top + In(0.05); y < page.top + page.height - In(0.05); y += In(0.1))
    for (double x = page.left + In(0.05); x < page.left + page.width - In(0.05); x += In(0.1))
      if (!OnAPrint(prints, x, y, In(0.04)))
        Band(scan, x - 1, y - 1, 3, 3, 18);
}

// Expects each print found, exactly: one split on it at IoU 0.95 or better.
void ExpectEveryPrint(const TSplitList& splits, const std::vector<TPrint>& prints, const std::string& what) {
  for (const TPrint& print : prints)
    EXPECT_GE(BestOverlap(splits, print), 0.95L) << what << ": the print at " << print.cx << ", " << print.cy;
  EXPECT_EQ(splits.size(), prints.size()) << what;
}

// The splits left of the given ones once every page among them gives way to the prints
// on it, and the trace of it.
TSplitList OnPages(const TRaster& scan, TSplitList splits, TRefineTrace* trace = nullptr) {
  TRefineTrace own;
  FindPrintsOnPages(scan, TCalibrationParams{}, kDpi, NoExpansion(), nullptr, splits, trace != nullptr ? *trace : own);
  return splits;
}

TFrame Over(const TPage& page) {
  return SplitAt(page.left + page.width / 2, page.top + page.height / 2, page.width, page.height, 0);
}

// A cream page 8 x 10 inch with dots, a printed band along its binding side with two
// punch holes in it, and a glare streak of glossy film across it, on a white lid that
// shows beyond the page. Detection takes the page for one print; the prints on it come
// out one by one once the page is their bed.
TEST(AlbumPages, PrintsOnADottedPageWithHolesAndGlareComeOutOneByOne) {
  const TPage page{In(0.25), In(0.5), In(8), In(10), {196, 226, 240}};
  const std::vector<TPrint> prints = PrintsOn(page);
  std::vector<TPrint> scene{PageAsPaper(page)};
  scene.insert(scene.end(), prints.begin(), prints.end());
  TRaster scan = DrawScene(static_cast<int>(In(8.5)), static_cast<int>(In(11)), 246, scene);
  DotThePage(scan, page, prints);
  Band(scan, page.left, page.top, In(0.3), page.height, 40); // the printed band
  for (const double holeY : {In(3.5), In(8)})                 // punch holes in it, the lid showing through
    for (int dy = -36; dy <= 36; ++dy)
      for (int dx = -36; dx <= 36; ++dx)
        if (dx * dx + dy * dy <= 36 * 36)
          std::fill_n(scan.Row(static_cast<int>(holeY) + dy) + 3 * (static_cast<int>(page.left + In(0.15)) + dx), 3,
                      dx * dx + dy * dy >= 31 * 31 ? 150 : 246);
  Band(scan, page.left, page.top + In(9.2), page.width, In(0.25), -18); // glare below the prints

  TRefineTrace trace;
  ExpectEveryPrint(OnPages(scan, {Over(page)}, &trace), prints, "with the page as bed");
  ASSERT_FALSE(trace.events.empty());
  EXPECT_EQ(trace.events.front().rule, "prints on a page");
  EXPECT_FALSE(trace.events.front().after.has_value());
  // Every print found there carries what refinement saw of it, on the scan.
  EXPECT_EQ(trace.outcome.size(), prints.size());
}

// A two-page spread: a grey binding between the pages and a dark cover band along their
// bottom, two prints on each page, on a white lid; detection takes the spread, its cover
// band with it, for one print.
TEST(AlbumPages, ASpreadWithItsBindingAndCoverBandGivesThePrintsOfBothPages) {
  const TPage left{In(0.3), In(0.5), In(8), In(8), {205, 232, 242}};
  const TPage right{In(8.5), In(0.5), In(8), In(8), {205, 232, 242}};
  std::vector<TPrint> prints;
  for (const TPage& page : {left, right}) {
    const std::vector<TPrint> on = PrintsOn(page);
    prints.insert(prints.end(), on.begin(), on.begin() + 2);
  }
  std::vector<TPrint> scene{PageAsPaper(left), PageAsPaper(right)};
  scene.insert(scene.end(), prints.begin(), prints.end());
  TRaster scan = DrawScene(static_cast<int>(In(16.8)), static_cast<int>(In(9.5)), 246, scene);
  DotThePage(scan, left, prints);
  DotThePage(scan, right, prints);
  for (int x = static_cast<int>(In(8.1)); x < static_cast<int>(In(8.7)); ++x) // the binding, darkest in its fold
    Band(scan, x, In(0.5), 1, In(8), 30 + 90 * (1 - std::fabs(x - In(8.4)) / In(0.3)));
  Band(scan, In(0.3), In(8.5), In(16.2), In(0.4), 200); // the cover band

  ExpectEveryPrint(OnPages(scan, {SplitAt(In(8.4), In(4.7), In(16.2), In(8.4), 0)}), prints, "a spread");
}

// A large print whose white border runs all round it has a page's margin, and two light
// rectangles in its picture are pieces detection finds in it alone; but the picture inside
// the border is found as one print covering most of it, and the print stays whole.
TEST(AlbumPages, AWhiteBorderedPrintStaysWhole) {
  const TPrint print{.cx = In(4), .cy = In(3), .width = In(7), .height = In(5), .angle = 0.5, .border = In(0.3)};
  TRaster scan = DrawScene(static_cast<int>(In(8)), static_cast<int>(In(6)), 236, {print});
  Band(scan, In(1.8), In(1.6), In(1.2), In(0.8), -120);
  Band(scan, In(4.6), In(3), In(1.4), In(0.9), -120);
  ASSERT_TRUE(PageColour(scan, SplitOf(print), kDpi).has_value()) << "the border is no page's margin: this test shows nothing";
  const TSplitList splits = OnPages(scan, {SplitOf(print)});
  ASSERT_EQ(splits.size(), 1u);
  ExpectNear(splits[0], SplitOf(print), 0.01, 0.01, "the print");
}

// A print a strip of page away from a printed band along the page's edge: the bed map
// beside the print is filled in from the band's plain cells too, and a walk out that ends
// on the band took it for bed and the strip for the print's. The strip has the bed's
// typical colour, the band another hue: the print ends at its own edge.
TEST(AlbumPages, APrintBesideAPrintedBandEndsAtItsOwnEdge) {
  TPrint band{.cx = In(1.25), .cy = In(3), .width = In(0.5), .height = In(5.6), .textured = false, .edgeShadow = false};
  band.base[0] = 200;
  band.base[1] = 205;
  band.base[2] = 236;
  const TPrint print{.cx = In(3.7), .cy = In(3), .width = In(4), .height = In(3), .angle = 0.4};
  const TRaster scan = DrawScene(static_cast<int>(In(6.5)), static_cast<int>(In(6)), 238, {band, print});
  for (const double off : {-8.0, 8.0}) {
    const TSplitList refined =
        RefineSplits(scan, {SplitAt(print.cx + off, print.cy, print.width + 2 * off, print.height, 0.4)}, kDpi,
                     NoExpansion());
    ASSERT_EQ(refined.size(), 1u) << off;
    ExpectNear(refined[0], SplitOf(print), 3, 0.3, "fitted " + std::to_string(off) + " px wide of the print");
  }
}

} // namespace
} // namespace fq
