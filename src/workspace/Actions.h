// Every way the user gives the main window a command — the toolbar's tiles, the drop-down
// and split menus, the hot keys — as one table: what each entry shows, where, which
// command it gives, which key reaches it and when it shows, is enabled or ticked. The
// window builds its toolbar and menus from the table in its order and runs the commands;
// nothing else decides what a control does.
#pragma once

#include <QKeySequence>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace fq {

enum class TCommand {
  None, // the entry only closes its menu (Cancel)
  Scan, ChooseScanner, ScanWithDefault, Open,
  AddModeOn, AddModeOff, DeleteSplit,
  SaveAll, SaveScan, SaveSingle, FileFormat,
  OutputFolder, Calibrate, BaseFilename,
  ShowNumbersOn, ShowNumbersOff, InfoPopupOn, InfoPopupOff, SingleSaveOn, SingleSaveOff, TogglePreserve,
  Sample1, Sample2, ShowHints, ToggleHintsOnStartup,
  DebugCorners, DebugCombined, DebugScan,
  RotateNone, RotateRight, RotateLeft, Rotate180, FlipVertical, FlipHorizontal,
  Ratio2, Ratio5, Ratio10, Ratio15, Shrink, Expand,
  FineTune, Zoom, Duplicate, Undo, Redo, ToggleExpert,
  // The sitting's list of scans.
  NextScan, PreviousScan, SaveAllThenNextScan,
  // "Open recent": the recent files, newest first, one command per place in the list.
  OpenRecent1, OpenRecent2, OpenRecent3, OpenRecent4, OpenRecent5,
  OpenRecent6, OpenRecent7, OpenRecent8, OpenRecent9, OpenRecent10,
};

// The place in the list of recent files (0 for the newest) an OpenRecent command opens;
// nothing for every other command.
[[nodiscard]] std::optional<std::size_t> RecentFileSlot(TCommand command);

// Where an entry appears. Menus hold their entries in table order.
enum class TPlace {
  None,          // a hot key only
  Toolbar,       // a tile, left to right
  ScanMenu,      // under the Scan tile's arrow
  OpenMenu,      // under the Open File tile's arrow
  RecentMenu,    // "Open recent"
  SaveMenu,      // under the Save all tile's arrow
  OptionsMenu,   // the Options tile
  ShowNumbersMenu,
  InfoPopupMenu,
  SingleSaveMenu,
  TutorialsMenu, // the Tutorials tile and F1
  SplitMenu,     // a right click on a split or its preview
  RatioMenu,
};

enum class TEntryKind {
  Item,       // a menu item
  Separator,  // a menu's separator
  Submenu,    // a menu item that opens the menu `opens`
  Tile,       // a toolbar tile
  SharedTile, // a toolbar tile in the same place as the one before it (only one of them shows)
  Arrow,      // the drop-down arrow centred under the tile before it
  Bevel,      // the toolbar's upright line
  Stretch,    // the toolbar's free room
};

// What the rules look at.
struct TActionState {
  bool hasImage = false;
  bool hasSplits = false;
  bool selection = false; // the selected index names a split
  bool addMode = false;
  bool expert = false;
  bool singleSave = false;
  bool showNumber = false;
  bool infoPopup = false;
  bool preserve = false;
  bool hintsOnStartup = false;
  bool canUndo = false;
  bool canRedo = false;
  int ratio = 0;          // the shrink/expand percent
  int rotate = 0;         // the selected split's TRotations, when selection
  bool flipHorizontal = false;
  bool flipVertical = false;
  std::string defaultScanner;
  int scanDPI = 0;
  std::vector<std::string> recentFiles; // newest first
  bool hasNextScan = false;     // the list of scans goes on after the one shown
  bool hasPreviousScan = false; // and before it
};

using TRule = bool (*)(const TActionState&);
// Empty: the tick is left as it stands.
using TCheckRule = std::optional<bool> (*)(const TActionState&);
using TTextRule = QString (*)(const TActionState&);

struct TActionEntry {
  TPlace place = TPlace::None;
  TEntryKind kind = TEntryKind::Item;
  const char* name = "";  // the control's object name; "" for none
  const char* text = "";
  const char* icon = "";  // a resource path; "" for none
  const char* hint = "";  // the tooltip
  TCommand command = TCommand::None;
  TPlace opens = TPlace::None; // a submenu's menu, or the menu a tile or arrow pops up at the pointer
  // Keys that give the entry's command when released (whatever other modifiers are
  // held), while the entry shows; Qt::Key values, 0 for none.
  int hotKeys[2] = {0, 0};
  Qt::KeyboardModifier hotKeyModifier = Qt::NoModifier; // one that must be held as well
  // A hot key that the base-name box keeps for itself while it has the focus.
  bool yieldsToBaseName = false;
  // Shortcuts that act on the key press anywhere in the window (a standard key and key
  // sequences separated by "; "); of a standard key only the platform's first binding.
  // A tile's shortcut acts while the tile shows and is enabled, as a click on it would.
  // Ctrl+S is one: a hot key acting on the release missed the save whenever Ctrl was
  // let go before S.
  QKeySequence::StandardKey standardShortcut = QKeySequence::UnknownKey;
  const char* shortcuts = "";
  bool checkable = false;
  bool debugOnly = false; // made only in debug mode
  TRule visible = nullptr; // null: always
  TRule enabled = nullptr; // null: always
  TCheckRule checked = nullptr;
  TTextRule dynamicText = nullptr; // replaces text
  TTextRule dynamicHint = nullptr; // replaces hint
};

// The table, in the order of the toolbar and of each menu.
[[nodiscard]] const std::vector<TActionEntry>& ActionTable();

// The entry a released key gives: the first one whose hot key it is and which shows in
// `state`; null for none.
[[nodiscard]] const TActionEntry* HotKeyEntry(int key, Qt::KeyboardModifiers modifiers, const TActionState& state);

} // namespace fq
