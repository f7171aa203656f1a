// The output preview: the contact-sheet layout, the name boxes and their commit rule,
// hover (turn buttons and the info popup), selection, zoom requests and the wheel, on
// real widgets on the offscreen platform.
#include "workspace/PreviewPanel.h"

#include "support/TestFiles.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fq {
namespace {

// Long enough for one tick of the panel's 100 ms timer to have come round, with room
// for a loaded machine.
constexpr int kOneTick = 2 * kPreviewTimerInterval + 50;

const QColor kPreviewColour(200, 50, 10); // red, green, blue of every preview raster

// A window with a scan side on the left and the preview panel on the right, over a
// document whose splits the test adds.
class PanelHarness {
public:
  PanelHarness(int windowWidth, int windowHeight, int scanSideWidth, bool infoPopup, bool debugMode = false) {
    settings.OutputFolder = outputDir.Path().string() + "/";
    settings.FileFormat = sffJPEG;
    settings.InfoPopup = infoPopup;
    document.SourceName = (outputDir / "scan.jpg").string();
    document.ImageDPI = 300;
    window = std::make_unique<QWidget>();
    window->setGeometry(0, 0, windowWidth, windowHeight);
    scanSide = new QWidget(window.get());
    scanSide->setGeometry(0, 0, scanSideWidth, windowHeight);
    panel = new TPreviewPanel(document, settings, debugMode, window.get());
    panel->setGeometry(scanSideWidth, 0, windowWidth - scanSideWidth, windowHeight);
  }
  ~PanelHarness() { window.reset(); } // the panel goes before the document it reads

  void AddSplit(int previewWidth, const std::string& name, TFileNameResult state = fnAvailable) {
    TFrame split;
    split.filename = name;
    split.nameinfo = state;
    split.ScanDPI = 300;
    document.Splits.push_back(split);
    document.PreviewImages.push_back(test::SolidRaster(previewWidth, 250, static_cast<std::uint8_t>(kPreviewColour.blue()),
                                                       static_cast<std::uint8_t>(kPreviewColour.green()),
                                                       static_cast<std::uint8_t>(kPreviewColour.red())));
    document.SplitBitmaps.push_back(TFQBitmap{TRaster(), 1800, 1200});
  }

  void Show() {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    panel->DrawPreview();
  }

  void Activate() {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  // The top-left corner of a split's cell in content coordinates (the hit rectangle
  // starts one pixel left of it).
  [[nodiscard]] QPoint CellOrigin(int index) const {
    return panel->PreviewRects().at(static_cast<std::size_t>(index)).topLeft() + QPoint(1, 0);
  }

  // Moves the pointer over a point of the paint box, as a hovering mouse does. The
  // pointer first leaves for a place off every window: a pointer already at the target
  // (left there by an earlier window) would not move and so not hover.
  void HoverAt(QPoint contentPoint) const {
    QCursor::setPos(QPoint(-5000, -5000));
    QTest::mouseMove(panel->PaintBox(), contentPoint);
  }

  [[nodiscard]] QString PopupText(const char* name) const {
    const QLabel* label = panel->InfoPopup()->findChild<QLabel*>(QString::fromUtf8(name));
    return label != nullptr ? label->text() : QStringLiteral("<no label %1>").arg(QString::fromUtf8(name));
  }

  test::TempDir outputDir;
  TDocument document;
  TSettings settings;
  std::unique_ptr<QWidget> window;
  QWidget* scanSide = nullptr;
  TPreviewPanel* panel = nullptr;
};

// Replaces a name box's text by typing and presses Enter.
void TypeAndEnter(QLineEdit* box, const QString& text) {
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Delete);
  QTest::keyClicks(box, text);
  QTest::keyClick(box, Qt::Key_Return);
}

QColor PixelOf(const QImage& image, QPoint at) { return QColor(image.pixel(at)); }

// ---- layout ----

struct TLayoutCase {
  const char* what;
  std::vector<int> widths;
  int paintBoxWidth;
  std::vector<QPoint> origins;
  int contentHeight;
};

TEST(PreviewCellOriginsTest, FollowsTheRowRule) {
  const std::vector<TLayoutCase> cases = {
      // The third would end at 798 + 120 = 918 > 900 - 16.
      {"two share a row, the third wraps", {375, 375, 120}, 900, {{16, 16}, {407, 16}, {16, 325}}, 325 + 309},
      {"a narrow preview takes 120", {50, 50}, 900, {{16, 16}, {152, 16}}, 16 + 309},
      // 450 + 434 = 884 is not beyond 900 - 16; 435 is.
      {"ending exactly at the right margin fits", {418, 434}, 900, {{16, 16}, {450, 16}}, 16 + 309},
      {"one pixel more wraps", {418, 435}, 900, {{16, 16}, {16, 325}}, 325 + 309},
      {"a too-wide first cell stays in the first row", {1000, 200}, 900, {{16, 16}, {16, 325}}, 325 + 309},
      {"a too-wide cell after others starts its own row", {200, 1000, 200}, 900, {{16, 16}, {16, 325}, {16, 634}},
       634 + 309},
      {"no cells", {}, 900, {}, 16 + 309},
  };
  for (const TLayoutCase& c : cases) {
    int contentHeight = -1;
    EXPECT_EQ(PreviewCellOrigins(c.widths, c.paintBoxWidth, &contentHeight), c.origins) << c.what;
    EXPECT_EQ(contentHeight, c.contentHeight) << c.what;
  }
}

TEST(PreviewPanelTest, PlacesACellsControlsByItsWidth) {
  PanelHarness h(780, 560, 340, false);
  h.AddSplit(100, "narrow.jpg", fnTaken);
  h.AddSplit(150, "wide.jpg");
  h.Show();

  // A 100-wide preview at (16, 16) gets a 120-wide cell.
  EXPECT_EQ(h.panel->PreviewRects().at(0), QRect(QPoint(15, 16), QPoint(136, 284)));
  EXPECT_EQ(h.panel->NameBox(0)->geometry(), QRect(35, 269, 102, 16));
  EXPECT_EQ(h.panel->StateLabel(0)->geometry(), QRect(16, 290, 120, 16));
  EXPECT_EQ(h.panel->NameBox(0)->text(), "narrow.jpg");
  EXPECT_EQ(h.panel->StateLabel(0)->text(), "filename taken!");
  EXPECT_EQ(h.panel->NameBox(0)->property("Tag").toInt(), 0);
  // The next cell follows 16 pixels after the first cell's 120, not after its 100.
  EXPECT_EQ(h.CellOrigin(1), QPoint(152, 16));
  EXPECT_EQ(h.panel->NameBox(1)->geometry(), QRect(171, 269, 132, 16));
  EXPECT_EQ(h.panel->StateLabel(1)->text(), "filename available");
  EXPECT_EQ(h.panel->PaintBox()->width(), h.panel->viewport()->width() - 2);
}

TEST(PreviewPanelTest, AFirstCellWiderThanTheAreaStaysAtTheLeft) {
  PanelHarness h(780, 560, 340, false);
  h.AddSplit(700, "wide.jpg");
  h.AddSplit(150, "next.jpg");
  h.Show();

  EXPECT_EQ(h.CellOrigin(0), QPoint(16, 16));
  EXPECT_EQ(h.panel->NameBox(0)->x(), 35);
  EXPECT_EQ(h.CellOrigin(1), QPoint(16, 325));
  // The area never scrolls sideways: what lies beyond the paint box is cut off.
  EXPECT_EQ(h.panel->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_LT(h.panel->PaintBox()->width(), 700);
}

TEST(PreviewPanelTest, RelayoutRemovesTheControlsOfSplitsThatAreGone) {
  PanelHarness h(780, 560, 340, false);
  for (int i = 0; i < 3; ++i)
    h.AddSplit(150, "s" + std::to_string(i) + ".jpg");
  h.Show();
  ASSERT_NE(h.panel->NameBox(2), nullptr);

  h.document.Splits.pop_back();
  h.document.PreviewImages.pop_back();
  h.document.SplitBitmaps.pop_back();
  h.panel->DrawPreview();
  EXPECT_EQ(h.panel->NameBox(2), nullptr);
  EXPECT_EQ(h.panel->PreviewRects().size(), 2U);

  h.panel->ClearPreviewControls();
  EXPECT_EQ(h.panel->NameBox(0), nullptr);
  EXPECT_EQ(h.panel->StateLabel(0), nullptr);
  EXPECT_EQ(h.panel->TurnLeftButton(), nullptr);
  EXPECT_EQ(h.panel->CellAt(QPoint(50, 50)), -1);
  ASSERT_EQ(h.panel->PreviewRects().size(), 2U);
  h.panel->DrawPreview();
  EXPECT_EQ(h.panel->NameBox(1)->text(), "s1.jpg");
}

TEST(PreviewPanelTest, PaintsPreviewsAndTheSelectionOnlyWhenTheListsAgree) {
  PanelHarness h(780, 560, 340, false);
  h.AddSplit(150, "a.jpg");
  h.AddSplit(150, "b.jpg");
  h.Show();
  h.panel->SetSelected(1);

  const QPoint a = h.CellOrigin(0);
  const QPoint b = h.CellOrigin(1);
  QImage shot = h.panel->PaintBox()->grab().toImage();
  // B,G,R bytes of the raster come out as the colour they stand for.
  EXPECT_EQ(PixelOf(shot, a + QPoint(5, 5)), kPreviewColour);
  EXPECT_EQ(PixelOf(shot, b + QPoint(149, 249)), kPreviewColour);
  // Right of the selected preview, inside its selection background, and on its outline.
  EXPECT_EQ(PixelOf(shot, b + QPoint(150 + 4, 100)), kPreviewSelectionBackground);
  EXPECT_EQ(PixelOf(shot, b + QPoint(-8, 100)), kPreviewSelectionOutline);
  EXPECT_EQ(PixelOf(shot, a + QPoint(-8, 100)), QColor(Qt::white));
  EXPECT_EQ(h.panel->NameBox(1)->palette().color(QPalette::Base), kPreviewSelectionBackground);
  EXPECT_EQ(h.panel->NameBox(0)->palette().color(QPalette::Base), QColor(Qt::white));

  // The name-state icon square (18 x 18 at x - 2, y + 252): a named state draws its
  // icon, an unchecked name leaves the square white.
  const auto inkInIconSquare = [&](QPoint origin) {
    int ink = 0;
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 18; ++x)
        ink += PixelOf(shot, origin + QPoint(-2 + x, 252 + y)) != QColor(Qt::white) ? 1 : 0;
    return ink;
  };
  EXPECT_GT(inkInIconSquare(a), 0);
  h.document.Splits[0].nameinfo = fnUnknown;
  h.panel->PaintBox()->repaint();
  shot = h.panel->PaintBox()->grab().toImage();
  EXPECT_EQ(inkInIconSquare(a), 0);

  // Half-way through an extraction there is one preview too few: nothing is drawn.
  h.document.PreviewImages.pop_back();
  h.panel->PaintBox()->repaint();
  shot = h.panel->PaintBox()->grab().toImage();
  EXPECT_EQ(PixelOf(shot, a + QPoint(5, 5)), QColor(Qt::white));
  EXPECT_EQ(PixelOf(shot, b + QPoint(150 + 4, 100)), QColor(Qt::white));
}

// ---- names ----

TEST(PreviewPanelTest, EnterCommitsTheNameAndChecksItAgain) {
  struct TCase {
    const char* what;
    int format;
    const char* typed;
    const char* filename;
    TFileNameResult nameinfo;
    const char* label;
    bool altered;
  };
  const std::vector<TCase> cases = {
      {"blanks trimmed, PNG appended", sffPNG, "  holiday  ", "holiday.png", fnAvailable, "filename available", true},
      {"a slash makes it invalid", sffJPEG, "bad/name", "bad/name.jpg", fnInvalid, "filename invalid!", true},
      {"a file of that name exists", sffJPEG, "taken", "taken.jpg", fnTaken, "filename taken!", true},
      {"the same name again", sffJPEG, "first.jpg", "first.jpg", fnSaved, "image saved", false},
  };
  for (const TCase& c : cases) {
    PanelHarness h(780, 560, 340, false);
    h.settings.FileFormat = c.format;
    test::WriteBytes(h.outputDir / "taken.jpg", {1, 2, 3});
    h.AddSplit(150, "first.jpg", fnSaved); // saved and unchanged: no reason to check it again
    h.AddSplit(150, "second.jpg");
    h.Show();
    QSignalSpy committed(h.panel, &TPreviewPanel::NameCommitted);

    TypeAndEnter(h.panel->NameBox(0), QString::fromUtf8(c.typed));

    const TFrame& split = h.document.Splits[0];
    EXPECT_EQ(split.filename, c.filename) << c.what;
    EXPECT_EQ(split.changed, c.altered) << c.what;
    EXPECT_EQ(split.nameinfo, c.nameinfo) << c.what;
    EXPECT_EQ(h.panel->NameBox(0)->text().toStdString(), c.filename) << c.what;
    EXPECT_EQ(h.panel->StateLabel(0)->text().toStdString(), c.label) << c.what;
    ASSERT_GE(committed.count(), 1) << c.what;
    EXPECT_EQ(committed.first().at(0).toInt(), 0) << c.what;
    EXPECT_EQ(committed.first().at(1).toBool(), c.altered) << c.what;
    EXPECT_EQ(h.document.Splits[1].filename, "second.jpg") << c.what;
  }
}

TEST(PreviewPanelTest, LeavingANameBoxOrCommitFileNameEditCommitsIt) {
  PanelHarness h(780, 560, 340, false);
  h.AddSplit(150, "first.jpg");
  h.AddSplit(150, "second.jpg");
  h.Show();
  h.Activate();

  h.panel->FocusNameBox(0);
  ASSERT_TRUE(h.panel->NameBoxHasFocus());
  h.panel->NameBox(0)->selectAll();
  QTest::keyClicks(h.panel->NameBox(0), "renamed");
  EXPECT_EQ(h.document.Splits[0].filename, "first.jpg"); // nothing until the edit ends
  h.panel->FocusNameBox(1);
  EXPECT_EQ(h.document.Splits[0].filename, "renamed.jpg");
  EXPECT_TRUE(h.document.Splits[0].changed);

  h.panel->NameBox(1)->selectAll();
  QTest::keyClicks(h.panel->NameBox(1), "other");
  h.panel->CommitFileNameEdit();
  EXPECT_EQ(h.document.Splits[1].filename, "other.jpg");
  EXPECT_EQ(h.panel->NameBox(1)->text(), "other.jpg");

  // Refreshing the boxes from the splits leaves a text being typed alone.
  QTest::keyClicks(h.panel->NameBox(1), "x");
  h.document.Splits[0].filename = "from-elsewhere.jpg";
  h.document.Splits[0].nameinfo = fnSaved;
  h.panel->RefreshNameBoxes();
  EXPECT_EQ(h.panel->NameBox(0)->text(), "from-elsewhere.jpg");
  EXPECT_EQ(h.panel->StateLabel(0)->text(), "image saved");
  EXPECT_EQ(h.panel->NameBox(1)->text(), "other.jpgx");
}

// ---- turns ----

TEST(PreviewPanelTest, QuarterTurnsCycle) {
  struct TCase {
    TRotations from;
    TRotations left;
    TRotations right;
  };
  const std::vector<TCase> cases = {
      {rotNone, rotLeft, rotRight},
      {rotLeft, rot180, rotNone},
      {rot180, rotRight, rotLeft},
      {rotRight, rotNone, rot180},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TurnLeft(c.from), c.left) << int(c.from);
    EXPECT_EQ(TurnRight(c.from), c.right) << int(c.from);
  }
  EXPECT_EQ(TurnLeft(TurnLeft(TurnLeft(rotNone))), rotRight);
}

TEST(PreviewPanelTest, HoverWithoutPopupBringsTheTurnButtonsAndTheyAskForTurns) {
  PanelHarness h(780, 560, 340, false);
  h.AddSplit(150, "first.jpg");
  h.AddSplit(150, "second.jpg");
  h.Show();
  h.Activate();
  QSignalSpy turns(h.panel, &TPreviewPanel::TurnRequested);

  const QPoint origin = h.CellOrigin(1);
  h.HoverAt(origin + QPoint(75, 120));
  QTest::qWait(kOneTick);
  ASSERT_NE(h.panel->TurnLeftButton(), nullptr);
  ASSERT_NE(h.panel->TurnRightButton(), nullptr);
  EXPECT_EQ(h.panel->TurnButtonsSplit(), 1);
  EXPECT_EQ(h.panel->TurnLeftButton()->geometry(), QRect(origin + QPoint(8, 8), QSize(28, 28)));
  EXPECT_EQ(h.panel->TurnRightButton()->geometry(), QRect(origin + QPoint(40, 8), QSize(28, 28)));
  EXPECT_TRUE(h.panel->TurnLeftButton()->isVisible());
  EXPECT_TRUE(h.panel->InfoPopup() == nullptr || !h.panel->InfoPopup()->isVisible());
  EXPECT_EQ(h.panel->PendingTurnButtons(), -1);

  // A name being typed is committed before the turn is asked for.
  std::string nameAtTurn;
  QObject::connect(h.panel, &TPreviewPanel::TurnRequested, h.panel,
                   [&](int index, bool) { nameAtTurn = h.document.Splits[static_cast<std::size_t>(index)].filename; });
  h.panel->FocusNameBox(1);
  h.panel->NameBox(1)->selectAll();
  QTest::keyClicks(h.panel->NameBox(1), "turned");

  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(h.panel->TurnLeftButton(), nullptr) << "turn " << i;
    QTest::mouseClick(h.panel->TurnLeftButton(), Qt::LeftButton);
    QTest::qWait(kOneTick); // the buttons come back at the next tick
  }
  // The panel asks; turning is the controller's (the window's test turns through it).
  EXPECT_EQ(h.document.Splits[1].rotate, rotNone);
  EXPECT_EQ(h.document.Splits[0].rotate, rotNone);
  ASSERT_EQ(turns.count(), 3);
  EXPECT_EQ(turns.last().at(0).toInt(), 1);
  EXPECT_TRUE(turns.last().at(1).toBool());
  EXPECT_EQ(nameAtTurn, "turned.jpg");

  QTest::mouseClick(h.panel->TurnRightButton(), Qt::LeftButton);
  ASSERT_EQ(turns.count(), 4);
  EXPECT_FALSE(turns.last().at(1).toBool());
}

// ---- info popup ----

TEST(PreviewPanelTest, HoverWithPopupShowsTheSplitsDetailsLeftOfItsCell) {
  struct TCase {
    const char* what;
    int windowHeight;
    int split;
    int expectedTop;
  };
  // The panel starts at x = 340 of the window; cell 1 at (182, 16) is at (522, 16) in
  // the window, cell 2 at (16, 325) at (356, 325). The popup sits 335 + 1 to the left
  // and one pixel higher, but at least 10 above the window's bottom.
  const std::vector<TCase> cases = {
      {"first row", 560, 1, 15},
      {"second row, room below", 560, 2, 324},
      {"second row, kept inside the window", 450, 2, 450 - 215 - 10},
  };
  for (const TCase& c : cases) {
    PanelHarness h(780, c.windowHeight, 340, true, true);
    h.AddSplit(150, "first.jpg");
    h.AddSplit(150, "second.jpg", fnTaken);
    h.AddSplit(150, "third.jpg");
    h.document.Splits[1].rotate = rotLeft;
    h.document.Splits[1].fliphorz = true;
    h.document.Splits[1].flipvert = true;
    h.document.Splits[1].method = 4;
    h.document.Splits[2].fliphorz = true;
    h.document.Splits[2].method = 99;
    h.document.SplitBitmaps[1] = TFQBitmap{TRaster(), 1800, 1200};
    h.document.SplitBitmaps[2] = TFQBitmap{TRaster(), 640, 480};
    h.document.Splits[2].ScanDPI = 150;
    h.Show();

    h.HoverAt(h.CellOrigin(c.split) + QPoint(60, 60));
    QFrame* popup = h.panel->InfoPopup();
    ASSERT_NE(popup, nullptr) << c.what;
    EXPECT_TRUE(popup->isVisible()) << c.what;
    EXPECT_EQ(popup->parentWidget(), h.window.get()) << c.what;
    EXPECT_EQ(popup->size(), QSize(335, 215)) << c.what;
    const int cellLeftInWindow = 340 + (c.split == 1 ? 182 : 16);
    EXPECT_EQ(popup->pos(), QPoint(cellLeftInWindow - 336, c.expectedTop)) << c.what;
    EXPECT_EQ(h.panel->InfoPopupSplit(), c.split) << c.what;

    EXPECT_EQ(h.PopupText("lbSplitInfo"), "Split info") << c.what;
    EXPECT_EQ(h.PopupText("lbFilenameCaption"), "Filename:") << c.what;
    EXPECT_EQ(h.PopupText("lbNameInfoCaption"), "Name info:") << c.what;
    EXPECT_EQ(h.PopupText("lbDimensionsCaption"), "Dimensions:") << c.what;
    EXPECT_EQ(h.PopupText("lbRotationCaption"), "Rotation:") << c.what;
    EXPECT_EQ(h.PopupText("lbFlipCaption"), "Flip:") << c.what;
    EXPECT_EQ(h.PopupText("lbFootnote"), "This info popup can be disabled under the Options menu") << c.what;
    if (c.split == 1) {
      EXPECT_EQ(h.PopupText("lbFilename"), "second.jpg");
      EXPECT_EQ(h.PopupText("lbNameInfo"), "filename already taken!");
      EXPECT_EQ(h.PopupText("lbDimensions"), "1800 X 1200 pixels (300 DPI)");
      EXPECT_EQ(h.PopupText("lbRotation"), QString::fromUtf8("left by 90°"));
      EXPECT_EQ(h.PopupText("lbFlip"), "both directions");
      EXPECT_EQ(h.PopupText("lbMethod"), "combined");
    } else {
      EXPECT_EQ(h.PopupText("lbFilename"), "third.jpg") << c.what;
      EXPECT_EQ(h.PopupText("lbNameInfo"), "filename available, can save") << c.what;
      EXPECT_EQ(h.PopupText("lbDimensions"), "640 X 480 pixels (150 DPI)") << c.what;
      EXPECT_EQ(h.PopupText("lbRotation"), "none") << c.what;
      EXPECT_EQ(h.PopupText("lbFlip"), "horizontally") << c.what;
      EXPECT_EQ(h.PopupText("lbMethod"), "cluster col") << c.what;
    }
    // The turn buttons come with the popup.
    QTest::qWait(kOneTick);
    EXPECT_EQ(h.panel->TurnButtonsSplit(), c.split) << c.what;
  }
}

TEST(PreviewPanelTest, PopupHidesOffTheCellsOverItselfAndLeftOfThePanel) {
  PanelHarness h(780, 560, 340, true);
  h.AddSplit(150, "first.jpg");
  h.AddSplit(150, "second.jpg");
  h.Show();
  const auto popupShownAfterHover = [&] {
    h.HoverAt(h.CellOrigin(1) + QPoint(60, 60));
    return h.panel->InfoPopup() != nullptr && h.panel->InfoPopup()->isVisible();
  };

  ASSERT_TRUE(popupShownAfterHover());
  h.HoverAt(QPoint(400, 400)); // below the cells
  EXPECT_FALSE(h.panel->InfoPopup()->isVisible());

  ASSERT_TRUE(popupShownAfterHover());
  QCursor::setPos(h.panel->InfoPopup()->mapToGlobal(QPoint(100, 100)));
  QTest::qWait(kOneTick);
  EXPECT_FALSE(h.panel->InfoPopup()->isVisible()) << "under the pointer";

  ASSERT_TRUE(popupShownAfterHover());
  QCursor::setPos(h.window->mapToGlobal(QPoint(20, 500))); // over the scan side, below the popup
  QTest::qWait(kOneTick);
  EXPECT_FALSE(h.panel->InfoPopup()->isVisible()) << "left of the panel";

  // While the progress window shows, hovering shows no popup (the turn buttons still come).
  h.panel->SetBusy(true);
  EXPECT_FALSE(popupShownAfterHover());
  QTest::qWait(kOneTick);
  EXPECT_EQ(h.panel->TurnButtonsSplit(), 1);
  h.panel->SetBusy(false);
  EXPECT_TRUE(popupShownAfterHover());
}

TEST(PreviewPanelTest, PopupLeavesOutTheMethodOutsideDebugMode) {
  PanelHarness h(780, 560, 340, true, false);
  h.AddSplit(150, "first.jpg");
  h.document.Splits[0].method = 4;
  h.Show();
  h.HoverAt(h.CellOrigin(0) + QPoint(60, 60));
  ASSERT_NE(h.panel->InfoPopup(), nullptr);
  const QLabel* method = h.panel->InfoPopup()->findChild<QLabel*>("lbMethod");
  EXPECT_TRUE(method == nullptr || !method->isVisible() || method->text().isEmpty());
  EXPECT_EQ(h.PopupText("lbDimensions"), "1800 X 1200 pixels (300 DPI)");
}

// A split detection doubts carries a broken frame and the "?" badge on its preview, and
// its reasons in the preview's tooltip and the info popup; a split it is sure of shows
// none of them.
TEST(PreviewPanelTest, ADoubtfulSplitIsMarkedWithItsReasons) {
  PanelHarness h(780, 560, 340, true);
  h.AddSplit(150, "sure.jpg");
  h.AddSplit(150, "doubted.jpg");
  for (std::size_t i = 0; i < 2; ++i) {
    h.document.Splits[i].centerpt = {300.0L + 600 * i, 300};
    h.document.Splits[i].width = 400;
    h.document.Splits[i].height = 300;
  }
  h.document.detector.Last().splits = h.document.Splits;
  TScanDoubt& doubt = h.document.detector.Last().doubt;
  doubt.judged = true;
  doubt.splits.resize(2);
  doubt.splits[0].confidence = 0.9;
  doubt.splits[1].confidence = 0.3;
  doubt.splits[1].doubtful = true;
  doubt.splits[1].reasons = {"side on a seam"};
  h.Show();

  const QImage shot = h.panel->PaintBox()->grab().toImage();
  const auto count = [&](QRect area, const std::function<bool(const QColor&)>& matches) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        n += matches(PixelOf(shot, QPoint(x, y))) ? 1 : 0;
    return n;
  };
  const auto amber = [](const QColor& c) {
    return c.red() > 230 && c.green() > 170 && c.green() < 215 && c.blue() < 60;
  };
  const auto ink = [&](const QColor& c) { return c == h.panel->palette().color(QPalette::Text); };
  const QPoint sure = h.CellOrigin(0);
  const QPoint doubted = h.CellOrigin(1);
  EXPECT_GT(count(QRect(doubted + QPoint(131, -5), QSize(22, 22)), amber), 60);
  EXPECT_EQ(count(QRect(sure + QPoint(131, -5), QSize(22, 22)), amber), 0);
  // The frame left of the picture: dashes of ink with gaps between; none by a sure one.
  int inkedRows = 0;
  for (int y = 30; y < 230; ++y)
    inkedRows += count(QRect(doubted + QPoint(-5, y), QSize(4, 1)), ink) > 0 ? 1 : 0;
  EXPECT_GT(inkedRows, 80);
  EXPECT_LT(inkedRows, 190);
  EXPECT_EQ(count(QRect(sure + QPoint(-5, 30), QSize(4, 200)), ink), 0);

  const auto tipAt = [&](QPoint contentPoint) {
    QHelpEvent help(QEvent::ToolTip, contentPoint, h.panel->PaintBox()->mapToGlobal(contentPoint));
    QApplication::sendEvent(h.panel->PaintBox(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(tipAt(sure + QPoint(60, 60)), QString());
  EXPECT_EQ(tipAt(doubted + QPoint(60, 60)), "Doubtful (confidence 30 %): side on a seam");

  // The sure split first: the popup of the second cell lies over the first.
  h.HoverAt(sure + QPoint(60, 60));
  ASSERT_NE(h.panel->InfoPopup(), nullptr);
  EXPECT_EQ(h.panel->InfoPopupSplit(), 0);
  EXPECT_EQ(h.PopupText("lbDoubt"), "");
  h.HoverAt(doubted + QPoint(60, 60));
  EXPECT_EQ(h.panel->InfoPopupSplit(), 1);
  EXPECT_EQ(h.PopupText("lbDoubt"), "Doubtful (confidence 30 %): side on a seam");
}

TEST(PreviewPanelTest, FlipTextNamesTheMirrors) {
  EXPECT_STREQ(FlipText(false, false), "none");
  EXPECT_STREQ(FlipText(true, false), "horizontally");
  EXPECT_STREQ(FlipText(false, true), "vertically");
  EXPECT_STREQ(FlipText(true, true), "both directions");
  EXPECT_STREQ(NameStateLabelText(fnSavedSeparately), "image saved individually");
  EXPECT_STREQ(NameStateLabelText(static_cast<TFileNameResult>(9)), "status unknown");
}

// ---- selection, zoom, wheel ----

TEST(PreviewPanelTest, AClickSelectsTheCellAndTellsTheWindow) {
  PanelHarness h(780, 560, 340, false);
  h.AddSplit(150, "first.jpg");
  h.AddSplit(150, "second.jpg");
  h.AddSplit(150, "third.jpg");
  h.Show();
  h.Activate();
  std::vector<std::string> events;
  QObject::connect(h.panel, &TPreviewPanel::SplitClicked, h.panel, [&](int index) {
    // By the time the window hears of it, the panel has done its part.
    events.push_back("clicked " + std::to_string(index) + (h.panel->Selected() == index ? " selected" : ""));
  });
  QObject::connect(h.panel, &TPreviewPanel::ContextMenuRequested, h.panel,
                   [&](int index, QPoint) { events.push_back("menu " + std::to_string(index)); });

  QTest::mouseClick(h.panel->PaintBox(), Qt::LeftButton, {}, h.CellOrigin(2) + QPoint(10, 10));
  EXPECT_EQ(h.panel->Selected(), 2);
  // The keys stay with the window: no name box takes the focus from a click on a picture.
  EXPECT_FALSE(h.panel->NameBox(2)->hasFocus());
  EXPECT_FALSE(h.panel->NameBoxHasFocus());
  EXPECT_EQ(h.panel->NameBox(2)->palette().color(QPalette::Base), kPreviewSelectionBackground);
  EXPECT_EQ(h.panel->NameBox(0)->palette().color(QPalette::Base), QColor(Qt::white));

  QTest::mouseClick(h.panel->PaintBox(), Qt::RightButton, {}, h.CellOrigin(0) + QPoint(10, 10));
  EXPECT_EQ(h.panel->Selected(), 0);

  // Between the cells nothing happens.
  QTest::mouseClick(h.panel->PaintBox(), Qt::LeftButton, {}, h.CellOrigin(1) - QPoint(8, 0));
  EXPECT_EQ(h.panel->Selected(), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"clicked 2 selected", "clicked 0 selected", "menu 0"}));
}

TEST(PreviewPanelTest, DoubleClickOnAScrolledPanelNamesTheCellUnderThePointer) {
  // Six 150-wide previews, two to a row in a 440-wide panel: rows at 16, 325 and 634.
  PanelHarness h(780, 400, 340, false);
  for (int i = 0; i < 6; ++i)
    h.AddSplit(150, "s" + std::to_string(i) + ".jpg");
  h.Show();
  QScrollBar* bar = h.panel->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  const int scrolled = bar->value();
  ASSERT_GT(scrolled, 325);
  QSignalSpy zoom(h.panel, &TPreviewPanel::ZoomRequested);

  // 100 pixels into the last row's second cell, as seen in the viewport.
  const QPoint inViewport = QPoint(182 + 50, 634 - scrolled + 100);
  const QPoint onPaintBox = h.panel->PaintBox()->mapFrom(h.panel->viewport(), inViewport);
  QTest::mouseDClick(h.panel->PaintBox(), Qt::LeftButton, {}, onPaintBox);
  ASSERT_EQ(zoom.count(), 1);
  EXPECT_EQ(zoom.first().at(0).toInt(), 5);

  // The scroll position survives a relayout.
  h.panel->DrawPreview();
  EXPECT_EQ(bar->value(), scrolled);
}

TEST(PreviewPanelTest, OneWheelNotchScrollsOneStep) {
  PanelHarness h(780, 400, 340, false);
  for (int i = 0; i < 6; ++i)
    h.AddSplit(150, "s" + std::to_string(i) + ".jpg");
  h.Show();
  QScrollBar* bar = h.panel->verticalScrollBar();
  ASSERT_EQ(bar->value(), 0);
  const int step = bar->singleStep();
  EXPECT_EQ(step, kPreviewWheelStep);

  const auto wheel = [&](int angle) {
    const QPointF at(100, 100);
    QWheelEvent event(at, h.panel->viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(h.panel->viewport(), &event);
    return event.isAccepted();
  };
  EXPECT_TRUE(wheel(-120)); // towards the user: down
  EXPECT_EQ(bar->value(), step);
  wheel(-240);
  EXPECT_EQ(bar->value(), 3 * step);
  wheel(120);
  EXPECT_EQ(bar->value(), 2 * step);
  wheel(-60); // half a notch does nothing yet; the second half completes it
  EXPECT_EQ(bar->value(), 2 * step);
  wheel(-60);
  EXPECT_EQ(bar->value(), 3 * step);
}

} // namespace
} // namespace fq
