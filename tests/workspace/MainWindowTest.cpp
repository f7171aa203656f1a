// The main window's control state and the split commands of its menus, on the real
// window: which controls show, what the status texts say, and what each command does
// to the selected split.
#include "detection/SplitGeometry.h"
#include "imaging/ImageFile.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "support/WindowControls.h"
#include "workspace/MainWindow.h"
#include "workspace/PreviewPanel.h"
#include "workspace/ScanView.h"
#include "support/TestWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace fq::test {
namespace {

using ::testing::ElementsAre;

// Each test gets a fresh window that is already shown, over its own temporary folder, with every
// question routed to the scripted prompter so no dialog blocks the run. FDir and FPrompter are
// declared before FWindow, so members are destroyed in reverse order: the window goes first, and
// the prompter and folder it uses outlive it.
class MainWindowState : public ::testing::Test {
protected:
  void SetUp() override {
    FWindow = ShowTestWindow(FDir, FPrompter);
  }

  // Opens a 3000 x 2000 image of plain bed (nothing is detected) and gives it splits.
  void ImageWithSplits(std::size_t count) {
    // The 1100 is passed to OpenImageWithSplits. The tests below find the resulting split 1100
    // wide and 550 high, with its centre at (600, 800) on the 3000 x 2000 scan.
    OpenImageWithSplits(*FWindow, FDir, count, 1100);
  }

  // isVisibleTo judges a control by its own visibility flag and its parents' flags up to the
  // window. The checks therefore do not depend on whether the window itself is on screen.
  bool Shown(QWidget* widget) const { return widget->isVisibleTo(FWindow.get()); }

  TempDir FDir;
  ScriptedPrompter FPrompter;
  std::unique_ptr<TfrmFotoquill> FWindow;
};

// With no image, every split, save and name control is hidden and only the ways to start are
// offered. The delete and save-scan menu items are disabled.
TEST_F(MainWindowState, BeforeAnyImageOnlyTheWaysToStartAreOffered) {
  TfrmFotoquill& w = *FWindow;
  const WindowControls ui(w);
  EXPECT_FALSE(Shown(ui.btnAddFrame));
  EXPECT_FALSE(Shown(ui.btnAddFrameActve));
  EXPECT_FALSE(Shown(ui.btnDelFrame));
  EXPECT_FALSE(Shown(ui.btnSave));
  EXPECT_FALSE(Shown(ui.btnSaveOptions));
  EXPECT_FALSE(Shown(ui.edFileName));
  EXPECT_FALSE(Shown(ui.btnRename));
  EXPECT_FALSE(Shown(ui.bevel));
  EXPECT_FALSE(Shown(ui.pnZero));
  EXPECT_FALSE(Shown(ui.pnWarning));
  EXPECT_TRUE(Shown(ui.btnScan));
  EXPECT_TRUE(Shown(ui.btnOpen));
  EXPECT_TRUE(Shown(ui.lbStart));
  EXPECT_EQ(ui.lbDims->text(), "(scan or open file to start)");
  EXPECT_FALSE(ui.mnuSaveScan->isEnabled());
  EXPECT_FALSE(ui.mnuDelete->isEnabled());
  EXPECT_EQ(ui.btnScan->toolTip(), "Choose scanner device and scan (hotkey = F5)");
  // Both information labels show, centred in their panels.
  for (QLabel* label : {ui.lbInfo1, ui.lbInfo2}) {
    ASSERT_TRUE(Shown(label));
    // A label inside the scan view is measured against the view's rect(), whose origin is the
    // view's top left; any other label is compared with the preview's geometry. The 1-pixel
    // tolerance absorbs rounding when odd sizes are centred.
    const QRect panel = label->parentWidget() == static_cast<QWidget*>(w.ScanView()) ? w.ScanView()->rect() : w.Preview()->geometry();
    EXPECT_NEAR(label->geometry().center().x(), panel.center().x(), 1);
    EXPECT_NEAR(label->geometry().center().y(), panel.center().y(), 1);
  }
}

TEST_F(MainWindowState, AnImageWithoutPhotosShowsHowToFixIt) {
  // With zero splits the zero panel and the add button show while save and the split count stay
  // hidden. Saving the scan as a whole is still enabled.
  ImageWithSplits(0);
  TfrmFotoquill& w = *FWindow;
  const WindowControls ui(w);
  EXPECT_TRUE(Shown(ui.pnZero));
  EXPECT_TRUE(Shown(ui.btnAddFrame));
  EXPECT_TRUE(Shown(ui.bevel));
  EXPECT_FALSE(Shown(ui.btnSave));
  EXPECT_FALSE(Shown(ui.lbCountSplits));
  EXPECT_FALSE(Shown(ui.lbInfo1));
  EXPECT_TRUE(ui.mnuSaveScan->isEnabled());
  EXPECT_EQ(ui.lbDims->text(), "3000 x 2000");
  EXPECT_EQ(ui.edFileName->text(), "scan");
}

TEST_F(MainWindowState, SplitsBringTheirCommandsAndTheCountShows) {
  ImageWithSplits(2);
  TfrmFotoquill& w = *FWindow;
  const WindowControls ui(w);
  EXPECT_FALSE(Shown(ui.pnZero));
  EXPECT_TRUE(Shown(ui.btnSave));
  EXPECT_TRUE(Shown(ui.btnDelFrame));
  EXPECT_TRUE(ui.mnuDelete->isEnabled());
  EXPECT_EQ(ui.lbCountSplits->text(), "count: 2");
  // Selecting -1 means nothing is selected: delete hides and its menu item disables even though
  // both splits remain.
  w.SetSelected(-1);
  EXPECT_FALSE(Shown(ui.btnDelFrame));
  EXPECT_FALSE(ui.mnuDelete->isEnabled());

  // The flag is set directly on the document, so ValidateControls is called explicitly to rebuild
  // the labels before the "(CHANGED)" suffix is read.
  w.Document().SplitsChanged = true;
  w.ValidateControls();
  EXPECT_EQ(ui.lbDims->text(), "3000 x 2000 (CHANGED)");
}

TEST_F(MainWindowState, AddModeSwapsTheTwoAddButtons) {
  ImageWithSplits(1);
  TfrmFotoquill& w = *FWindow;
  const WindowControls ui(w);
  // Clicking the idle add button enters add mode, and the active twin takes its place; clicking
  // the twin leaves the mode and swaps them back.
  ui.btnAddFrame->click();
  EXPECT_FALSE(Shown(ui.btnAddFrame));
  EXPECT_TRUE(Shown(ui.btnAddFrameActve));
  ui.btnAddFrameActve->click();
  EXPECT_TRUE(Shown(ui.btnAddFrame));
  EXPECT_FALSE(Shown(ui.btnAddFrameActve));
}

TEST_F(MainWindowState, ExpertModeShowsTheExpertItemsAndRenamesItsToggle) {
  ImageWithSplits(1);
  TfrmFotoquill& w = *FWindow;
  const WindowControls ui(w);
  EXPECT_EQ(ui.mnuExpert->text(), "<Show expert menu>");
  EXPECT_FALSE(ui.mnuDuplicate->isVisible());
  // Triggering the toggle flips Settings().ExpertMode, renames the item and shows the expert items
  // such as duplicate and shrink. A second trigger hides them again.
  ui.mnuExpert->trigger();
  EXPECT_TRUE(w.Settings().ExpertMode);
  EXPECT_EQ(ui.mnuExpert->text(), "<Stop expert mode>");
  EXPECT_TRUE(ui.mnuDuplicate->isVisible());
  EXPECT_TRUE(ui.mnuShrink->isVisible());
  ui.mnuExpert->trigger();
  EXPECT_FALSE(ui.mnuDuplicate->isVisible());
}

TEST_F(MainWindowState, TheScanButtonNamesThePreferredScanner) {
  TfrmFotoquill& w = *FWindow;
  const WindowControls ui(w);
  // The settings are changed in place, so ValidateControls rebuilds the tooltip. It now names the
  // scanner and its resolution in place of the generic text checked before any image.
  w.Settings().DefaultScanner = "Flatbed";
  w.Settings().ScanDPI = 600;
  w.ValidateControls();
  EXPECT_EQ(ui.btnScan->toolTip(), "Scan with Flatbed @ 600DPI (hotkey = F5)");
}

TEST_F(MainWindowState, TheOptionTogglesTickTheirItems) {
  TfrmFotoquill& w = *FWindow;
  const WindowControls ui(w);
  // Each option is a pair of items over one setting: triggering one ticks it and unticks its
  // partner. The preserve item also ticks the lock box and rewrites the lock label.
  ui.mnuShowSplitEnabled->trigger();
  EXPECT_TRUE(w.Settings().ShowNumber);
  EXPECT_TRUE(ui.mnuShowSplitEnabled->isChecked());
  EXPECT_FALSE(ui.mnuShowSplitDisabled->isChecked());
  ui.mnuIPDisabled->trigger();
  EXPECT_FALSE(w.Settings().InfoPopup);
  EXPECT_TRUE(ui.mnuIPDisabled->isChecked());
  EXPECT_FALSE(ui.mnuIPEnabled->isChecked());
  ui.mnuPreserve->trigger();
  EXPECT_TRUE(w.Settings().SplitLock);
  EXPECT_TRUE(ui.cbLock->isChecked());
  EXPECT_EQ(ui.lbLockState->text(), "Splits will persist through scanning/loading.");
}

TEST_F(MainWindowState, QuarterTurnsAndMirrorsChangeOnlyTheSelectedSplitsOutput) {
  ImageWithSplits(2);
  TfrmFotoquill& w = *FWindow;
  const WindowControls ui(w);
  // Split 0 starts with both mirror flags set, which shows how the turns treat existing flags: the
  // right turn keeps them and the left turn after it clears them. Split 1 is copied to prove the
  // commands touch only the selected split.
  TFrame& split = w.Document().Splits[0];
  split.fliphorz = true;
  split.flipvert = true;
  const TFrame untouched = w.Document().Splits[1];

  ui.mnuRotRight->trigger();
  EXPECT_EQ(split.rotate, rotRight);
  EXPECT_TRUE(split.fliphorz && split.flipvert);
  // A quarter turn swaps the preview's sides.
  EXPECT_GT(w.Document().PreviewImages[0].Height(), w.Document().PreviewImages[0].Width());
  ui.mnuRotLeft->trigger();
  EXPECT_EQ(split.rotate, rotLeft);
  EXPECT_FALSE(split.fliphorz || split.flipvert);
  ui.mnuFlipVert->trigger();
  EXPECT_TRUE(split.flipvert);
  // Turns and flips leave SplitsChanged false, so they alone never add the "(CHANGED)" suffix to
  // the dimensions label.
  EXPECT_FALSE(w.Document().SplitsChanged);
  EXPECT_EQ(w.Document().Splits[1].rotate, untouched.rotate);
  EXPECT_EQ(w.Document().Splits[1].centerpt, untouched.centerpt);
}

TEST_F(MainWindowState, ShrinkThenExpandRestoresTheSplit) {
  ImageWithSplits(1);
  TfrmFotoquill& w = *FWindow;
  const WindowControls ui(w);
  TFrame& split = w.Document().Splits[0];
  // false shrinks and true expands: 1100 x 550 becomes 1000 x 500, and the second call brings it
  // back exactly. The 1e-9 tolerance allows for the long double fields.
  w.Controller().ShrinkOrExpandSplit(false);
  EXPECT_NEAR(static_cast<double>(split.width), 1000, 1e-9);
  EXPECT_NEAR(static_cast<double>(split.height), 500, 1e-9);
  w.Controller().ShrinkOrExpandSplit(true);
  EXPECT_NEAR(static_cast<double>(split.width), 1100, 1e-9);
  EXPECT_NEAR(static_cast<double>(split.height), 550, 1e-9);
}

TEST_F(MainWindowState, DuplicatingMovesTheCopyByAFifteenthOfTheScan) {
  ImageWithSplits(1);
  TfrmFotoquill& w = *FWindow;
  const WindowControls ui(w);
  // On the 3000 x 2000 scan a fifteenth is 200 across and 2000/15 (about 133.3) down. The copy of
  // the split at (600, 800) therefore lands at about (800, 933.3). It becomes selected, with its
  // own file name and its own preview.
  w.Controller().DuplicateSplit();
  ASSERT_EQ(w.Document().Splits.size(), 2u);
  EXPECT_EQ(w.Selected(), 1);
  const TFrame& copy = w.Document().Splits[1];
  EXPECT_EQ(copy.centerpt, (TFPoint{600 + 200, 800 + 2000.0L / 15}));
  EXPECT_NE(copy.filename, w.Document().Splits[0].filename);
  EXPECT_EQ(w.Document().PreviewImages.size(), 2u);
}

TEST_F(MainWindowState, DeletingTheOnlySplitLeavesNothingSelectedAndMarksTheChange) {
  ImageWithSplits(1);
  TfrmFotoquill& w = *FWindow;
  const WindowControls ui(w);
  // The first delete is answered No and removes nothing. With the scripted answers used up, the
  // second click asks the same question again, and the checks show it goes ahead.
  FPrompter.answers = {TPromptAnswer::No};
  ui.btnDelFrame->click();
  EXPECT_EQ(w.Document().Splits.size(), 1u);

  ui.btnDelFrame->click();
  EXPECT_THAT(FPrompter.Texts(), ElementsAre("Are you sure you want to delete the selected split?",
                                             "Are you sure you want to delete the selected split?"));
  EXPECT_TRUE(w.Document().Splits.empty());
  EXPECT_TRUE(w.Document().PreviewImages.empty());
  // Removing the last split leaves nothing to select (-1), empties the previews, marks the
  // document changed and brings back the zero panel.
  EXPECT_EQ(w.Selected(), -1);
  EXPECT_EQ(ui.lbDims->text(), "3000 x 2000 (CHANGED)");
  EXPECT_TRUE(Shown(ui.pnZero));
}

TEST_F(MainWindowState, RenameSplitsAsksAndNamesEverySplitFromTheBox) {
  ImageWithSplits(2);
  TfrmFotoquill& w = *FWindow;
  const WindowControls ui(w);
  // The surrounding spaces are trimmed, so both the question and the names use "holiday". Splits
  // are numbered from 1 in list order with ".jpg", the source name becomes "holiday.jpg", and each
  // new name is checked as available.
  ui.edFileName->setText("  holiday ");
  FPrompter.answers = {TPromptAnswer::Yes};
  ui.btnRename->click();
  EXPECT_THAT(FPrompter.Texts(), ElementsAre("Do you want to rename all splits to \"holiday_X\"?"));
  EXPECT_EQ(w.Document().Splits[0].filename, "holiday_1.jpg");
  EXPECT_EQ(w.Document().Splits[1].filename, "holiday_2.jpg");
  EXPECT_EQ(w.Document().SourceName, "holiday.jpg");
  EXPECT_EQ(w.Document().Splits[1].nameinfo, fnAvailable);
}

TEST_F(MainWindowState, ANewOutputFolderChecksEveryNameAgain) {
  ImageWithSplits(2);
  TfrmFotoquill& w = *FWindow;
  const WindowControls ui(w);
  const std::filesystem::path other = FDir / "other";
  std::filesystem::create_directories(other);
  // This file already takes the second split's name in the new folder, so after the change only
  // that split reads as taken.
  WriteBytes(other / "scan_2.jpg", {1, 2, 3});
  // Checked against the old folder when the previews were cut out.
  ASSERT_EQ(w.Document().Splits[1].nameinfo, fnAvailable);

  // The chooser opens on the current folder; taking it as it is gives the trailing "/".
  w.Settings().OutputFolder = other.string();
  QString title;
  QString shown;
  // The folder chooser is modal, so click() below does not return until the dialog closes. The
  // timer fires inside the dialog's own event loop, records its title and folder, and accepts it
  // unchanged.
  QTimer::singleShot(200, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    shown = dialog->directory().absolutePath();
    QMetaObject::invokeMethod(dialog, "accept");
  });
  ui.btnBrowse->click();

  EXPECT_EQ(title, "Select a folder to place images");
  EXPECT_EQ(shown.toStdString(), other.string());
  // Once accepted, the folder is stored with a trailing "/" and shown in the target box. Every
  // split name is checked again against the new folder, and the change is logged as the last line.
  EXPECT_EQ(w.Settings().OutputFolder, other.string() + "/");
  EXPECT_EQ(ui.edTargetFolder->text().toStdString(), other.string() + "/");
  EXPECT_EQ(w.Document().Splits[0].nameinfo, fnAvailable);
  EXPECT_EQ(w.Document().Splits[1].nameinfo, fnTaken);
  EXPECT_TRUE(ui.mLog->toPlainText().endsWith(QString::fromStdString("Output folder changed to " + other.string() + "/")));
}

TEST_F(MainWindowState, HotkeysActOnReleaseButNotWhileANameIsTyped) {
  ImageWithSplits(2);
  TfrmFotoquill& w = *FWindow;
  const WindowControls ui(w);
  // The window is made active and the scan view focused so the release arrives as a user's would.
  // Delete there removes one of the two splits.
  QApplication::setActiveWindow(&w);
  w.ScanView()->setFocus();
  QTest::keyRelease(w.ScanView(), Qt::Key_Delete);
  EXPECT_EQ(w.Document().Splits.size(), 1u);

  w.SetSelected(0);
  // The same key released in the file name box, or in a preview's name box, deletes nothing. The
  // single question counted at the end is the one from the first Delete.
  ui.edFileName->setFocus();
  QTest::keyRelease(ui.edFileName, Qt::Key_Delete);
  EXPECT_EQ(w.Document().Splits.size(), 1u);

  w.Preview()->FocusNameBox(0);
  ASSERT_TRUE(w.Preview()->NameBoxHasFocus());
  QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Delete);
  EXPECT_EQ(w.Document().Splits.size(), 1u);
  EXPECT_EQ(FPrompter.asked.size(), 1u);
}

} // namespace
} // namespace fq::test
