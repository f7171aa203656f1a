// The keyboard and the mouse on the real window as a user meets them: which keys reach
// the window after a click on a preview, that a key opens its dialog once, that Ctrl+S
// is the Save all tile, that Escape leaves add mode, and what the previews show after
// turns and undo.
#include "detection/SplitGeometry.h"
#include "imaging/ImageFile.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "support/WindowControls.h"
#include "workspace/HintsPanel.h"
#include "workspace/MainWindow.h"
#include "workspace/SaveQuestions.h"
#include "workspace/PreviewPanel.h"
#include "workspace/ScanView.h"
#include "support/TestWindow.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace fq::test {
namespace {

class WindowKeys : public ::testing::Test {
protected:
  void SetUp() override {
    FWindow = ShowTestWindow(FDir, FPrompter);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
    Activate();
    QCoreApplication::processEvents();
  }

  // A 3000 x 2000 image of plain bed with `count` splits side by side; split 0 selected.
  void ImageWithSplits(std::size_t count) {
    OpenImageWithSplits(*FWindow, FDir, count, 800);
    QCoreApplication::processEvents();
  }

  // A point on the picture of split `index`'s preview, in paint-box coordinates.
  QPoint OnPreviewPicture(int index) const {
    return FWindow->Preview()->PreviewRects().at(static_cast<std::size_t>(index)).topLeft() + QPoint(40, 60);
  }

  // The window as the active one, as it is for a user typing into it.
  void Activate() {
    if (QApplication::activeWindow() != FWindow.get()) {
      QApplication::setActiveWindow(FWindow.get());
    }
    ASSERT_EQ(QApplication::activeWindow(), FWindow.get());
  }

  // A key as a user types it, to whatever has the focus.
  void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Activate();
    // The offscreen platform may not hand the focus back on activation; the window's own
    // focus widget is where its keys go.
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : FWindow->focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
  }

  TempDir FDir;
  ScriptedPrompter FPrompter;
  std::unique_ptr<TfrmFotoquill> FWindow;
};

TEST_F(WindowKeys, F3AndF4OpenTheirDialogOnce) {
  for (Qt::Key key : {Qt::Key_F3, Qt::Key_F4}) {
    SCOPED_TRACE(key == Qt::Key_F3 ? "F3" : "F4");
    Activate();
    FWindow->ScanView()->setFocus();
    int shown = 0;
    // Every dialog is a new object: count the dialogs by the times one came up.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
          dialog != nullptr && dialog->isVisible()) {
        ++shown;
        dialog->reject();
      }
    });
    closer.start();
    Type(key);
    QTest::qWait(200);
    closer.stop();
    EXPECT_EQ(shown, 1);
  }
}

TEST_F(WindowKeys, CtrlSAsksWhatTheSaveAllTileAsks) {
  // Files of both names exist already: the tile asks before replacing them.
  WriteBytes(FDir / "out" / "scan_1.jpg", {1, 2, 3});
  WriteBytes(FDir / "out" / "scan_2.jpg", {1, 2, 3});
  ImageWithSplits(2);
  const WindowControls ui(*FWindow);
  FWindow->Controller().SetOutputFolder((FDir / "out").string());
  ASSERT_EQ(FWindow->Document().Splits[0].nameinfo, fnTaken);
  const std::size_t firstSave = FPrompter.asked.size();
  FPrompter.answers = {TPromptAnswer::No};
  ui.btnSave->click();
  ASSERT_EQ(FPrompter.asked.size(), firstSave + 1) << ::testing::PrintToString(FPrompter.Texts());
  const std::string tileAsks = FPrompter.asked.back().text;
  EXPECT_NE(tileAsks.find("Replace the existing files"), std::string::npos) << tileAsks;

  // Ctrl+S, with Ctrl let go before S as often happens.
  Activate();
  FWindow->ScanView()->setFocus();
  FPrompter.answers = {TPromptAnswer::No};
  QWidget* target = FWindow->ScanView();
  QTest::keyPress(target, Qt::Key_Control);
  QTest::keyPress(target, Qt::Key_S, Qt::ControlModifier);
  QTest::keyRelease(target, Qt::Key_Control);
  QTest::keyRelease(target, Qt::Key_S);
  ASSERT_EQ(FPrompter.asked.size(), firstSave + 2);
  EXPECT_EQ(FPrompter.asked.back().text, tileAsks);

  // Typed into a name box, Ctrl+S commits the name first, as a click on the tile does.
  Activate();
  FWindow->Preview()->FocusNameBox(1);
  QLineEdit* box = FWindow->Preview()->NameBox(1);
  ASSERT_NE(box, nullptr);
  box->selectAll();
  QTest::keyClicks(box, "renamed");
  FPrompter.answers = {TPromptAnswer::Yes};
  QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(WaitForWindowWork(*FWindow));
  EXPECT_EQ(FWindow->Document().Splits[1].filename, "renamed.jpg");
  EXPECT_EQ(ReadBytes(FDir / "out" / "scan_1.jpg").size() > 3, true) << "replaced after Yes";
  EXPECT_TRUE(std::filesystem::exists(FDir / "out" / "renamed.jpg"));

  // Without splits there is no tile, and the key does nothing.
  const std::size_t before = FPrompter.asked.size();
  FPrompter.answers = {TPromptAnswer::Yes};
  FWindow->Controller().DeleteSelectedSplit();
  FWindow->SetSelected(0);
  FPrompter.answers = {TPromptAnswer::Yes};
  FWindow->Controller().DeleteSelectedSplit();
  ASSERT_TRUE(FWindow->Document().Splits.empty());
  FWindow->ScanView()->setFocus();
  const std::size_t afterDeletes = FPrompter.asked.size();
  ASSERT_GE(afterDeletes, before);
  Type(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(FPrompter.asked.size(), afterDeletes);
}

TEST_F(WindowKeys, AnEmptyNameIsInvalidAndNeverSavedAsAHiddenFile) {
  ImageWithSplits(2);
  TPreviewPanel& preview = *FWindow->Preview();
  // The hints panel closed with its button gives the keys back to the window, not to
  // the first name box, where Delete would erase the name.
  THintsPanel& hints = *FWindow->HintsPanel();
  hints.ShowCentred(0);
  Activate();
  hints.btnClose->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(hints.btnClose->hasFocus());
  QTest::keyClick(hints.btnClose, Qt::Key_Space);
  ASSERT_FALSE(hints.isVisible());
  EXPECT_FALSE(preview.NameBoxHasFocus());
  EXPECT_EQ(QApplication::focusWidget(), FWindow->ScanView());

  // Erased, or left with its extension alone, a name is invalid: Save all warns and
  // writes nothing, above all no hidden ".jpg".
  for (const char* typed : {"", ".jpg", "  "}) {
    SCOPED_TRACE(std::string("typed \"") + typed + "\"");
    Activate();
    preview.FocusNameBox(0);
    QLineEdit* box = preview.NameBox(0);
    ASSERT_NE(box, nullptr);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, typed);
    const std::size_t asked = FPrompter.asked.size();
    QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(FWindow->Document().Splits[0].nameinfo, fnInvalid);
    EXPECT_EQ(preview.StateLabel(0)->text(), "filename invalid!");
    ASSERT_EQ(FPrompter.asked.size(), asked + 1) << ::testing::PrintToString(FPrompter.Texts());
    EXPECT_EQ(FPrompter.asked.back().kind, TPromptKind::Warning);
    EXPECT_TRUE(std::filesystem::is_empty(FDir / "out"));
  }
  EXPECT_EQ(FWindow->Document().Splits[0].filename, "");
}

TEST_F(WindowKeys, AClickIntoANameBoxSelectsItsSplit) {
  ImageWithSplits(3);
  TPreviewPanel& preview = *FWindow->Preview();
  ASSERT_EQ(FWindow->Selected(), 0);
  Activate();
  QTest::mouseClick(preview.NameBox(2), Qt::LeftButton, {}, QPoint(10, 5));
  EXPECT_EQ(FWindow->Selected(), 2);
  EXPECT_EQ(FWindow->ScanView()->Selected(), 2);
  EXPECT_TRUE(preview.NameBoxHasFocus());
  // The name typed there is that split's.
  QTest::keyClick(preview.NameBox(2), Qt::Key_End);
  QTest::keyClicks(preview.NameBox(2), "x");
  QTest::keyClick(preview.NameBox(2), Qt::Key_Return);
  EXPECT_EQ(FWindow->Document().Splits[2].filename, "scan_3.jpgx.jpg");
}

TEST_F(WindowKeys, StaleSavedStateGoesWhenASavedSplitIsMoved) {
  ImageWithSplits(2);
  TPreviewPanel& preview = *FWindow->Preview();
  const WindowControls ui(*FWindow);
  ASSERT_EQ(SaveAllAndWait(FWindow->Controller()).outcome, TSaveAllOutcome::Saved);
  ASSERT_EQ(preview.StateLabel(0)->text(), "image saved");
  // A mark of ours in the file: whatever writes it again is seen.
  const std::vector<std::uint8_t> written{1, 2, 3};
  WriteBytes(FDir / "out" / "scan_1.jpg", written);

  // Split 0 moved as the mouse moves it: its file is no longer its picture.
  TFrame moved = FWindow->Document().Splits[0];
  moved.centerpt.X += 40;
  FWindow->Controller().ApplySplitFrame(0, moved);
  EXPECT_EQ(preview.StateLabel(0)->text(), "filename taken!");
  EXPECT_EQ(preview.StateLabel(1)->text(), "image saved");
  EXPECT_TRUE(ui.lbDims->text().endsWith(" (CHANGED)"));

  // Save all asks before it replaces the file; No leaves it as it was.
  const std::size_t asked = FPrompter.asked.size();
  FPrompter.answers = {TPromptAnswer::No};
  EXPECT_EQ(SaveAllAndWait(FWindow->Controller()).outcome, TSaveAllOutcome::OverwriteDeclined);
  ASSERT_EQ(FPrompter.asked.size(), asked + 1);
  EXPECT_EQ(FPrompter.asked.back().text, ExistingFilesQuestion(1));
  EXPECT_EQ(ReadBytes(FDir / "out" / "scan_1.jpg"), written);

  // Yes writes it; the scan still reads as changed by hand since it arrived.
  FPrompter.answers = {TPromptAnswer::Yes};
  ASSERT_EQ(SaveAllAndWait(FWindow->Controller()).outcome, TSaveAllOutcome::Saved);
  EXPECT_EQ(preview.StateLabel(0)->text(), "image saved");
  EXPECT_GT(ReadBytes(FDir / "out" / "scan_1.jpg").size(), written.size());
  EXPECT_TRUE(ui.lbDims->text().endsWith(" (CHANGED)"));
}

TEST_F(WindowKeys, AClickOnAPreviewPictureLeavesTheKeysToTheWindow) {
  ImageWithSplits(3);
  TPreviewPanel& preview = *FWindow->Preview();
  Activate();
  QTest::mouseClick(preview.PaintBox(), Qt::LeftButton, {}, OnPreviewPicture(2));
  EXPECT_EQ(FWindow->Selected(), 2);
  EXPECT_FALSE(preview.NameBoxHasFocus());
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(preview.NameBox(i)->hasFocus()) << i;

  // Delete reaches the window and removes the split clicked.
  FPrompter.answers = {TPromptAnswer::Yes};
  Type(Qt::Key_Delete);
  ASSERT_EQ(FWindow->Document().Splits.size(), 2u);
  EXPECT_EQ(FWindow->Document().Splits[1].filename, "scan_2.jpg");

  // Ctrl+Z and Ctrl+Shift+Z reach it too: the deletion is undone and done again.
  QTest::mouseClick(preview.PaintBox(), Qt::LeftButton, {}, OnPreviewPicture(0));
  EXPECT_FALSE(preview.NameBoxHasFocus());
  ASSERT_TRUE(FWindow->Controller().CanUndo());
  Type(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(FWindow->Document().Splits.size(), 2u);
  ASSERT_TRUE(FWindow->Controller().CanRedo());
  Type(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(FWindow->Document().Splits.size(), 2u);
  EXPECT_EQ(FWindow->Document().Splits[1].filename, "scan_2.jpg");

  // A click into a name box edits the name; the window's keys then stay off.
  QLineEdit* box = preview.NameBox(1);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
  EXPECT_TRUE(box->hasFocus());
  EXPECT_TRUE(preview.NameBoxHasFocus());
  Type(Qt::Key_Delete);
  EXPECT_EQ(FWindow->Document().Splits.size(), 2u);

  // A click on a picture ends the edit and commits what was typed.
  box->selectAll();
  QTest::keyClicks(box, "typed");
  QTest::mouseClick(preview.PaintBox(), Qt::LeftButton, {}, OnPreviewPicture(0));
  EXPECT_FALSE(preview.NameBoxHasFocus());
  EXPECT_EQ(FWindow->Document().Splits[1].filename, "typed.jpg");
}

TEST(WindowStart, NoNameBoxHasTheFocusRightAfterStart) {
  TempDir dir;
  ScriptedPrompter prompter;
  TStartOptions options;
  options.settingsFolder = dir / "settings";
  options.samplesFolder = SamplesDir();
  options.prompter = &prompter;
  options.arguments = {QString::fromStdString((SamplesDir() / "sample1.jpg").string())};
  TfrmFotoquill window(options);
  window.resize(1200, 800);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // The command line's file opens from the event loop, on the pool.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Document().Splits.empty(); }, 60000));
  ASSERT_TRUE(WaitForWindowWork(window));
  EXPECT_FALSE(window.Preview()->NameBoxHasFocus());
  EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(window.ScanView()));
}

TEST_F(WindowKeys, EscapeLeavesAddModeAndDropsTheRectangleBeingDrawn) {
  ImageWithSplits(1);
  const WindowControls ui(*FWindow);
  ui.btnAddFrame->click();
  ASSERT_TRUE(FWindow->Controller().AddMode());
  TScanView* view = FWindow->ScanView();
  Activate();
  view->setFocus();
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(40, 40));
  QTest::mouseMove(view, QPoint(200, 150));

  // While drawing, the rectangle the split will get shows, not only its diagonal.
  const QImage drawn = view->grab().toImage();
  // The rectangle from (40, 40) to (200, 150): 160 x 110, as the split will be.
  const QColor blue(43, 87, 154);
  for (const QPoint& onEdge : {QPoint(120, 38), QPoint(120, 42), QPoint(38, 120), QPoint(202, 120),
                               QPoint(195, 148)}) {
    EXPECT_EQ(QColor(drawn.pixel(onEdge)), blue) << onEdge.x() << "," << onEdge.y();
  }

  Type(Qt::Key_Escape);
  EXPECT_FALSE(FWindow->Controller().AddMode());
  EXPECT_TRUE(ui.btnAddFrame->isVisibleTo(FWindow.get()));
  const QImage after = view->grab().toImage();
  EXPECT_NE(QColor(after.pixel(QPoint(120, 38))), blue) << "the rectangle is gone";
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(200, 150));
  EXPECT_EQ(FWindow->Document().Splits.size(), 1u) << "no split drawn after Escape";
}

TEST_F(WindowKeys, TheTurnButtonsFollowTheSelectionThroughUndo) {
  ImageWithSplits(2);
  const WindowControls ui(*FWindow);
  TPreviewPanel& preview = *FWindow->Preview();
  FWindow->SetSelected(0);
  ui.mnuRotRight->trigger(); // an undo step that ends with split 0 selected
  FWindow->SetSelected(1);
  ui.mnuRotRight->trigger(); // and one with split 1 selected
  preview.ShowTurnButtons(1);
  ASSERT_EQ(preview.TurnButtonsSplit(), 1);

  ui.mnuUndo->trigger();
  ASSERT_EQ(FWindow->Document().Splits.size(), 2u);
  ASSERT_EQ(FWindow->Document().Splits[1].rotate, rotNone);
  ASSERT_NE(FWindow->Selected(), 1);
  if (FWindow->Selected() < 0)
    EXPECT_EQ(preview.TurnLeftButton(), nullptr);
  else
    EXPECT_EQ(preview.TurnButtonsSplit(), FWindow->Selected());
}

TEST_F(WindowKeys, ATurnButtonTurnsItsSplitAsOneUndoStep) {
  ImageWithSplits(2);
  const WindowControls ui(*FWindow);
  TPreviewPanel& preview = *FWindow->Preview();
  preview.ShowTurnButtons(1);
  ASSERT_NE(preview.TurnLeftButton(), nullptr);
  QTest::mouseClick(preview.TurnLeftButton(), Qt::LeftButton);
  EXPECT_EQ(FWindow->Document().Splits[1].rotate, rotLeft);
  EXPECT_EQ(FWindow->Document().Splits[0].rotate, rotNone);
  // The preview shows the turned picture: taller than wide, as the split is wider than high.
  const TRaster& turned = FWindow->Document().PreviewImages[1];
  EXPECT_GT(turned.Height(), turned.Width());
  // A second turn, and undo takes back that one alone.
  preview.ShowTurnButtons(1);
  ASSERT_NE(preview.TurnLeftButton(), nullptr);
  QTest::mouseClick(preview.TurnLeftButton(), Qt::LeftButton);
  ASSERT_EQ(FWindow->Document().Splits[1].rotate, rot180);
  ASSERT_TRUE(ui.mnuUndo->isEnabled());
  ui.mnuUndo->trigger();
  ASSERT_EQ(FWindow->Document().Splits.size(), 2u);
  EXPECT_EQ(FWindow->Document().Splits[1].rotate, rotLeft);
}

TEST_F(WindowKeys, TheInfoPopupShowsATurnAtOnceAndItsWholeFootnote) {
  ImageWithSplits(2);
  TPreviewPanel& preview = *FWindow->Preview();
  FWindow->Settings().InfoPopup = true;
  preview.ShowInfoPopup(0);
  QFrame* popup = preview.InfoPopup();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->isVisible());
  const auto text = [&](const char* name) {
    const auto* label = popup->findChild<QLabel*>(name);
    return label != nullptr ? label->text() : QString("<none>");
  };
  ASSERT_EQ(text("lbRotation"), "none");

  preview.ShowTurnButtons(0);
  ASSERT_NE(preview.TurnRightButton(), nullptr);
  QTest::mouseClick(preview.TurnRightButton(), Qt::LeftButton);
  EXPECT_EQ(text("lbRotation"), QString::fromUtf8("right by 90°"));

  FWindow->SetSelected(0);
  WindowControls(*FWindow).mnuRot180->trigger();
  EXPECT_EQ(text("lbRotation"), QString::fromUtf8("by 180°"));

  // Every word of the footnote shows inside the popup.
  const auto* footnote = popup->findChild<QLabel*>("lbFootnote");
  ASSERT_NE(footnote, nullptr);
  const int needed = footnote->wordWrap() ? footnote->heightForWidth(footnote->width())
                                          : footnote->fontMetrics().height();
  const int neededWidth = footnote->wordWrap() ? 0 : footnote->fontMetrics().horizontalAdvance(footnote->text());
  EXPECT_LE(needed, footnote->height());
  EXPECT_LE(neededWidth, footnote->width());
  EXPECT_TRUE(popup->rect().contains(footnote->geometry()));
}

} // namespace
} // namespace fq::test
