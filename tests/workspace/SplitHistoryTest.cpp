// Undo and redo of split edits: the history on its own, and the window taking a mixed
// run of edits back and forth to exactly the lists it had.
#include "support/TestWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "support/TestSplit.h"
#include "support/WindowControls.h"
#include "workspace/FineTuneDialog.h"
#include "workspace/MainWindow.h"
#include "workspace/ScanView.h"
#include "workspace/SplitHistory.h"

#include <QAction>
#include <QToolButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace fq::test {
namespace {

// A 600 x 400 split named as the first photo of a scan.
TFrame PhotoAt(long double cx, long double cy) { return SplitAt(cx, cy, 600, 400, 0, {.name = "scan_1.jpg"}); }

// Reset sets the base state, which gives no undo step. Each accepted Commit pushes a state. The
// third Commit below differs from the second only in selected index (1 to 0) and is refused, so
// the selection alone does not make a step.
TEST(SplitHistory, UndoAndRedoWalkTheCommittedStates) {
  TSplitHistory history;
  history.Reset({{PhotoAt(100, 100)}, 0, false});
  EXPECT_FALSE(history.CanUndo());
  EXPECT_FALSE(history.Undo().has_value());

  EXPECT_TRUE(history.Commit({{PhotoAt(200, 100)}, 0, true}));
  EXPECT_TRUE(history.Commit({{PhotoAt(200, 100), PhotoAt(500, 500)}, 1, true}));
  // A press and release that moved nothing is no step.
  EXPECT_FALSE(history.Commit({{PhotoAt(200, 100), PhotoAt(500, 500)}, 0, true}));

  // Only two steps exist, so two undos reach the Reset state and a third is not possible.
  std::optional<TSplitState> state = history.Undo();
  ASSERT_TRUE(state.has_value());
  EXPECT_TRUE(SameSplits(state->splits, {PhotoAt(200, 100)}));
  state = history.Undo();
  ASSERT_TRUE(state.has_value());
  EXPECT_TRUE(SameSplits(state->splits, {PhotoAt(100, 100)}));
  // The restored state brings back the false flag given to Reset, not the true flag of later
  // commits.
  EXPECT_FALSE(state->splitsChanged);
  EXPECT_FALSE(history.CanUndo());

  state = history.Redo();
  ASSERT_TRUE(state.has_value());
  EXPECT_TRUE(SameSplits(state->splits, {PhotoAt(200, 100)}));
  // A new edit after an undo drops what could have been redone.
  EXPECT_TRUE(history.Commit({{PhotoAt(300, 100)}, 0, true}));
  EXPECT_FALSE(history.CanRedo());
}

// Reset plus kMaxStates + 10 commits gives states with x = 0 to kMaxStates + 10, which is
// kMaxStates + 11 in all. Keeping the newest kMaxStates drops the eleven oldest, x = 0 to 10.
TEST(SplitHistory, KeepsOnlyTheNewestStates) {
  TSplitHistory history;
  history.Reset({{PhotoAt(0, 0)}, 0, false});
  for (std::size_t i = 1; i <= TSplitHistory::kMaxStates + 10; ++i) {
    history.Commit({{PhotoAt(static_cast<long double>(i), 0)}, 0, true});
  }
  std::size_t steps = 0;
  std::optional<TSplitState> last;
  while (std::optional<TSplitState> state = history.Undo()) {
    last = std::move(state);
    ++steps;
  }
  // The current state is one of the kept states, so only kMaxStates - 1 undos remain, and the last
  // undo lands on x = 11.
  EXPECT_EQ(steps, TSplitHistory::kMaxStates - 1);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->splits[0].centerpt.X, 11);
}

// Nine edits reach the splits by menus, controller calls, the mouse and the fine-tune dialog. The
// splits are recorded after each edit, then undone one by one to the start and redone to the end.
TEST(SplitHistory, TheWindowTakesMixedEditsBackAndForthExactly) {
  TempDir dir;
  ScriptedPrompter prompter;
  TStartOptions options;
  options.settingsFolder = dir / "settings";
  options.prompter = &prompter;
  TfrmFotoquill window(options);
  const WindowControls ui(window);
  window.Settings().OutputFolder = dir.Path().string() + "/";
  window.resize(1100, 750);
  window.show();
  ASSERT_TRUE(OpenAndWait(window, QString::fromStdString((SamplesDir() / "sample1.jpg").string())));
  TDocument& document = window.Document();
  // The edits select indices 0 and 1, so they need at least two of the four opened splits.
  ASSERT_EQ(document.Splits.size(), 4u);
  window.SetSelected(0);

  const std::vector<std::function<void()>> edits{
      [&] { ui.mnuRotRight->trigger(); },
      [&] { ui.mnuFlipHorz->trigger(); },
      [&] { window.Controller().ShrinkOrExpandSplit(true); },
      [&] { window.Controller().DuplicateSplit(); },
      [&] { window.SetSelected(1); window.Controller().DeleteSelectedSplit(); },
      [&] { window.SetSelected(0); ui.mnuRot180->trigger(); },
      // The mouse: a split dragged across the scan, and one drawn in add mode.
      [&] {
        QWidget* view = window.ScanView();
        // The centre is mapped at call time because earlier edits have already rotated, flipped
        // and resized split 0.
        const QPoint centre = window.ScanView()->ScanToScreen(document.Splits[0].centerpt);
        QTest::mousePress(view, Qt::LeftButton, {}, centre);
        // The drag is made of two moves before the release, and the undo walk below expects it to
        // come back as a single step.
        QTest::mouseMove(view, centre + QPoint(12, 8));
        QTest::mouseMove(view, centre + QPoint(25, 15));
        QTest::mouseRelease(view, Qt::LeftButton, {}, centre + QPoint(25, 15));
      },
      [&] {
        // In add mode, the press, move and release draw a new split over a 40 by 50 pixel screen
        // box starting at scan point (1200, 1500).
        ui.btnAddFrame->click();
        QWidget* view = window.ScanView();
        const QPoint from = window.ScanView()->ScanToScreen(TFPoint{1200, 1500});
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, from + QPoint(40, 50));
        QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(40, 50));
      },
      // A fine-tune session of several steps is one step back.
      [&] {
        // The zero-delay timer is queued before FineTuneSplit runs, so the lambda expects to find
        // the dialog as a child of the window while that call is still open. Even though the
        // dialog is then rejected, the check at 135 requires the splits to have changed.
        QTimer::singleShot(0, &window, [&] {
          auto* dialog = window.findChild<TfrmFineTune*>();
          ASSERT_NE(dialog, nullptr);
          dialog->StepRight();
          dialog->StepDown();
          dialog->Extend();
          dialog->reject();
        });
        window.FineTuneSplit();
      },
  };
  // lists[0] is the opened state, so nine edits give ten lists. Duplicate (+1), delete (-1) and
  // the drawn split (+1) take four splits to five.
  std::vector<TSplitList> lists{document.Splits};
  for (const auto& edit : edits) {
    edit();
    lists.push_back(document.Splits);
  }
  ASSERT_EQ(lists.back().size(), 5u);
  for (std::size_t i = 1; i < lists.size(); ++i) {
    ASSERT_FALSE(SameSplits(lists[i], lists[i - 1])) << "edit " << i << " changed nothing";
  }

  // The index i runs from lists.size() - 2 down to 0, so each undo is checked against the list
  // recorded before the edit it reverses. Preview images must track the split count on every step.
  for (std::size_t i = lists.size() - 1; i-- > 0;) {
    ui.mnuUndo->trigger();
    ASSERT_TRUE(SameSplits(document.Splits, lists[i])) << "undo to step " << i;
    EXPECT_EQ(document.PreviewImages.size(), document.Splits.size());
  }
  EXPECT_FALSE(ui.mnuUndo->isEnabled());
  for (std::size_t i = 1; i < lists.size(); ++i) {
    ui.mnuRedo->trigger();
    ASSERT_TRUE(SameSplits(document.Splits, lists[i])) << "redo to step " << i;
  }
  EXPECT_FALSE(ui.mnuRedo->isEnabled());
  // The keyboard reaches the same commands.
  QApplication::setActiveWindow(&window);
  QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
  // Ctrl+Z steps back from the final state to lists[8], and Ctrl+Y brings the last list back.
  EXPECT_TRUE(SameSplits(document.Splits, lists[lists.size() - 2]));
  QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_TRUE(SameSplits(document.Splits, lists.back()));
}

} // namespace
} // namespace fq::test
