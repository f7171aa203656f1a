// The fine-tune dialog and the zoom window, driven on the offscreen platform: the angle
// on opening, every step of the controls, a session that changes nothing, the corner
// views at full resolution, where the dialog opens, and the sizes of the zoom modes.
//
// Set FOTOQUILL_SCREENSHOTS to a folder to have the layout tests save what they look at.
#include "workspace/FineTuneDialog.h"
#include "workspace/ZoomWindow.h"

#include "workspace/Document.h"
#include "detection/SplitGeometry.h"
#include "imaging/Raster.h"
#include "support/TestFiles.h"
#include "support/TestSplit.h"
#include "support/NamedControl.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fq {
namespace {

// Saves a picture of the widget when the developer asked for screenshots.
void MaybeSaveScreenshot(QWidget& widget, const char* name) {
  // An unset or empty variable means no screenshots are wanted.
  const char* folder = std::getenv("FOTOQUILL_SCREENSHOTS");
  if (folder != nullptr && *folder != '\0')
    widget.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

using test::SplitAt;

// Every split here is named as the first photo of a scan.
const test::TSplitTraits kFirstPhoto{.name = "scan_1.jpg"};

// A document with one scan and the given splits.
TDocument DocumentWith(TRaster raster, std::vector<TFrame> splits) {
  TDocument document;
  // Width and height are read before the raster is moved into the document, after which the source
  // is left without its contents.
  document.W = raster.Width();
  document.H = raster.Height();
  document.raster = std::move(raster);
  document.SourceName = "/scans/scan.jpg";
  document.Splits = std::move(splits);
  return document;
}

// The comparison is exact, with no tolerance, so any rounding left behind by the dialog fails it.
void ExpectSameGeometry(const TFrame& actual, const TFrame& expected) {
  EXPECT_EQ(actual.centerpt, expected.centerpt);
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
  EXPECT_EQ(actual.rotangle, expected.rotangle);
  EXPECT_EQ(actual.rotpts, expected.rotpts);
}

// rotpts as centre, size and angle make them now.
std::array<TFPoint, 4> FreshCorners(TFrame split) {
  // The split is taken by value, so the corners are recomputed on a copy and the caller's split
  // stays as it was.
  UpdateSplitCorners(split);
  return split.rotpts;
}

QColor RasterColour(const TRaster& raster, int x, int y) {
  // Pixels are three bytes in blue, green, red order, so the red channel is pixel[2].
  const std::uint8_t* pixel = raster.Row(y) + 3 * x;
  return QColor(pixel[2], pixel[1], pixel[0]);
}

// Counts the main window's redraws.
struct TRedraws {
  int count = 0;
  std::function<void()> Callback() {
    // The callback captures this, so each increment lands in the TRedraws that made it.
    return [this] { ++count; };
  }
};

// ================================================================ the fine-tune dialog

struct TOpenCase {
  long double angle;   // the split's angle before opening
  double shown;        // what the rotation box shows
  bool rounded;        // the split takes the shown value, which counts as an edit
};

void PrintTo(const TOpenCase& c, std::ostream* out) { *out << "angle " << static_cast<double>(c.angle); }

class FineTuneOpening : public testing::TestWithParam<TOpenCase> {};

// The rotation box holds two decimals within -15..15. When the stored angle is not such a value,
// Begin writes the box's value into the split, recomputes its corners, marks the document changed
// and redraws. An angle the box already holds leaves everything as it was.
TEST_P(FineTuneOpening, ClampsAndRoundsTheAngleToTheBox) {
  const TOpenCase& c = GetParam();
  const TFrame before = SplitAt(500, 400, 300, 200, c.angle, kFirstPhoto);
  TDocument document = DocumentWith(test::TestPattern(64, 64), {SplitAt(100, 100, 50, 50, 0, kFirstPhoto), before});
  TfrmFineTune dialog;
  TRedraws redraws;
  ASSERT_TRUE(dialog.Begin(document, 1, redraws.Callback()));

  EXPECT_DOUBLE_EQ(test::Named<QDoubleSpinBox>(dialog, "seRotation")->value(), c.shown);
  const TFrame& split = document.Splits[1];
  if (c.rounded) {
    // The split takes the shown value, while centre and size stay those of before.
    EXPECT_NEAR(static_cast<double>(split.rotangle), c.shown, 1e-12);
    EXPECT_EQ(split.rotpts, FreshCorners(split));
    EXPECT_EQ(split.centerpt, before.centerpt);
    EXPECT_EQ(split.width, before.width);
    EXPECT_EQ(split.height, before.height);
    EXPECT_TRUE(document.SplitsChanged);
    EXPECT_GE(redraws.count, 1);
  } else {
    ExpectSameGeometry(split, before);
    EXPECT_FALSE(document.SplitsChanged);
    EXPECT_EQ(redraws.count, 0);
  }
  // Only the split at the given index is touched, and split 0 keeps its exact geometry.
  ExpectSameGeometry(document.Splits[0], SplitAt(100, 100, 50, 50, 0, kFirstPhoto));
  // Finish reports whether the session changed the split, and the rounding done at opening counts.
  EXPECT_EQ(dialog.Finish(), c.rounded);
}

// 14.999 rounds to 15.00 and 20 is clamped to 15, both changes. The angle 0.004 shows as 0.00 and
// also counts as an edit.
INSTANTIATE_TEST_SUITE_P(Angles, FineTuneOpening,
                         testing::Values(TOpenCase{3.14159L, 3.14, true},     // more than two decimals
                                         TOpenCase{-2.71828L, -2.72, true},
                                         TOpenCase{14.999L, 15.0, true},
                                         TOpenCase{20.0L, 15.0, true},        // rotated by mouse beyond the box
                                         TOpenCase{-20.0L, -15.0, true},
                                         TOpenCase{30.0L, 15.0, true},        // the mouse's own limit
                                         TOpenCase{0.004L, 0.0, true},
                                         TOpenCase{7.5L, 7.5, false},         // the box holds it as it is
                                         TOpenCase{-3.25L, -3.25, false},
                                         TOpenCase{15.0L, 15.0, false},
                                         TOpenCase{0.0L, 0.0, false}));

TEST(FineTuneDialog, RefusesAnIndexThatIsNoSplit) {
  TDocument document = DocumentWith(test::TestPattern(32, 32), {SplitAt(10, 10, 8, 8, 0, kFirstPhoto)});
  TfrmFineTune dialog;
  // The document has one split, so only index 0 is valid; -1, 1 and 5 are refused and no session
  // starts.
  for (int index : {-1, 1, 5}) {
    EXPECT_FALSE(dialog.Begin(document, index, nullptr)) << index;
    EXPECT_FALSE(dialog.Active());
  }
  // Steps without a session touch nothing.
  dialog.StepRight();
  dialog.Extend();
  ExpectSameGeometry(document.Splits[0], SplitAt(10, 10, 8, 8, 0, kFirstPhoto));
  EXPECT_FALSE(document.SplitsChanged);
}

struct TStepCase {
  const char* button;
  int increment;
  long double dx, dy;    // the centre's move
  long double dw, dh;    // the size's change
};

void PrintTo(const TStepCase& c, std::ostream* out) { *out << c.button << " by " << c.increment; }

class FineTuneStep : public testing::TestWithParam<TStepCase> {};

TEST_P(FineTuneStep, ChangesTheSplitByTheIncrement) {
  const TStepCase& c = GetParam();
  // A skewed split: moving must carry the corners along unchanged in shape.
  const TFrame before = SplitAt(600, 500, 1000, 800, 4.5L, kFirstPhoto);
  TDocument document = DocumentWith(test::TestPattern(64, 64), {before});
  TfrmFineTune dialog;
  TRedraws redraws;
  ASSERT_TRUE(dialog.Begin(document, 0, redraws.Callback()));
  // Shown so that the mouse click reaches a visible button.
  dialog.show();
  // seClip holds the increment each step uses.
  test::Named<QSpinBox>(dialog, "seClip")->setValue(c.increment);
  EXPECT_EQ(redraws.count, 0) << "the increment alone changes no split";

  auto* button = test::Named<QAbstractButton>(dialog, c.button);
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);

  const TFrame& split = document.Splits[0];
  // The increments are whole numbers added to long doubles, so exact equality is expected.
  EXPECT_EQ(split.centerpt.X, before.centerpt.X + c.dx);
  EXPECT_EQ(split.centerpt.Y, before.centerpt.Y + c.dy);
  EXPECT_EQ(split.width, before.width + c.dw);
  EXPECT_EQ(split.height, before.height + c.dh);
  EXPECT_EQ(split.rotangle, before.rotangle);
  const std::array<TFPoint, 4> fresh = FreshCorners(split);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(static_cast<double>(split.rotpts[k].X), static_cast<double>(fresh[k].X), 1e-9) << k;
    EXPECT_NEAR(static_cast<double>(split.rotpts[k].Y), static_cast<double>(fresh[k].Y), 1e-9) << k;
    // Only a move shifts every corner alike, since a resize moves the corners by different
    // amounts.
    if (c.dw == 0) { // a move carries every corner by the same amount
      EXPECT_NEAR(static_cast<double>(split.rotpts[k].X - before.rotpts[k].X), static_cast<double>(c.dx), 1e-9);
      EXPECT_NEAR(static_cast<double>(split.rotpts[k].Y - before.rotpts[k].Y), static_cast<double>(c.dy), 1e-9);
    }
  }
  EXPECT_TRUE(document.SplitsChanged);
  EXPECT_EQ(redraws.count, 1);
  EXPECT_TRUE(dialog.Finish());
}

// Up lowers Y and Down raises it, in screen coordinates. Extend and Shrink change width and height
// by the increment and keep the centre.
INSTANTIATE_TEST_SUITE_P(Controls, FineTuneStep,
                         testing::Values(TStepCase{"btnUp", 2, 0, -2, 0, 0},
                                         TStepCase{"btnDown", 2, 0, 2, 0, 0},
                                         TStepCase{"btnLeft", 2, -2, 0, 0, 0},
                                         TStepCase{"btnRight", 2, 2, 0, 0, 0},
                                         TStepCase{"btnRight", 7, 7, 0, 0, 0},
                                         TStepCase{"btnUp", 10, 0, -10, 0, 0},
                                         TStepCase{"btnLeft", 1, -1, 0, 0, 0},
                                         TStepCase{"btnExtend", 2, 0, 0, 2, 2}, // 1000 x 800 -> 1002 x 802
                                         TStepCase{"btnExtend", 10, 0, 0, 10, 10},
                                         TStepCase{"btnShrink", 2, 0, 0, -2, -2},
                                         TStepCase{"btnShrink", 1, 0, 0, -1, -1}));

TEST(FineTuneDialog, IncrementStaysWithinItsRangeAndCarriesOver) {
  TDocument document = DocumentWith(test::TestPattern(32, 32), {SplitAt(10, 10, 8, 8, 0, kFirstPhoto)});
  TfrmFineTune dialog;
  // The increment starts at 2 and is clamped to 1..10. A value set before Begin is kept into the
  // session.
  EXPECT_EQ(dialog.Increment(), 2);
  dialog.SetIncrement(0);
  EXPECT_EQ(dialog.Increment(), 1);
  dialog.SetIncrement(11);
  EXPECT_EQ(dialog.Increment(), 10);
  dialog.SetIncrement(4);
  ASSERT_TRUE(dialog.Begin(document, 0, nullptr));
  EXPECT_EQ(dialog.Increment(), 4);
  dialog.Finish();
}

// A 5 x 4 split shrunk by 2 becomes 3 x 2. The button disables when another step would bring a
// side to 0, and Shrink then does nothing and does not redraw.
TEST(FineTuneDialog, ShrinkStopsBeforeTheSplitLosesItsArea) {
  const TFrame before = SplitAt(20, 20, 5, 4, 0, kFirstPhoto);
  TDocument document = DocumentWith(test::TestPattern(32, 32), {before});
  TfrmFineTune dialog;
  TRedraws redraws;
  ASSERT_TRUE(dialog.Begin(document, 0, redraws.Callback()));
  auto* shrink = test::Named<QPushButton>(dialog, "btnShrink");
  dialog.SetIncrement(2);
  EXPECT_TRUE(shrink->isEnabled());
  dialog.Shrink();
  EXPECT_EQ(document.Splits[0].width, 3);
  EXPECT_EQ(document.Splits[0].height, 2);
  // Another 2 would leave a height of 0.
  EXPECT_FALSE(shrink->isEnabled());
  dialog.Shrink();
  EXPECT_EQ(document.Splits[0].width, 3);
  EXPECT_EQ(document.Splits[0].height, 2);
  EXPECT_EQ(redraws.count, 1);
  dialog.SetIncrement(1);
  EXPECT_TRUE(shrink->isEnabled());
  dialog.Shrink();
  EXPECT_EQ(document.Splits[0].width, 2);
  // At 2 x 1, a step of 1 would make the height 0, so Shrink is disabled again until Extend
  // enlarges the split.
  EXPECT_EQ(document.Splits[0].height, 1);
  EXPECT_FALSE(shrink->isEnabled());
  dialog.Extend();
  EXPECT_TRUE(shrink->isEnabled());
  EXPECT_TRUE(dialog.Finish());
}

TEST(FineTuneDialog, RotationBoxTurnsTheSplitAsTyped) {
  const TFrame before = SplitAt(300, 200, 400, 300, 0, kFirstPhoto);
  TDocument document = DocumentWith(test::TestPattern(64, 64), {before});
  TfrmFineTune dialog;
  TRedraws redraws;
  ASSERT_TRUE(dialog.Begin(document, 0, redraws.Callback()));
  dialog.show();
  auto* box = test::Named<QDoubleSpinBox>(dialog, "seRotation");
  // The C locale makes "." the decimal separator, whatever the machine's locale.
  box->setLocale(QLocale::c());
  auto* edit = box->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  box->setFocus();

  const auto type = [&](const char* text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
  };

  // Each keystroke changes the box value, and the split follows the typed text as it grows.
  type("7.25");
  EXPECT_NEAR(static_cast<double>(document.Splits[0].rotangle), 7.25, 1e-12);
  EXPECT_EQ(document.Splits[0].rotpts, FreshCorners(document.Splits[0]));
  EXPECT_EQ(document.Splits[0].centerpt, before.centerpt);
  EXPECT_TRUE(document.SplitsChanged);
  const int afterTyping = redraws.count;
  EXPECT_GE(afterTyping, 1);

  // Text that is no number changes nothing until it is one again.
  type("-");
  type("abc");
  EXPECT_NEAR(static_cast<double>(document.Splits[0].rotangle), 7.25, 1e-12);

  // The arrow keys step by a tenth.
  type("7.25");
  const int beforeKey = redraws.count;
  QTest::keyClick(box, Qt::Key_Up);
  EXPECT_NEAR(static_cast<double>(document.Splits[0].rotangle), 7.35, 1e-12);
  EXPECT_EQ(redraws.count, beforeKey + 1);

  // Beyond the box's range: its end.
  dialog.SetRotation(20);
  EXPECT_NEAR(static_cast<double>(document.Splits[0].rotangle), 15.0, 1e-12);
  dialog.SetRotation(-40);
  EXPECT_NEAR(static_cast<double>(document.Splits[0].rotangle), -15.0, 1e-12);
  EXPECT_EQ(document.Splits[0].rotpts, FreshCorners(document.Splits[0]));
  EXPECT_TRUE(dialog.Finish());
}

TEST(FineTuneDialog, SessionWithoutChangeReportsNone) {
  const TFrame before = SplitAt(333.3L, 222.7L, 410.5L, 290.25L, 2.5L, kFirstPhoto);
  TDocument document = DocumentWith(test::TestPattern(64, 64), {before});
  TfrmFineTune dialog;
  TRedraws redraws;
  ASSERT_TRUE(dialog.Begin(document, 0, redraws.Callback()));
  // Begin followed at once by Finish reports no change, redraws nothing and ends the session.
  EXPECT_FALSE(dialog.Finish());
  ExpectSameGeometry(document.Splits[0], before);
  EXPECT_FALSE(document.SplitsChanged);
  EXPECT_EQ(redraws.count, 0);
  EXPECT_FALSE(dialog.Active());
}

TEST(FineTuneDialog, StepsTakenBackLeaveTheSplitExactlyAsItWas) {
  // A centre with a fraction: moving out and back must not leave rounding behind.
  const TFrame before = SplitAt(1023.1L, 511.7L, 410.5L, 290.25L, 2.5L, kFirstPhoto);
  // Eight steps are taken: right, down, extend, two rotations, shrink, up and left. Each one
  // redraws, and together they return the split to where it began.
  for (bool markedBefore : {false, true}) {
    TDocument document = DocumentWith(test::TestPattern(64, 64), {before});
    document.SplitsChanged = markedBefore;
    TfrmFineTune dialog;
    TRedraws redraws;
    ASSERT_TRUE(dialog.Begin(document, 0, redraws.Callback()));
    dialog.SetIncrement(10);
    dialog.StepRight();
    dialog.StepDown();
    dialog.Extend();
    dialog.SetRotation(3.1);
    dialog.SetRotation(2.5);
    dialog.Shrink();
    dialog.StepUp();
    dialog.StepLeft();
    EXPECT_TRUE(document.SplitsChanged);
    const int steps = redraws.count;
    EXPECT_EQ(steps, 8);
    // Finish finds the split equal to its opening geometry and reports no change. It also sets
    // SplitsChanged back to its value from before the session.
    EXPECT_FALSE(dialog.Finish());
    ExpectSameGeometry(document.Splits[0], before);
    EXPECT_EQ(document.SplitsChanged, markedBefore);
    // The window redraws once more only when the mark went back.
    EXPECT_EQ(redraws.count, markedBefore ? steps : steps + 1);
  }
}

TEST(FineTuneDialog, ExecuteRunsModallyAndReportsTheSession) {
  TDocument document = DocumentWith(test::TestPattern(64, 64), {SplitAt(300, 200, 400, 300, 0, kFirstPhoto)});
  TfrmFineTune dialog;
  TRedraws redraws;
  // Close by the button after one step.
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.isModal());
    QTest::mouseClick(test::Named<QToolButton>(dialog, "btnRight"), Qt::LeftButton);
    QTest::mouseClick(test::Named<QPushButton>(dialog, "pnClose"), Qt::LeftButton);
  });
  QTimer::singleShot(5000, &dialog, [&] { dialog.done(0); });
  EXPECT_TRUE(dialog.Execute(document, 0, QPoint(100, 100), redraws.Callback()));
  // One step right by the default increment of 2 moves the centre from 300 to 302, and Execute
  // reports that change.
  EXPECT_EQ(document.Splits[0].centerpt.X, 302);
  EXPECT_EQ(redraws.count, 1);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(dialog.Active());

  // Escape closes; the split keeps the earlier step, and this session made none.
  QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
  QTimer::singleShot(5000, &dialog, [&] { dialog.done(0); });
  EXPECT_FALSE(dialog.Execute(document, 0, QPoint(100, 100), redraws.Callback()));
  EXPECT_EQ(document.Splits[0].centerpt.X, 302);
  EXPECT_FALSE(dialog.isVisible());

  // Index 3 is no split of the one-split document, so Execute returns false.
  EXPECT_FALSE(dialog.Execute(document, 3, QPoint(100, 100), redraws.Callback()));
}

struct TPlaceCase {
  QPoint corner;
  QRect available;
  QPoint expected;
};

void PrintTo(const TPlaceCase& c, std::ostream* out) {
  *out << "corner (" << c.corner.x() << ", " << c.corner.y() << ")";
}

class FineTunePlacement : public testing::TestWithParam<TPlaceCase> {};

TEST_P(FineTunePlacement, OpensBesideTheCornerAndOnTheScreen) {
  const TPlaceCase& c = GetParam();
  // The dialog (600 x 403) opens 4 pixels right of the corner. It is pushed back left or up to fit
  // on the right or bottom edge, and then down or right onto the screen's left or top edge, so a
  // corner at x 1800 on a 1920-wide screen gives 1920 - 600 = 1320.
  EXPECT_EQ(TfrmFineTune::OpeningPosition(c.corner, QSize(600, 403), c.available), c.expected);
}

// On the second screen (x from 1920, width 1280, height 1024), the corner (3100, 900) gives 3200 -
// 600 = 2600 and 1024 - 403 = 621. On a screen smaller than the dialog, the left and top edges
// win.
INSTANTIATE_TEST_SUITE_P(
    Screens, FineTunePlacement,
    testing::Values(TPlaceCase{{100, 100}, {0, 0, 1920, 1080}, {104, 100}},    // 4 right of the corner
                    TPlaceCase{{1800, 100}, {0, 0, 1920, 1080}, {1320, 100}},  // right edge: 1920 - 600
                    TPlaceCase{{100, 900}, {0, 0, 1920, 1080}, {104, 677}},    // bottom edge: 1080 - 403
                    TPlaceCase{{1900, 1050}, {0, 0, 1920, 1080}, {1320, 677}},
                    TPlaceCase{{2000, 50}, {1920, 0, 1280, 1024}, {2004, 50}}, // the second screen
                    TPlaceCase{{3100, 900}, {1920, 0, 1280, 1024}, {2600, 621}},
                    TPlaceCase{{-300, -50}, {0, 30, 1920, 1050}, {0, 30}},     // above a panel, left of the screen
                    TPlaceCase{{10, 10}, {0, 0, 500, 300}, {0, 0}}));          // a screen smaller than the dialog

// A scan whose every pixel differs from its neighbours, and a 200 x 100 split on it.
struct TCornerFixture {
  // The split is 200 x 100 at (200, 150), unrotated, so its corners fall at (100, 100), (300,
  // 100), (100, 200) and (300, 200).
  TDocument document = DocumentWith(test::TestPattern(400, 300), {SplitAt(200, 150, 200, 100, 0, kFirstPhoto)});
};

TEST(FineTuneCornerViews, ShowTheScanOneToOneAroundEachCorner) {
  TCornerFixture fixture;
  TfrmFineTune dialog;
  ASSERT_TRUE(dialog.Begin(fixture.document, 0, nullptr));
  const TRaster& scan = fixture.document.raster;
  // Corners (100, 100), (300, 100), (100, 200), (300, 200); each view's top-left is the
  // corner less 96. One pixel outside the split and one inside, both off the marks.
  const struct {
    int corner;
    QPoint outside;
    QPoint inside;
    QPoint origin;
  } cases[] = {{1, {20, 20}, {150, 150}, {4, 4}},
               {2, {170, 20}, {40, 150}, {204, 4}},
               {3, {20, 170}, {150, 40}, {4, 104}},
               {4, {170, 170}, {40, 40}, {204, 104}}};
  for (const auto& c : cases) {
    // Each view is 192 x 191 with its corner at (96, 96). So view pixel p shows scan pixel origin
    // + p, with corner 1's origin at 100 - 96 = 4 on both axes.
    const QImage view = dialog.CornerImage(c.corner);
    ASSERT_EQ(view.size(), QSize(192, 191)) << c.corner;
    for (QPoint at : {c.outside, c.inside}) {
      EXPECT_EQ(view.pixelColor(at), RasterColour(scan, c.origin.x() + at.x(), c.origin.y() + at.y()))
          << "corner " << c.corner << " at " << at.x() << ", " << at.y();
    }
  }
  // Corners are numbered 1 to 4, and any other number gives a null image.
  EXPECT_TRUE(dialog.CornerImage(0).isNull());
  EXPECT_TRUE(dialog.CornerImage(5).isNull());

  // A step redraws the views: the scan appears shifted by it.
  dialog.SetIncrement(3);
  dialog.StepRight();
  // Three pixels to the right put corner 1 at x 103, so the view's origin moves to (7, 4).
  EXPECT_EQ(dialog.CornerImage(1).pixelColor(20, 20), RasterColour(scan, 7 + 20, 4 + 20));
  dialog.Finish();
}

TEST(FineTuneCornerViews, MarkTheCornerAndTheOutline) {
  constexpr std::uint8_t kRed = 200, kGreen = 40, kBlue = 30;
  const QColor scanColour(kRed, kGreen, kBlue);
  // SolidRaster takes blue, green, red in storage order, so this raster is the colour scanColour.
  TRaster scan = test::SolidRaster(400, 300, kBlue, kGreen, kRed);
  const TFrame split = SplitAt(200, 150, 200, 100, 0, kFirstPhoto);
  const QImage view = CornerViewImage(scan, split, 1, QSize(192, 191));
  ASSERT_EQ(view.size(), QSize(192, 191));

  // The ring of radius 10 around (96, 96): white on its line, black just outside and
  // just inside it, the scan beyond it.
  EXPECT_EQ(view.pixelColor(96 - 10, 86), scanColour) << "the ring's box corner lies off the ring";
  // The ring is centred at (96, 96) with radius 10, so (96, 86) lies on it. (86, 86), the corner
  // of its box, is not on the circle and shows the scan.
  EXPECT_EQ(view.pixelColor(96, 86), QColor(Qt::white));
  EXPECT_EQ(view.pixelColor(96, 85), QColor(Qt::black));
  EXPECT_EQ(view.pixelColor(96, 87), QColor(Qt::black));
  EXPECT_EQ(view.pixelColor(96, 80), scanColour);

  // The top edge runs right from the corner along row 96, the left edge down column 96:
  // white and the selection colour in dashes, one pixel wide.
  const QColor blue(43, 87, 154);
  // Each outline is sampled over 60 pixels, starting 24 pixels from the corner to stay clear of
  // the ring. Every sample must be white or the selection blue, with more than 10 of each.
  for (const auto& line : {std::pair{QPoint(120, 96), QPoint(1, 0)}, std::pair{QPoint(96, 120), QPoint(0, 1)}}) {
    int white = 0;
    int dashed = 0;
    for (int i = 0; i < 60; ++i) {
      const QColor colour = view.pixelColor(line.first + i * line.second);
      white += colour == QColor(Qt::white);
      dashed += colour == blue;
    }
    EXPECT_EQ(white + dashed, 60);
    EXPECT_GT(white, 10);
    EXPECT_GT(dashed, 10);
    // Beside the line, the scan.
    const QPoint beside(line.second.y(), line.second.x());
    EXPECT_EQ(view.pixelColor(line.first + 30 * line.second + 2 * beside), scanColour);
    EXPECT_EQ(view.pixelColor(line.first + 30 * line.second - 2 * beside), scanColour);
  }
  // Left of and above the corner there is no outline.
  EXPECT_EQ(view.pixelColor(40, 96), scanColour);
  EXPECT_EQ(view.pixelColor(96, 40), scanColour);
}

TEST(FineTuneCornerViews, ShowWhiteWhereTheWindowLeavesTheScan) {
  const TRaster scan = test::TestPattern(120, 90);
  // Corner 1 at (10, 10): the window starts at (-86, -86). Corner 4 at (130, 100) lies
  // outside the scan altogether, past its bottom-right.
  const TFrame split = SplitAt(70, 55, 120, 90, 0, kFirstPhoto);
  const QImage topLeft = CornerViewImage(scan, split, 1, QSize(192, 191));
  // Corner 1 at (10, 10) puts the window's origin at (-86, -86). Scan positions below zero are
  // painted white, while view (120, 120) lands on scan (34, 34).
  EXPECT_EQ(topLeft.pixelColor(20, 50), QColor(Qt::white));  // scan (-66, -36)
  EXPECT_EQ(topLeft.pixelColor(50, 140), QColor(Qt::white)); // scan (-36, 54)
  EXPECT_EQ(topLeft.pixelColor(120, 120), RasterColour(scan, 34, 34));
  EXPECT_EQ(topLeft.pixelColor(86, 86), RasterColour(scan, 0, 0));
  // Corner 4 at (130, 100) puts the origin at (34, 4). View (150, 150) is scan (184, 154), beyond
  // the 120 x 90 scan, so it is white.
  const QImage bottomRight = CornerViewImage(scan, split, 4, QSize(192, 191));
  EXPECT_EQ(bottomRight.pixelColor(150, 150), QColor(Qt::white)); // scan (184, 154)
  EXPECT_EQ(bottomRight.pixelColor(50, 50), RasterColour(scan, 84, 54));

  // A split sent far away, or a scan that is empty, shows white with its marks only.
  const QImage far = CornerViewImage(scan, SplitAt(1e12L, -1e12L, 500, 500, 10, kFirstPhoto), 2, QSize(192, 191));
  EXPECT_EQ(far.pixelColor(20, 20), QColor(Qt::white));
  const QImage empty = CornerViewImage(TRaster(), split, 3, QSize(192, 191));
  EXPECT_EQ(empty.pixelColor(20, 20), QColor(Qt::white));
}

TEST(FineTuneDialog, LayoutFitsTheClientAndLeavesTheViewsFree) {
  TCornerFixture fixture;
  TfrmFineTune dialog;
  ASSERT_TRUE(dialog.Begin(fixture.document, 0, nullptr));
  dialog.show();
  QApplication::processEvents();
  // The dialog's fixed client size matches the size that OpeningPosition is tested with.
  EXPECT_EQ(dialog.size(), QSize(600, 403));
  EXPECT_EQ(dialog.windowTitle(), "Finetune clipping and rotation");

  const struct {
    const char* name;
    QPoint place;
  } views[] = {{"im1", {4, 7}}, {"Image2", {204, 7}}, {"Image7", {4, 207}}, {"Image8", {204, 207}}};
  std::vector<QRect> viewRects;
  for (const auto& view : views) {
    auto* widget = test::Named<QWidget>(dialog, view.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), QRect(view.place, QSize(192, 191))) << view.name;
    viewRects.push_back(widget->geometry());
  }
  for (const char* name : {"seRotation", "seClip", "btnShrink", "btnExtend", "btnUp", "btnLeft", "btnRight",
                           "btnDown", "pnClose"}) {
    auto* control = test::Named<QWidget>(dialog, name);
    ASSERT_NE(control, nullptr);
    // Controls may sit inside panels, so their rectangles are mapped into the dialog's coordinates
    // before the overlap check.
    const QRect place(control->mapTo(&dialog, QPoint(0, 0)), control->size());
    EXPECT_TRUE(dialog.rect().contains(place)) << name;
    for (const QRect& view : viewRects)
      EXPECT_FALSE(view.intersects(place)) << name;
  }
  for (const char* arrow : {"btnUp", "btnLeft", "btnRight", "btnDown"})
    EXPECT_EQ(test::Named<QWidget>(dialog, arrow)->size(), QSize(32, 32)) << arrow;
  MaybeSaveScreenshot(dialog, "finetune");
  dialog.Finish();
}

// ================================================================ the zoom window

struct TZoomCase {
  TZoomMode mode;
  QSize picture;
  QSize client;
  int percent;
  QSize expected;
};

void PrintTo(const TZoomCase& c, std::ostream* out) {
  *out << static_cast<int>(c.mode) << " " << c.picture.width() << "x" << c.picture.height();
}

class ZoomSize : public testing::TestWithParam<TZoomCase> {};

TEST_P(ZoomSize, FollowsTheMode) {
  const TZoomCase& c = GetParam();
  // QSize(123, 45) is the picture's current size, which is returned unchanged only in None mode.
  EXPECT_EQ(ZoomedSize(c.mode, c.picture, c.client, c.percent, QSize(123, 45)), c.expected);
}

// The fit modes leave a 20-pixel margin: FitHeight on a 620-high client gives 600, and 1600 * 600
// / 1200 = 800. FitWidth gives 1000 and 750, and a client at or below 20 leaves 0 x 0.
INSTANTIATE_TEST_SUITE_P(
    Modes, ZoomSize,
    testing::Values(
        // 1600 x 1200 in a client of 1020 x 620.
        TZoomCase{TZoomMode::FitHeight, {1600, 1200}, {1020, 620}, 50, {800, 600}},
        TZoomCase{TZoomMode::FitWidth, {1600, 1200}, {1020, 620}, 50, {1000, 750}},
        TZoomCase{TZoomMode::Percent, {1600, 1200}, {1020, 620}, 50, {800, 600}},
        TZoomCase{TZoomMode::Natural, {1600, 1200}, {1020, 620}, 50, {1600, 1200}},
        TZoomCase{TZoomMode::Percent, {1600, 1200}, {1020, 620}, 10, {160, 120}},
        TZoomCase{TZoomMode::Percent, {1600, 1200}, {1020, 620}, 200, {3200, 2400}},
        // Fractions are dropped: 333 * 15 / 100 = 49.95, 1001 * 15 / 100 = 150.15.
        TZoomCase{TZoomMode::Percent, {333, 1001}, {1020, 620}, 15, {49, 150}},
        // 1001 * 499 / 999 = 499.998...
        TZoomCase{TZoomMode::FitHeight, {1001, 999}, {600, 519}, 50, {499, 499}},
        // 1000 * 500 / 3000 = 166.66...
        TZoomCase{TZoomMode::FitWidth, {3000, 1000}, {520, 300}, 50, {500, 166}},
        // No room left after the margin.
        TZoomCase{TZoomMode::FitWidth, {300, 100}, {15, 300}, 50, {0, 0}},
        TZoomCase{TZoomMode::FitHeight, {300, 100}, {300, 20}, 50, {0, 0}},
        // No picture.
        TZoomCase{TZoomMode::FitHeight, {0, 0}, {1020, 620}, 50, {0, 0}},
        // All buttons up: the size it has.
        TZoomCase{TZoomMode::None, {1600, 1200}, {1020, 620}, 50, {123, 45}}));

// A zoom window shown with its scroll area's client at `client`.
void ShowWithClient(TfrmZoom& window, QSize client) {
  window.show();
  // Scroll bars and the window frame make the client differ from the window size. So the window is
  // resized by the shortfall until the two agree, up to five tries, with the layout settled after
  // each.
  for (int i = 0; i < 5 && window.ClientSize() != client; ++i) {
    window.resize(window.size() + (client - window.ClientSize()));
    QApplication::processEvents();
  }
  ASSERT_EQ(window.ClientSize(), client);
}

TFQBitmap Picture(int width, int height) {
  TFQBitmap bitmap;
  bitmap.raster = test::TestPattern(width, height);
  bitmap.OutWidth = width;
  bitmap.OutHeight = height;
  return bitmap;
}

TEST(ZoomWindow, ModesSizeThePictureInTheScrollArea) {
  const TFQBitmap bitmap = Picture(1600, 1200);
  TfrmZoom window;
  EXPECT_EQ(window.windowTitle(), "Zoom into output image");
  ShowWithClient(window, QSize(1020, 620));
  // Load keeps the index it is given and starts in FitHeight, which shows 800 x 600 on this
  // client.
  window.Load(bitmap, 3);
  EXPECT_EQ(window.Index(), 3);
  auto* scroll = test::Named<QScrollArea>(window, "sbZoom");
  auto* image = test::Named<QWidget>(window, "imZoom");
  auto* byHeight = test::Named<QPushButton>(window, "btnHeight");
  auto* byWidth = test::Named<QPushButton>(window, "btnWidth");
  auto* natural = test::Named<QPushButton>(window, "btn100");
  auto* byPercent = test::Named<QPushButton>(window, "btnPercent");
  ASSERT_TRUE(scroll && image && byHeight && byWidth && natural && byPercent);

  EXPECT_TRUE(byHeight->isChecked());
  EXPECT_EQ(window.Mode(), TZoomMode::FitHeight);
  EXPECT_EQ(image->size(), QSize(800, 600));

  QTest::mouseClick(byWidth, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(image->size(), QSize(1000, 750));
  EXPECT_TRUE(byWidth->isChecked());
  EXPECT_FALSE(byHeight->isChecked());
  // At 1000 x 750, only the height overflows the 620-high client, so only the vertical bar
  // appears.
  EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  MaybeSaveScreenshot(window, "zoom-width");

  QTest::mouseClick(byPercent, Qt::LeftButton);
  EXPECT_EQ(image->size(), QSize(800, 600));
  // The percent button reads "Enter %" until the box's value changes.
  EXPECT_EQ(byPercent->text(), "Enter %");

  QTest::mouseClick(natural, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(image->size(), QSize(1600, 1200));
  EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
  EXPECT_EQ(window.Mode(), TZoomMode::Natural);

  QTest::mouseClick(byHeight, Qt::LeftButton);
  EXPECT_EQ(image->size(), QSize(800, 600));
  MaybeSaveScreenshot(window, "zoom-height");
}

TEST(ZoomWindow, PercentBoxNamesItsButtonAndSizesInPercentMode) {
  const TFQBitmap bitmap = Picture(1600, 1200);
  TfrmZoom window;
  ShowWithClient(window, QSize(1020, 620));
  window.Load(bitmap, 0);
  auto* box = test::Named<QSpinBox>(window, "sePercent");
  auto* byPercent = test::Named<QPushButton>(window, "btnPercent");
  auto* image = test::Named<QWidget>(window, "imZoom");
  ASSERT_TRUE(box && byPercent && image);
  EXPECT_EQ(box->value(), 50);
  EXPECT_EQ(box->minimum(), 10);
  EXPECT_EQ(box->maximum(), 200);
  EXPECT_EQ(box->singleStep(), 5);

  // Not in percent mode: the caption follows, the picture does not.
  box->setValue(55);
  EXPECT_EQ(byPercent->text(), "55%");
  EXPECT_EQ(image->size(), QSize(800, 600));
  QTest::mouseClick(byPercent, Qt::LeftButton);
  EXPECT_EQ(image->size(), QSize(880, 660));
  box->setValue(125);
  EXPECT_EQ(byPercent->text(), "125%");
  EXPECT_EQ(image->size(), QSize(2000, 1500));

  // A new opening starts in "Fit to height"; the percent and its caption stay.
  window.Load(bitmap, 1);
  EXPECT_EQ(window.Mode(), TZoomMode::FitHeight);
  EXPECT_EQ(image->size(), QSize(800, 600));
  EXPECT_EQ(box->value(), 125);
  EXPECT_EQ(byPercent->text(), "125%");
}

TEST(ZoomWindow, BlankPercentBoxGivesTheSmallestScale) {
  const TFQBitmap bitmap = Picture(1600, 1200);
  TfrmZoom window;
  ShowWithClient(window, QSize(1020, 620));
  window.Load(bitmap, 0);
  auto* box = test::Named<QSpinBox>(window, "sePercent");
  auto* byPercent = test::Named<QPushButton>(window, "btnPercent");
  ASSERT_TRUE(box && byPercent);
  auto* edit = box->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  box->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  ASSERT_TRUE(edit->text().isEmpty());
  // A blank box counts as its minimum, 10. The shown size becomes 160 x 120, and the box is
  // refilled with "10".
  QTest::mouseClick(byPercent, Qt::LeftButton);
  EXPECT_EQ(window.ShownSize(), QSize(160, 120));
  EXPECT_EQ(box->value(), 10);
  EXPECT_EQ(edit->text(), "10");

  // The same without the box losing the focus first.
  window.SetMode(TZoomMode::FitHeight);
  box->setValue(50);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  // Switching mode by call, with the blank editor still focused, must read the box the same way.
  window.SetMode(TZoomMode::Percent);
  EXPECT_EQ(window.ShownSize(), QSize(160, 120));
  EXPECT_EQ(box->value(), 10);
}

TEST(ZoomWindow, RaisingThePressedModeKeepsTheSize) {
  const TFQBitmap bitmap = Picture(1600, 1200);
  TfrmZoom window;
  ShowWithClient(window, QSize(1020, 620));
  window.Load(bitmap, 0);
  auto* byHeight = test::Named<QPushButton>(window, "btnHeight");
  ASSERT_NE(byHeight, nullptr);
  // Clicking the pressed mode button raises it. The mode becomes None, and the picture keeps its
  // last size.
  QTest::mouseClick(byHeight, Qt::LeftButton);
  EXPECT_FALSE(byHeight->isChecked());
  EXPECT_EQ(window.Mode(), TZoomMode::None);
  EXPECT_EQ(window.ShownSize(), QSize(800, 600));
  // Nothing down: neither a resize nor the percent box change it.
  ShowWithClient(window, QSize(700, 400));
  test::Named<QSpinBox>(window, "sePercent")->setValue(20);
  EXPECT_EQ(window.ShownSize(), QSize(800, 600));
  // A mode pressed again applies to the new client.
  window.SetMode(TZoomMode::FitHeight);
  // The new client is 400 high, and 400 - 20 = 380.
  EXPECT_EQ(window.ShownSize(), QSize(506, 380)); // 1600 * 380 / 1200 = 506.66...
}

TEST(ZoomWindow, FitModesFollowAResize) {
  const TFQBitmap bitmap = Picture(1600, 1200);
  TfrmZoom window;
  ShowWithClient(window, QSize(1020, 620));
  window.Load(bitmap, 0);
  ShowWithClient(window, QSize(820, 420));
  // FitHeight follows the resize: 420 - 20 = 400, so the picture is 533 x 400.
  EXPECT_EQ(window.ShownSize(), QSize(533, 400)); // 1600 * 400 / 1200 = 533.33...
  window.SetMode(TZoomMode::FitWidth);
  ShowWithClient(window, QSize(620, 420));
  // FitWidth at 620 - 20 = 600 wide gives 600 x 450.
  EXPECT_EQ(window.ShownSize(), QSize(600, 450));
}

TEST(ZoomWindow, KeysAndCtrlWheelStepThePercent) {
  const TFQBitmap bitmap = Picture(1600, 1200);
  TfrmZoom window;
  ShowWithClient(window, QSize(1020, 620));
  window.Load(bitmap, 0);
  auto* box = test::Named<QSpinBox>(window, "sePercent");
  auto* scroll = test::Named<QScrollArea>(window, "sbZoom");
  ASSERT_TRUE(box && scroll);
  scroll->setFocus();

  // "Fit to height" shows 50 %; "+" goes to the next step above it.
  QTest::keyClick(scroll, Qt::Key_Plus);
  EXPECT_EQ(window.Mode(), TZoomMode::Percent);
  EXPECT_EQ(box->value(), 55);
  EXPECT_EQ(window.ShownSize(), QSize(880, 660));
  QTest::keyClick(scroll, Qt::Key_Minus);
  QTest::keyClick(scroll, Qt::Key_Minus);
  EXPECT_EQ(box->value(), 45);

  // From "Fit to width" (62.5 %): the steps either side are 65 and 60.
  window.SetMode(TZoomMode::FitWidth);
  QTest::keyClick(scroll, Qt::Key_Minus);
  EXPECT_EQ(box->value(), 60);
  window.SetMode(TZoomMode::FitWidth);
  QTest::keyClick(scroll, Qt::Key_Plus);
  EXPECT_EQ(box->value(), 65);

  const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
    const QPointF at(50, 50);
    // The wheel event is built with only an angle delta and sent straight to the viewport.
    QWheelEvent event(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &event);
  };
  // One notch of 120 steps by 5. Half notches add up, so 60 and 60 make one more step, and -240
  // takes two steps down.
  wheel(120, Qt::ControlModifier);
  EXPECT_EQ(box->value(), 70);
  wheel(60, Qt::ControlModifier); // half a notch: not yet
  EXPECT_EQ(box->value(), 70);
  wheel(60, Qt::ControlModifier);
  EXPECT_EQ(box->value(), 75);
  wheel(-240, Qt::ControlModifier);
  EXPECT_EQ(box->value(), 65);
  // Without Ctrl the wheel scrolls and leaves the scale alone.
  wheel(-120, Qt::NoModifier);
  EXPECT_EQ(box->value(), 65);

  // The range ends the steps.
  box->setValue(10);
  QTest::keyClick(scroll, Qt::Key_Minus);
  EXPECT_EQ(box->value(), 10);
  box->setValue(200);
  QTest::keyClick(scroll, Qt::Key_Plus);
  EXPECT_EQ(box->value(), 200);
  EXPECT_EQ(window.ShownSize(), QSize(3200, 2400));
}

TEST(ZoomWindow, ShowSplitOpensMaximisedAndClosesAndLetsGo) {
  const TFQBitmap bitmap = Picture(320, 240);
  TfrmZoom window;
  bool checked = false;
  // checked proves the timer ran inside ShowSplit's modal loop before it returned.
  QTimer::singleShot(0, &window, [&] {
    checked = true;
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isModal());
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(window.Mode(), TZoomMode::FitHeight);
    EXPECT_EQ(window.Index(), 2);
    QTest::keyClick(&window, Qt::Key_Escape);
  });
  QTimer::singleShot(5000, &window, [&] { window.done(0); });
  window.ShowSplit(bitmap, 2);
  EXPECT_TRUE(checked);
  EXPECT_FALSE(window.isVisible());
  // Closing lets the picture go, so Index returns to -1.
  EXPECT_EQ(window.Index(), -1);

  // Either "Close" closes.
  for (const char* close : {"BitBtn1", "BitBtn2"}) {
    // close is captured by value because the lambda runs later, inside ShowSplit.
    QTimer::singleShot(0, &window, [&window, close] {
      QTest::mouseClick(test::Named<QPushButton>(window, close), Qt::LeftButton);
    });
    QTimer::singleShot(5000, &window, [&] { window.done(0); });
    window.ShowSplit(bitmap, 2);
    EXPECT_FALSE(window.isVisible()) << close;
  }
}

TEST(ZoomWindow, PaintsThePictureStretched) {
  // Four quadrants of known colours, shown at 25 %: each quadrant's middle keeps its colour.
  TFQBitmap bitmap;
  bitmap.raster = TRaster(400, 200);
  for (int y = 0; y < 200; ++y) {
    // The bytes are in blue, green, red order. The left half is blue 250, the top half green 240,
    // and red is 128 everywhere.
    for (int x = 0; x < 400; ++x) {
      std::uint8_t* pixel = bitmap.raster.Row(y) + 3 * x;
      pixel[0] = x < 200 ? 250 : 10;  // blue
      pixel[1] = y < 100 ? 240 : 20;  // green
      pixel[2] = 128;                 // red
    }
  }
  TfrmZoom window;
  ShowWithClient(window, QSize(600, 400));
  window.Load(bitmap, 0);
  for (int percent : {25, 150}) {
    test::Named<QSpinBox>(window, "sePercent")->setValue(percent);
    window.SetMode(TZoomMode::Percent);
    auto* image = test::Named<QWidget>(window, "imZoom");
    // The widget takes percent times the picture size, so 25 % gives 100 x 50 and 150 % gives 600
    // x 300.
    ASSERT_EQ(image->size(), QSize(400 * percent / 100, 200 * percent / 100));
    const QImage shown = image->grab().toImage();
    const int w = image->width();
    const int h = image->height();
    // The quarter points are each quadrant's middle, away from the borders between colours, so
    // they keep the exact source colour.
    EXPECT_EQ(shown.pixelColor(w / 4, h / 4), QColor(128, 240, 250)) << percent;
    EXPECT_EQ(shown.pixelColor(3 * w / 4, h / 4), QColor(128, 240, 10)) << percent;
    EXPECT_EQ(shown.pixelColor(w / 4, 3 * h / 4), QColor(128, 20, 250)) << percent;
    EXPECT_EQ(shown.pixelColor(3 * w / 4, 3 * h / 4), QColor(128, 20, 10)) << percent;
  }
  // Unload drops the picture and resets Index to -1.
  window.Unload();
  EXPECT_EQ(window.Index(), -1);
}

} // namespace
} // namespace fq
