// The help panels (hints panel, troubleshooter bar) and the debug mode's panel, on the
// offscreen platform.
#include "analysis/DebugViews.h"
#include "support/TestFiles.h"
#include "workspace/DebugPanel.h"
#include "workspace/HintsPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fq {
namespace {

// A window-sized parent with the panel over it, both on the screen.
class HintsPanelTest : public testing::Test {
protected:
  // SetUp shows the parent at 800 by 600 and waits until it is exposed, so the geometry and grab
  // checks below see a laid-out window. The panel itself stays hidden until ShowCentred is called.
  void SetUp() override {
    parent.resize(800, 600);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  }

  QWidget parent;
  bool showOnStartup = true;
  // Members are initialised in declaration order, so parent and showOnStartup exist before the
  // panel receives them. The panel writes to this very flag, and Qt deletes it together with its
  // parent.
  THintsPanel* panel = new THintsPanel(showOnStartup, &parent);
};

TEST_F(HintsPanelTest, PagesByNameAndIndex) {
  // Index 6 is the fixed Samples page, so at least seven pages are needed. The loop then checks
  // that every index survives the trip through PageName and PageIndex and that no two pages share
  // a name.
  ASSERT_GE(panel->PageCount(), 7);
  EXPECT_EQ(THintsPanel::kSamplesPage, 6);
  EXPECT_EQ(panel->PageName(6), "Samples");
  EXPECT_EQ(panel->PageIndex("Samples"), 6);
  const int improve = panel->PageIndex("ImproveScan");
  ASSERT_GE(improve, 0);
  EXPECT_EQ(panel->PageName(improve), "ImproveScan");

  std::set<QString> names;
  for (int i = 0; i < panel->PageCount(); ++i) {
    EXPECT_EQ(panel->PageIndex(panel->PageName(i)), i);
    EXPECT_FALSE(THintsPanel::Pages()[static_cast<std::size_t>(i)].text.isEmpty());
    names.insert(panel->PageName(i));
  }
  EXPECT_EQ(static_cast<int>(names.size()), panel->PageCount()) << "page names repeat";

  EXPECT_EQ(panel->PageIndex("samples"), -1); // names are exact
  // Out-of-range indices on either side give an empty name rather than failing.
  EXPECT_EQ(panel->PageName(-1), "");
  EXPECT_EQ(panel->PageName(panel->PageCount()), "");
  // SetPage with an unknown name returns false, and an index one past the end is ignored, so the
  // page chosen here must still be current afterwards.
  panel->SetPage(2);
  EXPECT_FALSE(panel->SetPage("NoSuchPage"));
  panel->SetPage(panel->PageCount());
  EXPECT_EQ(panel->CurrentPage(), 2);
}

TEST_F(HintsPanelTest, OpensCentredOnThePageAskedFor) {
  EXPECT_FALSE(panel->isVisible());
  ASSERT_TRUE(panel->ShowCentred("ImproveScan"));
  ASSERT_TRUE(panel->isVisible());
  const THintPage& page = THintsPanel::Pages()[static_cast<std::size_t>(panel->PageIndex("ImproveScan"))];
  EXPECT_EQ(panel->CurrentPage(), panel->PageIndex("ImproveScan"));
  EXPECT_EQ(panel->lbTitle->text(), page.title);
  EXPECT_EQ(panel->lbText->text(), page.text);

  // Centring uses integer division. A 401-pixel-wide panel in the 800-pixel parent gives (800 -
  // 401) / 2 = 199.
  const QRect box = panel->geometry();
  EXPECT_GT(box.width(), 200);
  EXPECT_EQ(box.left(), (800 - box.width()) / 2);
  EXPECT_EQ(box.top(), (600 - box.height()) / 2);

  // It follows its parent's size.
  parent.resize(1000, 700);
  // The test expects the new centre right after the parent is resized, with no event-loop wait in
  // between.
  EXPECT_EQ(panel->geometry().left(), (1000 - panel->width()) / 2);
  EXPECT_EQ(panel->geometry().top(), (700 - panel->height()) / 2);

  // White inside its frame.
  const QImage picture = panel->grab().toImage();
  // The pixel 4 pixels in from the bottom-left is white, but the corner pixel is not. So the frame
  // is drawn at the very edge, with a white inside.
  EXPECT_EQ(picture.pixelColor(4, picture.height() - 4), QColor(Qt::white));
  EXPECT_NE(picture.pixelColor(0, 0), QColor(Qt::white));
}

TEST_F(HintsPanelTest, EveryPageKeepsThePanelsSize) {
  // All pages must share one size, so a long text cannot make the panel grow or shrink between
  // pages.
  panel->ShowCentred(0);
  const QSize size = panel->size();
  for (int i = 1; i < panel->PageCount(); ++i) {
    panel->ShowCentred(i);
    EXPECT_EQ(panel->size(), size) << "page " << panel->PageName(i).toStdString();
  }
}

TEST_F(HintsPanelTest, NextAndPreviousGoRound) {
  panel->ShowCentred(0);
  const int count = panel->PageCount();
  // Previous on the first page wraps to the last page. The label is 1-based, so it reads "count /
  // count" there, and page index 1 reads "2 / count".
  QTest::mouseClick(panel->btnPrevious, Qt::LeftButton);
  EXPECT_EQ(panel->CurrentPage(), count - 1);
  EXPECT_EQ(panel->lbPage->text(), QString("%1 / %1").arg(count));
  QTest::mouseClick(panel->btnNext, Qt::LeftButton);
  EXPECT_EQ(panel->CurrentPage(), 0);
  QTest::mouseClick(panel->btnNext, Qt::LeftButton);
  EXPECT_EQ(panel->CurrentPage(), 1);
  EXPECT_EQ(panel->lbTitle->text(), THintsPanel::Pages()[1].title);
  EXPECT_EQ(panel->lbPage->text(), QString("2 / %1").arg(count));
}

TEST_F(HintsPanelTest, ShowOnStartupEditsTheCallersFlag) {
  EXPECT_EQ(panel->cbShow->text(), "Show hints on startup");
  EXPECT_TRUE(panel->cbShow->isChecked());
  panel->ShowCentred(0);
  QSignalSpy changed(panel, &THintsPanel::ShowOnStartupChanged);
  // Each click writes the new state straight into the caller's bool and emits ShowOnStartupChanged
  // carrying that state. Two clicks therefore give false, then true.
  QTest::mouseClick(panel->cbShow, Qt::LeftButton);
  EXPECT_FALSE(showOnStartup);
  QTest::mouseClick(panel->cbShow, Qt::LeftButton);
  EXPECT_TRUE(showOnStartup);
  ASSERT_EQ(changed.count(), 2);
  EXPECT_FALSE(changed[0][0].toBool());
  EXPECT_TRUE(changed[1][0].toBool());

  // Changed elsewhere (the menu): the box follows without reporting a change back.
  showOnStartup = false;
  // SyncShowOnStartup reads the flag back into the box without emitting, so a change made through
  // the menu does not bounce back as a second report.
  panel->SyncShowOnStartup();
  EXPECT_FALSE(panel->cbShow->isChecked());
  EXPECT_EQ(changed.count(), 2);

  bool startsOff = false;
  // The box's first state comes from the flag passed at construction.
  THintsPanel second(startsOff, &parent);
  EXPECT_FALSE(second.cbShow->isChecked());
}

TEST_F(HintsPanelTest, CloseButtonHidesThePanel) {
  panel->ShowCentred("Samples");
  QSignalSpy closed(panel, &THintsPanel::Closed);
  QTest::mouseClick(panel->btnClose, Qt::LeftButton);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(closed.count(), 1);
  EXPECT_TRUE(showOnStartup); // closing is not declining the hints
}

TEST(HintsStartupPageTest, SamplesUntilAnImageWasProcessedThenAnyPage) {
  // A fixed seed keeps the draws the same on every run. With count 0 the result is always the
  // Samples page. With counts from 1 to 400, every result must be a valid index, and together the
  // draws must cover every page.
  QRandomGenerator random(42);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(THintsPanel::StartupPage(0, random), 6);
  std::set<int> drawn;
  for (int i = 0; i < 400; ++i) {
    const int page = THintsPanel::StartupPage(1 + i, random);
    ASSERT_GE(page, 0);
    ASSERT_LT(page, static_cast<int>(THintsPanel::Pages().size()));
    drawn.insert(page);
  }
  EXPECT_EQ(drawn.size(), THintsPanel::Pages().size()) << "every page can come up";
}

TEST(TroubleshooterBarTest, ButtonHidesTheBarAndAsksForTheScannerDialog) {
  QWidget parent;
  // The bar is owned by the stack parent, which deletes it at the end of the test.
  auto* bar = new TTroubleshooterBar(&parent);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  EXPECT_EQ(bar->objectName(), "pnShowTrouble");
  EXPECT_EQ(bar->btnSelScanner->text(), "Click here to open scanner selection dialog now.");
  ASSERT_TRUE(bar->isVisible());

  QSignalSpy asked(bar, &TTroubleshooterBar::SelectScannerClicked);
  // The scanner button both emits SelectScannerClicked and hides the bar. The close button only
  // hides it, so the count stays at 1.
  QTest::mouseClick(bar->btnSelScanner, Qt::LeftButton);
  EXPECT_EQ(asked.count(), 1);
  EXPECT_FALSE(bar->isVisible());

  bar->show();
  QTest::mouseClick(bar->btnCloseTrouble, Qt::LeftButton);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(asked.count(), 1);
}

TEST(DebugPanelTest, ListsTheViewsAndReportsTheChosenOne) {
  TDebugPanel panel;
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  EXPECT_EQ(panel.objectName(), "pnDebug");
  ASSERT_EQ(panel.cbDebug->count(), kDebugViewCount);
  EXPECT_EQ(panel.cbDebug->itemText(0), "map: brightness");
  EXPECT_EQ(panel.cbDebug->itemText(3), "map: entropy");
  EXPECT_EQ(panel.cbDebug->itemText(17), "density used");
  // No view is selected at the start, so the first key press is a real change.
  EXPECT_EQ(panel.cbDebug->currentIndex(), -1);

  QSignalSpy chosen(&panel, &TDebugPanel::DebugViewChosen);
  panel.cbDebug->setFocus();
  // End, Up and Home each move the selection and each emit the new index. The expected 17 makes
  // index 17 the last entry.
  QTest::keyClick(panel.cbDebug, Qt::Key_End);
  QTest::keyClick(panel.cbDebug, Qt::Key_Up);
  QTest::keyClick(panel.cbDebug, Qt::Key_Home);
  ASSERT_EQ(chosen.count(), 3);
  EXPECT_EQ(chosen[0][0].toInt(), 17);
  EXPECT_EQ(chosen[1][0].toInt(), 16);
  EXPECT_EQ(chosen[2][0].toInt(), 0);
  // Choosing in code (restoring a state) is not the user choosing a view.
  panel.cbDebug->setCurrentIndex(5);
  EXPECT_EQ(chosen.count(), 3);
}

TEST(DebugPanelTest, LoadTestAsksForTheSampleAndTheOtherButtonsDoNothing) {
  TDebugPanel panel;
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  QSignalSpy load(&panel, &TDebugPanel::LoadTestClicked);
  QSignalSpy chosen(&panel, &TDebugPanel::DebugViewChosen);
  EXPECT_EQ(panel.btnLoadTest->text(), "Load test");
  EXPECT_EQ(panel.btnEntropy->text(), "Entropy");
  EXPECT_EQ(panel.btnFgBg->text(), "FG/BG");
  EXPECT_EQ(panel.btnEdge->text(), "Edge");
  // The three idle buttons emit neither signal, so only Load test raises a count.
  for (QPushButton* idle : {panel.btnEntropy, panel.btnFgBg, panel.btnEdge})
    QTest::mouseClick(idle, Qt::LeftButton);
  EXPECT_EQ(load.count(), 0);
  QTest::mouseClick(panel.btnLoadTest, Qt::LeftButton);
  EXPECT_EQ(load.count(), 1);
  EXPECT_EQ(chosen.count(), 0);

  // LoadTestPath resolves to sample1.jpg in the samples folder, and that file must exist on disk.
  const std::filesystem::path path = LoadTestPath(test::SamplesDir());
  EXPECT_EQ(path, test::SamplesDir() / "sample1.jpg");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

// The picture's bytes are blue, green, red, with padded rows; the image is its own copy.
TEST(DebugPanelTest, ViewPictureBecomesAnImageOfItsOwn) {
  // The image is declared outside the block and the raster is destroyed when the block ends. The
  // pixel checks afterwards therefore show that the image does not point into the raster's memory.
  QImage image;
  {
    TRaster picture(3, 2); // 9 bytes a row, 12 with the padding
    // Three pixels at 3 bytes each make 9 bytes, so a stride above 9 shows that rows are padded.
    // DebugViewImage must step by the stride, not by the width.
    ASSERT_GT(picture.Stride(), 9u);
    picture.Row(0)[0] = 10; // blue of (0, 0)
    picture.Row(0)[1] = 20;
    picture.Row(0)[2] = 30;
    // Pixel (2, 1) starts 3 * 2 = 6 bytes into row 1.
    std::uint8_t* last = picture.Row(1) + 3 * 2;
    last[0] = 200;
    last[1] = 100;
    last[2] = 50;
    image = DebugViewImage(picture);
  }
  ASSERT_EQ(image.size(), QSize(3, 2));
  // The stored bytes 10, 20, 30 (blue, green, red) must come out as red 30, green 20, blue 10.
  EXPECT_EQ(image.pixelColor(0, 0), QColor(30, 20, 10));
  EXPECT_EQ(image.pixelColor(2, 1), QColor(50, 100, 200));
  // A pixel that was never written is expected to be black, so a new raster starts filled with
  // zeros.
  EXPECT_EQ(image.pixelColor(1, 1), QColor(0, 0, 0));
  // A default-constructed raster yields a null image rather than an empty one of some size.
  EXPECT_TRUE(DebugViewImage(TRaster()).isNull());
}

} // namespace
} // namespace fq
