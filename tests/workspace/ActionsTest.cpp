// The table of actions: which entry a released key reaches in which state, and the menus
// the window builds from it, item by item in their order.
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "workspace/Actions.h"
#include "workspace/MainWindow.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace fq::test {
namespace {

// Each case names a key, its modifiers and a state, and the command or place its entry should
// carry; a case with neither expects no entry at all.
TEST(Actions, AReleasedKeyReachesTheEntryThatShows) {
  TActionState none;
  TActionState image;
  image.hasImage = true;
  // The add-mode and splits states are copies of image, so both also have an image.
  TActionState adding = image;
  adding.addMode = true;
  TActionState splits = image;
  splits.hasSplits = true;
  splits.selection = true;
  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    TActionState state;
    TCommand command; // None: no entry
    TPlace opens;
  };
  const Case cases[] = {
      {"F2 starts add mode", Qt::Key_F2, {}, image, TCommand::AddModeOn, TPlace::None},
      {"Insert ends it", Qt::Key_Insert, {}, adding, TCommand::AddModeOff, TPlace::None},
      {"F2 without an image", Qt::Key_F2, {}, none, TCommand::None, TPlace::None},
      {"Delete with a selection", Qt::Key_Delete, {}, splits, TCommand::DeleteSplit, TPlace::None},
      {"Delete without one", Qt::Key_Delete, {}, image, TCommand::None, TPlace::None},
      // Ctrl+S is the Save all tile's shortcut, acting on the press (see below).
      {"Ctrl+S is no released key", Qt::Key_S, Qt::ControlModifier, splits, TCommand::None, TPlace::None},
      {"S alone", Qt::Key_S, {}, splits, TCommand::None, TPlace::None},
      {"Escape leaves add mode", Qt::Key_Escape, {}, adding, TCommand::AddModeOff, TPlace::None},
      {"Escape outside it", Qt::Key_Escape, {}, image, TCommand::None, TPlace::None},
      {"Ctrl+S without splits", Qt::Key_S, Qt::ControlModifier, image, TCommand::None, TPlace::None},
      {"F3 opens", Qt::Key_F3, {}, none, TCommand::Open, TPlace::None},
      {"Ctrl+F3 too", Qt::Key_F3, Qt::ControlModifier, none, TCommand::Open, TPlace::None},
      {"F4 chooses the folder", Qt::Key_F4, {}, none, TCommand::OutputFolder, TPlace::None},
      {"F5 scans", Qt::Key_F5, {}, none, TCommand::Scan, TPlace::None},
      {"F1 the tutorials", Qt::Key_F1, {}, none, TCommand::None, TPlace::TutorialsMenu},
      {"F6 nothing", Qt::Key_F6, {}, splits, TCommand::None, TPlace::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TActionEntry* entry = HotKeyEntry(c.key, c.modifiers, c.state);
    // A row with neither a command nor a place means "no entry", so the lookup must return null
    // rather than an entry whose fields are None.
    if (c.command == TCommand::None && c.opens == TPlace::None) {
      EXPECT_EQ(entry, nullptr);
      continue;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->command, c.command);
    EXPECT_EQ(entry->opens, c.opens);
  }
  // Only the flag's presence on the Delete entry is checked here, not what it does.
  const TActionEntry* del = HotKeyEntry(Qt::Key_Delete, {}, splits);
  ASSERT_NE(del, nullptr);
  EXPECT_TRUE(del->yieldsToBaseName);

  // Save all is found by name in the table, not by key: its shortcut is the standard Save
  // sequence, and the Ctrl+S rows above show HotKeyEntry never returns it.
  const auto save = std::find_if(ActionTable().begin(), ActionTable().end(),
                                 [](const TActionEntry& entry) { return std::string(entry.name) == "btnSave"; });
  ASSERT_NE(save, ActionTable().end());
  EXPECT_EQ(save->standardShortcut, QKeySequence::Save);
  EXPECT_EQ(save->command, TCommand::SaveAll);
}

// Entries with an empty name are skipped, so any number of unnamed entries may exist; every named
// one must be unique, and the failure message prints the repeated name.
TEST(Actions, NamesAreUnique) {
  std::set<std::string> names;
  for (const TActionEntry& entry : ActionTable()) {
    if (*entry.name != '\0') {
      EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    }
  }
}

// A menu's items as text, "-" for a separator, ">" before a submenu's title.
std::vector<std::string> Items(const QMenu* menu) {
  std::vector<std::string> items;
  for (const QAction* action : menu->actions()) {
    // A separator gives just "-"; otherwise ">" or nothing is joined in front of the action's
    // text.
    items.push_back(action->isSeparator() ? "-" : (action->menu() != nullptr ? ">" : "") + action->text().toStdString());
  }
  return items;
}

// The window is built with its settings folder inside a temporary directory and a scripted
// prompter; each menu is then found by object name and its items are compared in order.
TEST(Actions, TheWindowsMenusHoldTheirItemsInOrder) {
  TempDir dir;
  ScriptedPrompter prompter;
  TStartOptions options;
  options.settingsFolder = dir / "settings";
  options.prompter = &prompter;
  options.arguments = {"debug"};
  TfrmFotoquill window(options);
  struct Case {
    const char* menu;
    std::vector<std::string> items;
  };
  // Texts are compared verbatim, including "Rotate by 180%" and "<Show expert menu>", so any
  // change of wording or order of a menu item fails here.
  const Case cases[] = {
      {"pmScan", {"Choose scanner/DPI", "Scan with default device", "-", "Cancel"}},
      {"pmSave",
       {"Save all splits", "Save all, then next scan", "Save scanned image in JPG", "Save single photo as...", "-",
        "Set file format and quality", "-", "Cancel"}},
      {"pmOptions",
       {"Choose scanner/DPI", "Choose output folder", "Calibration", "-", "Set file format and quality",
        "Base filename settings", ">Show split numbers", ">Info popup window", ">Save splits individually",
        "Preserve splits", "-", "Cancel", "-", "Corners", "BG4", "Scanned image"}},
      {"pmTutorials", {"Load sample image 1", "Load sample image 2", "-", "Show hints", "Show hints on startup"}},
      {"pmFrame",
       {"No rotation", "Rotate right by 90°", "Rotate left by 90°", "Rotate by 180%", "-", "Flip vertically",
        "Flip horizontally", "Save ALL to target folder", "-", ">Shrink/Expand ratio", "Shrink selection",
        "Expand selection", "-", "Finetune ...", "Zoom in ...", "-", "Delete split", "Duplicate split",
        "Save single photo as...", "-", "Undo", "Redo", "-", "Calibration", "-", "<Show expert menu>", "-", "Cancel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    const auto* menu = window.findChild<QMenu*>(c.menu);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Items(menu), c.items);
  }
  const auto* redo = window.findChild<QAction*>("mnuRedo");
  ASSERT_NE(redo, nullptr);
  // QList comparison follows order, so Ctrl+Shift+Z must come before Ctrl+Y.
  EXPECT_EQ(redo->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                                    QKeySequence(Qt::CTRL | Qt::Key_Y)}));
  const auto* undo = window.findChild<QAction*>("mnuUndo");
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(undo->shortcuts(), QList<QKeySequence>{QKeySequence(QKeySequence::Undo)});
  // An action's shortcut only works while the action belongs to a visible widget, and a menu is
  // hidden until it opens, so the window itself must hold the undo action.
  EXPECT_TRUE(window.actions().contains(const_cast<QAction*>(undo)));
}

} // namespace
} // namespace fq::test
