// The scan view: its scale, the conversions between screen and scan, the splitter width
// for a new scan, what it paints (the scan, the outlines, the marks, the numbers) and the
// area-averaged reduction of the scan.
#include "workspace/ScanView.h"

#include "imaging/Raster.h"
#include "imaging/WorkPool.h"
#include "support/TestSplit.h"
#include "workspace/SplitDoubts.h"

#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using fq::TFrame;
using fq::TRaster;
using fq::TScanView;
using fq::test::SplitAt;

// The scan's colour in the painting tests, distinct from every colour of the drawing.
constexpr std::uint8_t kScanRed = 180, kScanGreen = 200, kScanBlue = 230;
const QRgb kScanRgb = qRgb(kScanRed, kScanGreen, kScanBlue);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kFrameRgb = qRgb(68, 68, 68);
const QRgb kSelectionRgb = qRgb(43, 87, 154);

TRaster Solid(int width, int height) {
  TRaster raster(width, height);
  raster.Fill(kScanBlue, kScanGreen, kScanRed);
  return raster;
}

// The view rendered into a picture first filled with magenta, so that a pixel the view
// leaves unpainted shows.
QImage Render(TScanView& view) {
  QImage image(view.size(), QImage::Format_RGB32);
  image.fill(qRgb(255, 0, 255));
  view.render(&image);
  return image;
}

QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xff000000u; }

std::string Text(QRgb rgb) {
  return std::to_string(qRed(rgb)) + "," + std::to_string(qGreen(rgb)) + "," + std::to_string(qBlue(rgb));
}

int Count(const QImage& image, QRect area, const std::function<bool(QRgb)>& matches) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      count += matches(At(image, x, y)) ? 1 : 0;
  return count;
}

std::function<bool(QRgb)> Is(QRgb wanted) {
  return [wanted](QRgb rgb) { return rgb == wanted; };
}

// --- Scale ---

struct TScaleCase {
  const char* name;
  int viewWidth, viewHeight, W, H;
  long double rx;
  int imageWidth, imageHeight;
};

TEST(ScanViewScale, FitsTheScanAndSizesThePicture) {
  const std::vector<TScaleCase> cases = {
      // Wider than the view: the full width, white below.
      {"wide", 400, 300, 800, 200, 0.5L, 400, 100},
      {"wide, height 100.5 rounds to even", 400, 300, 800, 201, 0.5L, 400, 100},
      {"wide, height 101.5 rounds to even", 400, 300, 800, 203, 0.5L, 400, 102},
      // Taller: the full height, white to the right.
      {"tall", 400, 300, 200, 900, 300.0L / 900.0L, 67, 300},
      {"tall, width 100.5 rounds to even", 400, 300, 201, 600, 0.5L, 100, 300},
      // An exact fit takes the second form: the full height.
      {"exact fit, reduced", 400, 300, 800, 600, 0.5L, 400, 300},
      {"exact fit, enlarged", 400, 300, 200, 150, 2.0L, 400, 300},
  };
  for (const TScaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TRaster raster = Solid(4, 4);
    TScanView view;
    view.resize(c.viewWidth, c.viewHeight);
    view.SetScan(&raster, c.W, c.H);
    view.UpdateScale();
    EXPECT_EQ(view.Rx(), c.rx);
    EXPECT_EQ(view.Rrx(), 1 / c.rx);
    EXPECT_EQ(view.ImageSize(), QSize(c.imageWidth, c.imageHeight));
  }
}

TEST(ScanViewScale, IsOneAndNothingIsShownWithoutAScan) {
  const TRaster raster = Solid(4, 4);
  const TRaster empty;
  struct TCase {
    const char* name;
    const TRaster* raster;
    int W, H;
    bool scaled; // rx follows W and H even though nothing is shown
  };
  const std::vector<TCase> cases = {
      {"no raster, no size", nullptr, 0, 0, false},
      {"a raster but no size", &raster, 0, 0, false},
      {"a raster, no height", &raster, 800, 0, false},
      {"a size but no raster", nullptr, 800, 600, true},
      {"a size and an empty raster", &empty, 800, 600, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TScanView view;
    view.resize(400, 300);
    view.SetScan(c.raster, c.W, c.H);
    view.UpdateScale();
    EXPECT_EQ(view.Rx(), c.scaled ? 0.5L : 1.0L);
    EXPECT_EQ(view.Rrx(), c.scaled ? 2.0L : 1.0L);
    EXPECT_TRUE(view.ImageSize().isEmpty());
  }
}

TEST(ScanViewScale, AViewOfNoAreaKeepsAFiniteScale) {
  const TRaster raster = Solid(4, 4);
  TScanView view;
  view.resize(0, 300);
  view.SetScan(&raster, 800, 600);
  view.UpdateScale();
  EXPECT_EQ(view.Rx(), 1.0L);
  EXPECT_EQ(view.Rrx(), 1.0L);
  EXPECT_TRUE(view.ImageSize().isEmpty());
  EXPECT_EQ(view.ScreenToScan(QPoint(10, 20)), (fq::TPoint{10, 20}));
}

// --- Conversions ---

TEST(ScanViewConversion, RoundsHalvesToEven) {
  const TRaster raster = Solid(4, 4);
  TScanView view;
  view.resize(400, 300);

  // rx = 0.5: scan to screen halves.
  view.SetScan(&raster, 800, 600);
  view.UpdateScale();
  struct TToScreen {
    fq::TFPoint scan;
    QPoint screen;
  };
  for (const TToScreen& c : std::vector<TToScreen>{
           {{5, 7}, {2, 4}},       // 2.5 -> 2, 3.5 -> 4
           {{4.6L, -5}, {2, -2}},  // 2.3 -> 2, -2.5 -> -2
           {{-3, 1}, {-2, 0}},     // -1.5 -> -2, 0.5 -> 0
           {{800, 600}, {400, 300}},
       }) {
    EXPECT_EQ(view.ScanToScreen(c.scan), c.screen) << double(c.scan.X) << "," << double(c.scan.Y);
  }
  EXPECT_EQ(view.ScreenToScan(QPoint(3, 4)), (fq::TPoint{6, 8}));

  // rx = 2, rrx = 0.5: screen to scan halves.
  view.SetScan(&raster, 200, 150);
  view.UpdateScale();
  struct TToScan {
    QPoint screen;
    fq::TPoint scan;
  };
  for (const TToScan& c : std::vector<TToScan>{
           {{5, 7}, {2, 4}},
           {{-3, 1}, {-2, 0}},
           {{-5, 9}, {-2, 4}},
           {{400, 300}, {200, 150}},
       }) {
    EXPECT_EQ(view.ScreenToScan(c.screen), c.scan) << c.screen.x() << "," << c.screen.y();
  }
  EXPECT_EQ(view.ScanToScreen({2.25L, 1.75L}), QPoint(4, 4)); // 4.5 -> 4, 3.5 -> 4
}

// --- Splitter ---

TEST(ScanViewSplitter, WidthForANewScan) {
  struct TCase {
    const char* name;
    int panelHeight, W, H, clientWidth, expected;
  };
  const std::vector<TCase> cases = {
      {"asks 600, capped at 45 % of 1000", 400, 3000, 2000, 1000, 450},
      {"asks what fits under the cap", 500, 2100, 2000, 1200, 525},
      {"asks 150, gets the floor", 300, 1000, 2000, 1000, 400},
      {"cap below the floor, gets the floor", 400, 3000, 2000, 600, 400},
      {"601.5 rounds to 602", 401, 3, 2, 2000, 602},
      {"604.5 rounds to 604", 403, 3, 2, 2000, 604},
      {"45 % of 1330 is 598.5, rounds to 598", 1000, 3000, 2000, 1330, 598},
      {"45 % of 1350 is 607.5, rounds to 608", 1000, 3000, 2000, 1350, 608},
      {"product beyond 32 bits", 2'000'000'000, 2'000'000'000, 1, 10'000, 4500},
      {"no width", 400, 0, 2000, 1000, -1},
      {"no height", 400, 3000, 0, 1000, -1},
      {"negative width", 400, -5, 2000, 1000, -1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(fq::AutoSplitterWidth(c.panelHeight, c.W, c.H, c.clientWidth), c.expected) << c.name;
  }
}

TEST(ScanViewColour, SelectionColourOnlyForTheSelectedSplit) {
  EXPECT_EQ(fq::FrameColor(2, 2), QColor(43, 87, 154));
  EXPECT_EQ(fq::FrameColor(1, 2), QColor(68, 68, 68));
  EXPECT_EQ(fq::FrameColor(0, -1), QColor(68, 68, 68));
}

// --- Painting ---

// A 400 x 300 view of an 800 x 600 scan: rx = 0.5, the picture fills the view.
struct TPaintFixture {
  TRaster raster = Solid(800, 600);
  fq::TSplitList splits;
  TScanView view;

  TPaintFixture() {
    view.resize(400, 300);
    view.SetScan(&raster, 800, 600);
    view.SetSplits(&splits);
  }
};

// Split centred at scan (300, 300), 200 x 160: on screen (100, 110) to (200, 190).
TFrame PlainSplit() { return SplitAt(300, 300, 200, 160); }

TEST(ScanViewPaint, ShowsTheScanWithAThickFrameAndAWhiteCentreLine) {
  TPaintFixture f;
  f.splits = {PlainSplit()};
  const QImage image = Render(f.view);

  EXPECT_EQ(Count(image, image.rect(), Is(qRgb(255, 0, 255))), 0) << "every pixel is painted";
  EXPECT_EQ(Text(At(image, 10, 10)), Text(kScanRgb)) << "the scan";
  EXPECT_EQ(Text(At(image, 150, 150)), Text(kScanRgb)) << "the outline is not filled";
  struct TProbe {
    const char* where;
    int x, y;
    QRgb expected;
  };
  for (const TProbe& p : std::vector<TProbe>{
           {"top edge, centre line", 150, 110, kWhite},
           {"top edge, above the line", 150, 109, kFrameRgb},
           {"top edge, below the line", 150, 111, kFrameRgb},
           {"top edge, 4 above", 150, 106, kScanRgb},
           {"top edge, 4 below", 150, 114, kScanRgb},
           {"left edge, centre line", 100, 150, kWhite},
           {"left edge, outside", 99, 150, kFrameRgb},
           {"left edge, inside", 101, 150, kFrameRgb},
           {"bottom edge, centre line", 150, 190, kWhite},
           {"right edge, centre line", 200, 150, kWhite},
           {"right edge, 4 inside", 196, 150, kScanRgb},
       }) {
    EXPECT_EQ(Text(At(image, p.x, p.y)), Text(p.expected)) << p.where;
  }
}

TEST(ScanViewPaint, FollowsTheSkewAngle) {
  TPaintFixture f;
  // Turned by 90 degrees, the 200 x 160 split stands 160 wide and 200 high on the
  // scan: on screen (110, 100) to (190, 200).
  f.splits = {SplitAt(300, 300, 200, 160, 90)};
  const QImage image = Render(f.view);
  EXPECT_EQ(Text(At(image, 150, 100)), Text(kWhite));
  EXPECT_EQ(Text(At(image, 110, 150)), Text(kWhite));
  EXPECT_EQ(Text(At(image, 150, 110)), Text(kScanRgb)) << "where the unturned top edge would be";
}

TEST(ScanViewPaint, ATurnedOutlineIsSmoothAndAnUprightOneHardEdged) {
  // Pixels that are none of the scan, the frame colour and white are blends: only a
  // smoothed line leaves them.
  const auto blends = [](const QImage& image) {
    return Count(image, QRect(60, 60, 280, 180), [](QRgb rgb) {
      return rgb != kScanRgb && rgb != kFrameRgb && rgb != kWhite;
    });
  };
  TPaintFixture turned;
  turned.splits = {SplitAt(400, 300, 300, 200, 12)};
  EXPECT_GT(blends(Render(turned.view)), 100);

  TPaintFixture upright;
  upright.splits = {PlainSplit()};
  EXPECT_EQ(blends(Render(upright.view)), 0);
}

TEST(ScanViewPaint, TheSelectedSplitLiesOnTop) {
  // Split 0's left edge (screen x = 150) crosses split 1's top edge (screen y = 110).
  // At (151, 109) both thick lines cover the pixel and neither white line does.
  struct TCase {
    int selected;
    QRgb expected;
  };
  for (const TCase& c : std::vector<TCase>{
           {0, kSelectionRgb}, // selected, so drawn after split 1
           {1, kSelectionRgb},
           {-1, kFrameRgb},    // index order: split 1 last
       }) {
    SCOPED_TRACE(c.selected);
    TPaintFixture f;
    f.splits = {SplitAt(360, 300, 120, 300), PlainSplit()};
    f.view.SetSelected(c.selected);
    const QImage image = Render(f.view);
    EXPECT_EQ(Text(At(image, 151, 109)), Text(c.expected));
    EXPECT_EQ(Text(At(image, 150, 110)), Text(kWhite));
  }
}

TEST(ScanViewPaint, NothingOfASplitOutsideThePicture) {
  // An 800 x 400 scan in the 400 x 300 view: the picture is 400 x 200, white below.
  TRaster raster = Solid(800, 400);
  fq::TSplitList splits = {SplitAt(300, 350, 200, 160)}; // on screen y 135 to 215
  TScanView view;
  view.resize(400, 300);
  view.SetScan(&raster, 800, 400);
  view.SetSplits(&splits);
  const QImage image = Render(view);
  EXPECT_EQ(Text(At(image, 99, 195)), Text(kFrameRgb)) << "left edge inside the picture";
  EXPECT_EQ(Text(At(image, 99, 205)), Text(kWhite)) << "left edge below the picture";
  EXPECT_EQ(Count(image, QRect(0, 200, 400, 100), Is(kWhite)), 400 * 100);
}

TEST(ScanViewPaint, NothingIsPaintedWithoutAScan) {
  const TRaster raster = Solid(800, 600);
  const TRaster empty;
  fq::TSplitList splits = {PlainSplit()};
  struct TCase {
    const char* name;
    const TRaster* raster;
    int W, H;
  };
  for (const TCase& c : std::vector<TCase>{
           {"no raster", nullptr, 800, 600},
           {"empty raster", &empty, 800, 600},
           {"no scan size", &raster, 0, 0},
       }) {
    SCOPED_TRACE(c.name);
    TScanView view;
    view.resize(400, 300);
    view.SetScan(c.raster, c.W, c.H);
    view.SetSplits(&splits);
    view.SetShowNumber(true);
    const QImage image = Render(view);
    EXPECT_EQ(Count(image, image.rect(), Is(kWhite)), 400 * 300);
  }
}

// The bottom-left corner of PlainSplit is at screen (100, 190): the mark is the circle
// in the square (100, 178) to (124, 202).
TEST(ScanViewPaint, TurnOrMirrorMarkAtTheBottomLeftCorner) {
  struct TCase {
    const char* name;
    fq::TRotations rotate;
    bool fliphorz, flipvert, marked;
  };
  // Below the thick bottom edge, inside the circle: the white fill and the ring.
  const QRect belowEdge(103, 194, 19, 8);
  // Above the edge, inside the ring: where the "*" stands.
  const QRect star(106, 180, 13, 8);
  const auto dark = [](QRgb rgb) { return qRed(rgb) < 120 && qGreen(rgb) < 120 && qBlue(rgb) < 120; };
  for (const TCase& c : std::vector<TCase>{
           {"no turn, no mirror", fq::rotNone, false, false, false},
           {"turned right", fq::rotRight, false, false, true},
           {"turned left", fq::rotLeft, false, false, true},
           {"turned 180", fq::rot180, false, false, true},
           {"mirrored top-bottom", fq::rotNone, true, false, true},
           {"mirrored left-right", fq::rotNone, false, true, true},
       }) {
    SCOPED_TRACE(c.name);
    TPaintFixture f;
    f.splits = {SplitAt(300, 300, 200, 160, 0, {.rotate = c.rotate, .fliphorz = c.fliphorz, .flipvert = c.flipvert})};
    const QImage image = Render(f.view);
    if (c.marked) {
      EXPECT_GT(Count(image, belowEdge, Is(kWhite)), 20);
      EXPECT_GT(Count(image, belowEdge, dark), 0) << "the ring";
      EXPECT_GT(Count(image, star, Is(kFrameRgb)), 5) << "the star";
      EXPECT_EQ(Text(At(image, 130, 196)), Text(kScanRgb)) << "right of the circle";
    } else {
      EXPECT_EQ(Count(image, belowEdge, Is(kScanRgb)), belowEdge.width() * belowEdge.height());
      EXPECT_EQ(Count(image, star, Is(kScanRgb)), star.width() * star.height());
    }
  }
}

TEST(ScanViewPaint, MarkOfTheSelectedSplitInTheSelectionColour) {
  TPaintFixture f;
  f.splits = {SplitAt(300, 300, 200, 160, 0, {.rotate = fq::rotRight})};
  f.view.SetSelected(0);
  const QImage image = Render(f.view);
  EXPECT_GT(Count(image, QRect(106, 180, 13, 8), Is(kSelectionRgb)), 5);
  EXPECT_EQ(Count(image, QRect(100, 176, 26, 28), Is(kFrameRgb)), 0);
}

// The extent of the pixels that are not `background` along a row or a column.
std::pair<int, int> Extent(const QImage& image, bool row, int at, int from, int to, QRgb background) {
  int first = -1, last = -1;
  for (int k = from; k < to; ++k) {
    const QRgb rgb = row ? At(image, k, at) : At(image, at, k);
    if (rgb != background) {
      if (first < 0)
        first = k;
      last = k;
    }
  }
  return {first, last};
}

TEST(ScanViewPaint, MarkLeftOfTheViewIsDrawnAtTheLeftEdge) {
  TPaintFixture f;
  // Bottom-left corner at scan (-60, 380): screen (-30, 190). The circle's centre moves
  // to (12, 190).
  f.splits = {SplitAt(40, 300, 200, 160, 0, {.rotate = fq::rotLeft})};
  const QImage image = Render(f.view);
  const auto [first, last] = Extent(image, true, 196, 0, 60, kScanRgb);
  ASSERT_GE(first, 0) << "a mark below the bottom edge";
  EXPECT_NEAR((first + last) / 2.0, 12.0, 1.0);
  EXPECT_LE(last, 24);
  EXPECT_GT(Count(image, QRect(3, 194, 19, 8), Is(kWhite)), 20) << "the circle's fill";
}

TEST(ScanViewPaint, MarkBelowThePictureIsDrawnTwelvePixelsAboveItsBottom) {
  // The 400 x 200 picture of an 800 x 400 scan; the split's bottom-left corner is at
  // screen (100, 215), below the picture: the circle's centre moves to (112, 188).
  TRaster raster = Solid(800, 400);
  fq::TSplitList splits = {SplitAt(300, 350, 200, 160, 0, {.rotate = fq::rotRight})};
  TScanView view;
  view.resize(400, 300);
  view.SetScan(&raster, 800, 400);
  view.SetSplits(&splits);
  const QImage image = Render(view);
  const auto [first, last] = Extent(image, false, 122, 150, 200, kScanRgb);
  ASSERT_GE(first, 0) << "a mark inside the picture";
  EXPECT_NEAR((first + last) / 2.0, 188.0, 1.0);
  EXPECT_GT(Count(image, QRect(103, 190, 19, 8), Is(kWhite)), 20) << "the circle's fill";
}

TEST(ScanViewPaint, NumberOnlyWithShowNumber) {
  struct TCase {
    const char* name;
    bool show;
    int selected;
    QRgb rim; // 0: no number
  };
  // Around the centre of PlainSplit, screen (150, 150), clear of its outline.
  const QRect around(125, 125, 51, 51);
  for (const TCase& c : std::vector<TCase>{
           {"hidden", false, -1, 0},
           {"hidden, selected", false, 0, 0},
           {"shown", true, -1, kBlack},
           {"shown, selected", true, 0, kSelectionRgb},
       }) {
    SCOPED_TRACE(c.name);
    TPaintFixture f;
    f.splits = {PlainSplit()};
    f.view.SetShowNumber(c.show);
    f.view.SetSelected(c.selected);
    const QImage image = Render(f.view);
    if (c.rim == 0) {
      EXPECT_EQ(Count(image, around, Is(kScanRgb)), around.width() * around.height());
      continue;
    }
    EXPECT_GT(Count(image, around, Is(kWhite)), 20) << "the digit";
    EXPECT_GT(Count(image, around, Is(c.rim)), 20) << "its rim";
    EXPECT_EQ(Count(image, around, Is(c.rim == kBlack ? kSelectionRgb : kBlack)), 0);
    const auto [first, last] = Extent(image, true, 150, 125, 176, kScanRgb);
    EXPECT_NEAR((first + last) / 2.0, 150.0, 3.0) << "centred on the split";
  }
}

TEST(ScanViewPaint, DebugCornersAreSmallRedMarks) {
  TPaintFixture f;
  const QRect around(292, 42, 17, 17); // about screen (300, 50)
  f.view.SetDebugCorners({QPointF(600, 100)});
  EXPECT_GT(Count(Render(f.view), around, Is(qRgb(255, 0, 0))), 6);
  f.view.SetDebugCorners({});
  EXPECT_EQ(Count(Render(f.view), around, Is(qRgb(255, 0, 0))), 0);
}

// --- The reduced scan ---

TEST(ScanViewCache, FollowsTheScanAndTheViewSize) {
  TPaintFixture f;
  Render(f.view);
  ASSERT_EQ(f.view.CachedScan().size(), QSize(400, 300));
  const uchar* first = f.view.CachedScan().constBits();

  // The same scan again (as the window does on every change) keeps the copy.
  f.view.SetScan(&f.raster, 800, 600);
  Render(f.view);
  EXPECT_EQ(f.view.CachedScan().constBits(), first);

  // A new scan in the same raster is seen.
  f.raster.Fill(10, 20, 30);
  f.view.SetScan(&f.raster, 800, 600);
  EXPECT_EQ(Text(At(Render(f.view), 10, 10)), Text(qRgb(30, 20, 10)));

  // Pixels changed in place, where the view is told.
  for (int y = 0; y < 2; ++y) {
    std::uint8_t* row = f.raster.Row(y);
    for (int x = 0; x < 2; ++x) {
      row[3 * x] = 1;
      row[3 * x + 1] = 2;
      row[3 * x + 2] = 3;
    }
  }
  f.view.ScanPixelsChanged();
  EXPECT_EQ(Text(At(Render(f.view), 0, 0)), Text(qRgb(3, 2, 1)));

  // A smaller view: a smaller copy.
  f.view.resize(200, 150);
  const QImage small = Render(f.view);
  EXPECT_EQ(f.view.CachedScan().size(), QSize(200, 150));
  EXPECT_EQ(Text(At(small, 100, 100)), Text(qRgb(30, 20, 10)));
}

// The mean of the raster over the picture pixel (c, i), from the overlaps of the pixel's
// area with every raster pixel, in floating point.
double ReferenceMean(const TRaster& raster, int dw, int dh, int c, int i, int channel) {
  const double sx = static_cast<double>(raster.Width()) / dw;
  const double sy = static_cast<double>(raster.Height()) / dh;
  const double x0 = c * sx, x1 = (c + 1) * sx, y0 = i * sy, y1 = (i + 1) * sy;
  double sum = 0;
  for (int y = static_cast<int>(std::floor(y0)); y < y1 && y < raster.Height(); ++y) {
    const double oy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
    for (int x = static_cast<int>(std::floor(x0)); x < x1 && x < raster.Width(); ++x) {
      const double ox = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
      sum += ox * oy * raster.Row(y)[3 * x + channel];
    }
  }
  return sum / (sx * sy);
}

TEST(ScanViewReduction, IsTheRoundedMeanOfTheCoveredArea) {
  struct TCase {
    int sw, sh, dw, dh, threads;
  };
  std::mt19937 random(20240611);
  for (const TCase& c : std::vector<TCase>{
           {7, 5, 3, 2, 1},
           {7, 5, 3, 2, 2},
           {10, 10, 10, 10, 1},  // the same size: a copy
           {9, 7, 1, 1, 1},
           {64, 48, 17, 13, 1},
           {64, 48, 17, 13, 3},
           {101, 77, 100, 76, 2}, // nearly the same size: almost every pixel straddles
           {3, 600, 2, 2, 1},     // 301 rows to a picture row: beyond 16-bit sums
           {35, 1, 4, 1, 1},
       }) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                 std::to_string(c.dh) + ", threads " + std::to_string(c.threads));
    TRaster raster(c.sw, c.sh);
    for (int y = 0; y < c.sh; ++y)
      for (int k = 0; k < 3 * c.sw; ++k)
        raster.Row(y)[k] = static_cast<std::uint8_t>(random() & 0xff);
    const QImage picture = fq::ScaleScanToView(raster, QSize(c.dw, c.dh), c.threads);
    ASSERT_EQ(picture.size(), QSize(c.dw, c.dh));
    ASSERT_EQ(picture.format(), QImage::Format_RGB32);
    double worst = 0;
    for (int i = 0; i < c.dh; ++i) {
      for (int x = 0; x < c.dw; ++x) {
        const QRgb rgb = picture.pixel(x, i);
        const int got[3] = {qBlue(rgb), qGreen(rgb), qRed(rgb)};
        for (int ch = 0; ch < 3; ++ch)
          worst = std::max(worst, std::abs(got[ch] - ReferenceMean(raster, c.dw, c.dh, x, i, ch)));
      }
    }
    // The nearest level to the true mean is never more than half a level away.
    EXPECT_LE(worst, 0.5 + 1e-9);
  }
}

TEST(ScanViewReduction, SumsOfVeryTallRastersDoNotOverflow) {
  // 255 * 16,843,010 exceeds 32 bits: the green column, 255 throughout, sums beyond 32
  // bits when reduced to one pixel.
  constexpr int kHeight = 16'843'010;
  TRaster raster(1, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* pixel = raster.Row(y);
    const auto mixed = static_cast<std::uint32_t>(y) * 2654435761u;
    pixel[0] = static_cast<std::uint8_t>(mixed >> 24);
    pixel[1] = 255;
    pixel[2] = static_cast<std::uint8_t>(mixed >> 13);
  }
  for (const int dh : {1, 3}) {
    SCOPED_TRACE(dh);
    const QImage picture = fq::ScaleScanToView(raster, QSize(1, dh));
    ASSERT_EQ(picture.size(), QSize(1, dh));
    for (int i = 0; i < dh; ++i) {
      const QRgb rgb = picture.pixel(0, i);
      EXPECT_LE(std::abs(qBlue(rgb) - ReferenceMean(raster, 1, dh, 0, i, 0)), 0.5 + 1e-6);
      EXPECT_EQ(qGreen(rgb), 255);
      EXPECT_LE(std::abs(qRed(rgb) - ReferenceMean(raster, 1, dh, 0, i, 2)), 0.5 + 1e-6);
    }
  }
}

TEST(ScanViewReduction, HalvesRoundToEven) {
  // 2 x 1 to 1 x 1: the means 1.5, 2.5 and 0.5 round to 2, 2 and 0.
  TRaster raster(2, 1);
  const std::uint8_t bytes[6] = {1, 2, 0, 2, 3, 1}; // blue 1/2, green 2/3, red 0/1
  std::copy(bytes, bytes + 6, raster.Row(0));
  const QRgb rgb = fq::ScaleScanToView(raster, QSize(1, 1)).pixel(0, 0);
  EXPECT_EQ(qBlue(rgb), 2);
  EXPECT_EQ(qGreen(rgb), 2);
  EXPECT_EQ(qRed(rgb), 0);
}

TEST(ScanViewReduction, ThreadsDoNotChangeTheResult) {
  TRaster raster(613, 911);
  std::mt19937 random(7);
  for (int y = 0; y < raster.Height(); ++y)
    for (int k = 0; k < 3 * raster.Width(); ++k)
      raster.Row(y)[k] = static_cast<std::uint8_t>(random() & 0xff);
  const QImage one = fq::ScaleScanToView(raster, QSize(97, 143), 1);
  EXPECT_EQ(fq::ScaleScanToView(raster, QSize(97, 143), 2), one);
  EXPECT_EQ(fq::ScaleScanToView(raster, QSize(97, 143), 5), one);
}

// A second thread of the work pool from a megapixel on (the shared pool has a worker
// on every machine).
TEST(ScanViewReduction, ViewsTakeASecondThreadFromAMegapixel) {
  struct Case {
    int width, height;
    int threads;
  };
  ASSERT_GE(fq::TWorkPool::Shared().Concurrency(), 2);
  for (const Case c : {Case{0, 0, 1}, Case{999, 1000, 1}, Case{1000, 1000, 2}, Case{2500, 700, 2}})
    EXPECT_EQ(fq::ViewReductionThreads(TRaster(c.width, c.height)), c.threads) << c.width << " x " << c.height;
}

TEST(ScanViewReduction, EnlargingKeepsAPlainColour) {
  const TRaster raster = Solid(40, 4);
  for (const QSize size : {QSize(400, 40), QSize(10, 20)}) {
    const QImage picture = fq::ScaleScanToView(raster, size);
    ASSERT_EQ(picture.size(), size);
    EXPECT_EQ(Count(picture, picture.rect(), Is(kScanRgb)), size.width() * size.height());
  }
  EXPECT_TRUE(fq::ScaleScanToView(raster, QSize(0, 10)).isNull());
  EXPECT_TRUE(fq::ScaleScanToView(TRaster(), QSize(10, 10)).isNull());
}

// A doubtful split's frame is broken and carries the "?" badge at its top-right corner,
// in its own amber and dark rim, on a light theme and a dark one; a sure split has
// neither. The badge never lies off the picture.
TEST(ScanViewPaint, DoubtfulSplitCarriesABadgeAndABrokenFrame) {
  const auto amber = [](QRgb rgb) {
    return qRed(rgb) > 230 && qGreen(rgb) > 170 && qGreen(rgb) < 215 && qBlue(rgb) < 60;
  };
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    TPaintFixture f;
    if (dark) {
      QPalette palette = f.view.palette();
      palette.setColor(QPalette::Base, QColor(30, 30, 30));
      palette.setColor(QPalette::Text, QColor(230, 230, 230));
      f.view.setPalette(palette);
    }
    // On screen: the sure split (100, 110) to (200, 190), the doubtful one (250, 40) to
    // (350, 120), and one reaching past the scan's top-right corner.
    f.splits = {PlainSplit(), SplitAt(600, 160, 200, 160), SplitAt(780, 20, 200, 160)};
    f.view.SetDoubts({QString(), QStringLiteral("Doubtful (confidence 20 %): side on a seam"),
                      QStringLiteral("Doubtful (confidence 10 %): touches the scan's edge")});
    const QImage image = Render(f.view);
    const int half = fq::kDoubtBadgeSize / 2;
    EXPECT_GT(Count(image, QRect(350 - half, 40 - half, 2 * half, 2 * half), amber), 60);
    EXPECT_EQ(Count(image, QRect(200 - half, 110 - half, 2 * half, 2 * half), amber), 0);
    // Kept inside the picture, against its top-right corner.
    EXPECT_GT(Count(image, QRect(400 - 2 * half, 0, 2 * half, 2 * half), amber), 60);
    // Along the top side the broken frame shows the scan between its dashes; the sure
    // split's top side is whole.
    const auto scan = Is(kScanRgb);
    EXPECT_GT(Count(image, QRect(260, 39, 60, 1), scan), 5);
    EXPECT_EQ(Count(image, QRect(110, 109, 60, 1), scan), 0);
  }
}

} // namespace

