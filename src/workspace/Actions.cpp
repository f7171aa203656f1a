/*
 * Holds the one table that describes the main window's tiles, menu items, separators, submenus and
 * keys, together with the rules that set each of them from a TActionState. Each rule is a plain
 * function of the state: bool rules decide visible and enabled, optional bool rules decide ticks,
 * and QString rules give texts and hints. ActionTable builds the table once, and TActionControls
 * makes its controls from it. HotKeyEntry answers lookups by key and RecentFileSlot answers
 * lookups by command, both against the same entries.
 */
#include "workspace/Actions.h"

#include <algorithm>

namespace fq {

namespace {

// Rules for an entry's visible or enabled field, each reading one flag of the state. A null field
// counts as true in TActionControls::Apply, and in HotKeyEntry for visible.
bool HasImage(const TActionState& s) { return s.hasImage; }
bool HasSplits(const TActionState& s) { return s.hasSplits; }
bool Selection(const TActionState& s) { return s.selection; }
bool Expert(const TActionState& s) { return s.expert; }
// Keeps an entry hidden whatever the state. The "Save splits individually" submenu never shows,
// though its Enabled and Disabled items are still built into it.
bool Never(const TActionState&) { return false; }
// The two Add Split tiles share one cell. With an image loaded, exactly one of these two rules is
// true depending on add mode; without an image both are false and neither tile shows. The Escape
// key entry uses the second rule, so Escape acts only while in add mode.
bool AddTileShows(const TActionState& s) { return s.hasImage && !s.addMode; }
bool ActiveAddTileShows(const TActionState& s) { return s.hasImage && s.addMode; }
bool SingleSave(const TActionState& s) { return s.singleSave; }
// Saving a single photo needs the mode on, a selected split and the splits flag; while the mode is
// off, SingleSave hides the item anyway.
bool SingleSaveReady(const TActionState& s) { return s.singleSave && s.selection && s.hasSplits; }
// An empty scanner name means no default device, so the default-scan item stays disabled.
bool HasDefaultScanner(const TActionState& s) { return !s.defaultScanner.empty(); }
bool CanUndo(const TActionState& s) { return s.canUndo; }
bool CanRedo(const TActionState& s) { return s.canRedo; }
// The next and previous scan items are enabled only while the list of scans goes on in that
// direction.
bool HasNextScan(const TActionState& s) { return s.hasNextScan; }
bool HasPreviousScan(const TActionState& s) { return s.hasPreviousScan; }
// "Save all, then next scan" needs splits to save and a next scan to move on to.
bool CanSaveThenMoveOn(const TActionState& s) { return s.hasSplits && s.hasNextScan; }

// Tick rules for the Enabled and Disabled pairs. Each pair reads one flag, and the Disabled item
// reads its negation, so exactly one item of a pair is ticked; these rules never give nullopt.
std::optional<bool> ShowNumber(const TActionState& s) { return s.showNumber; }
std::optional<bool> HideNumber(const TActionState& s) { return !s.showNumber; }
std::optional<bool> InfoPopup(const TActionState& s) { return s.infoPopup; }
std::optional<bool> NoInfoPopup(const TActionState& s) { return !s.infoPopup; }
std::optional<bool> SingleSaveOn(const TActionState& s) { return s.singleSave; }
std::optional<bool> SingleSaveOff(const TActionState& s) { return !s.singleSave; }
// Preserve and hints-on-startup are single checkable items, ticked straight from their flags.
std::optional<bool> Preserve(const TActionState& s) { return s.preserve; }
std::optional<bool> HintsOnStartup(const TActionState& s) { return s.hintsOnStartup; }
// The selected split's turn, mirrors and the ratio are ticked for a selection only; without
// one the menu's items are disabled and keep their ticks.
template <int Rotation> std::optional<bool> Rotated(const TActionState& s) {
  // Rotation is the value of s.rotate that the item stands for. The table uses 0 for none, 1 for
  // right, 2 for left and 3 for 180, so only the item matching the split's turn is ticked.
  return s.selection ? std::optional<bool>(s.rotate == Rotation) : std::nullopt;
}
// Each flip item is ticked from its own flag alone, so both can be ticked at once.
std::optional<bool> FlippedVertically(const TActionState& s) {
  return s.selection ? std::optional<bool>(s.flipVertical) : std::nullopt;
}
std::optional<bool> FlippedHorizontally(const TActionState& s) {
  return s.selection ? std::optional<bool>(s.flipHorizontal) : std::nullopt;
}
template <int Percent> std::optional<bool> Ratio(const TActionState& s) {
  // Percent is compared as it stands with s.ratio. Each of the 2, 5, 10 and 15 % items is ticked
  // only on an equal ratio, so a ratio of any other value ticks none.
  return s.selection ? std::optional<bool>(s.ratio == Percent) : std::nullopt;
}

// Example: a default scanner named Flatbed at 300 dpi gives "Scan with Flatbed @ 300DPI".
QString ScannerAndDpi(const TActionState& s) {
  return "Scan with " + QString::fromStdString(s.defaultScanner) + " @ " + QString::number(s.scanDPI) + "DPI";
}
// The Scan tile's tooltip: the plain advice until a default device is set, then that device and
// its resolution, followed by the hot key.
QString ScanHint(const TActionState& s) {
  return s.defaultScanner.empty() ? QString("Choose scanner device and scan (hotkey = F5)")
                                  : ScannerAndDpi(s) + " (hotkey = F5)";
}
// The default-scan item's text, set on each Apply; it names the device once there is one.
QString DefaultScanText(const TActionState& s) {
  return s.defaultScanner.empty() ? QString("Scan with default device") : ScannerAndDpi(s);
}
// "Open recent" is disabled while the list is empty.
bool HasRecentFiles(const TActionState& s) { return !s.recentFiles.empty(); }
// Slot counts from 0: the item for slot 3 shows only when there are four or more recent files.
template <std::size_t Slot> bool RecentShows(const TActionState& s) { return Slot < s.recentFiles.size(); }
template <std::size_t Slot> QString RecentText(const TActionState& s) {
  // An item with no file gets an empty text; RecentShows keeps it hidden anyway.
  if (Slot >= s.recentFiles.size())
    return {};
  // A "&" in a path is shown, not taken for the item's mnemonic.
  return QString::fromStdString(s.recentFiles[Slot]).replace('&', "&&");
}
// Builds the item for one recent file. It has no fixed text or name, and its command is
// OpenRecent1 moved on by Slot, so slot 0 gives OpenRecent1 and slot 9 gives OpenRecent10. This
// relies on the ten OpenRecent commands being consecutive, which RecentFileSlot relies on too when
// it turns a command back into a slot.
template <std::size_t Slot> TActionEntry RecentEntry() {
  TActionEntry entry;
  entry.place = TPlace::RecentMenu;
  entry.command = static_cast<TCommand>(static_cast<int>(TCommand::OpenRecent1) + static_cast<int>(Slot));
  entry.visible = RecentShows<Slot>;
  // Apply sets the text on every call, so each item follows the list as files are opened.
  entry.dynamicText = RecentText<Slot>;
  return entry;
}

// The expert item names what a click does: stop expert mode while in it, otherwise show the expert
// items. Apply replaces the table's fixed text with this.
QString ExpertText(const TActionState& s) { return s.expert ? "<Stop expert mode>" : "<Show expert menu>"; }

// Shared by the two Add Split tiles, one of which stands in for the other in the same cell.
constexpr const char* kAddHint = "Create new subimage split (hotkey = INSERT or F2)";

using E = TActionEntry;
using K = TEntryKind;
using P = TPlace;
using C = TCommand;

// Order counts. Toolbar entries are laid out left to right as listed, with an Arrow or SharedTile
// right after its tile; a Submenu entry must come before the entries of the menu it opens; and
// HotKeyEntry returns the first visible entry for a key. The designated initializers must follow
// TActionEntry's member order, or the table does not compile.
std::vector<TActionEntry> MakeTable() {
  return {
      // The toolbar, left to right.
      E{.place = P::Toolbar, .kind = K::Tile, .name = "btnScan", .text = "Scan", .icon = ":/icons/scan.svg",
        .command = C::Scan, .hotKeys = {Qt::Key_F5, 0}, .dynamicHint = ScanHint},
      E{.place = P::Toolbar, .kind = K::Arrow, .name = "btnScannerSetup", .hint = "Choose scanner or scan",
        .opens = P::ScanMenu},
      E{.place = P::Toolbar, .kind = K::Tile, .name = "btnOpen", .text = "Open File", .icon = ":/icons/open.svg",
        .hint = "Open a file (hotkey = F3)", .command = C::Open, .hotKeys = {Qt::Key_F3, 0}},
      E{.place = P::Toolbar, .kind = K::Arrow, .name = "btnOpenOptions", .hint = "Open a file or a recent one",
        .opens = P::OpenMenu},
      E{.place = P::Toolbar, .kind = K::Bevel, .name = "bevel", .visible = HasImage},
      E{.place = P::Toolbar, .kind = K::Tile, .name = "btnAddFrame", .text = "Add Split",
        .icon = ":/icons/add-split.svg", .hint = kAddHint, .command = C::AddModeOn,
        .hotKeys = {Qt::Key_Insert, Qt::Key_F2}, .visible = AddTileShows},
      E{.place = P::Toolbar, .kind = K::SharedTile, .name = "btnAddFrameActve", .text = "Add Split",
        .icon = ":/icons/add-split.svg", .hint = kAddHint, .command = C::AddModeOff,
        .hotKeys = {Qt::Key_Insert, Qt::Key_F2}, .visible = ActiveAddTileShows},
      E{.place = P::Toolbar, .kind = K::Tile, .name = "btnDelFrame", .text = "Delete Split",
        .icon = ":/icons/delete-split.svg", .hint = "Delete selected subimage (hotkey = DELETE)",
        .command = C::DeleteSplit, .hotKeys = {Qt::Key_Delete, 0}, .yieldsToBaseName = true, .visible = Selection},
      E{.place = P::Toolbar, .kind = K::Tile, .name = "btnSave", .text = "Save all", .icon = ":/icons/save-all.svg",
        .hint = "Save all splits to target folder (CTRL-S)", .command = C::SaveAll,
        .standardShortcut = QKeySequence::Save, .visible = HasSplits},
      E{.place = P::Toolbar, .kind = K::Arrow, .name = "btnSaveOptions", .hint = "Save scanned image or all splits",
        .opens = P::SaveMenu, .visible = HasSplits},
      E{.place = P::Toolbar, .kind = K::Stretch},
      E{.place = P::Toolbar, .kind = K::Tile, .name = "btnTutorials", .text = "Tutorials",
        .icon = ":/icons/tutorials.svg", .hint = "Offline and Online tutorials to help you out. (F1)",
        .opens = P::TutorialsMenu, .hotKeys = {Qt::Key_F1, 0}},
      E{.place = P::Toolbar, .kind = K::Tile, .name = "btnSetup", .text = "Options", .icon = ":/icons/options.svg",
        .hint = "Change calibration options, output directory and preferred scanner", .opens = P::OptionsMenu},
      // A key of its own: the footer's Browse.
      E{.place = P::None, .command = C::OutputFolder, .hotKeys = {Qt::Key_F4, 0}},
      // Escape leaves add mode, as it leaves any mode a desktop program is in.
      E{.place = P::None, .command = C::AddModeOff, .hotKeys = {Qt::Key_Escape, 0}, .visible = ActiveAddTileShows},

      E{.place = P::ScanMenu, .text = "Choose scanner/DPI", .icon = ":/icons/scan-blue.svg",
        .command = C::ChooseScanner},
      E{.place = P::ScanMenu, .name = "mnuDefaultScan", .text = "Scan with default device",
        .command = C::ScanWithDefault, .enabled = HasDefaultScanner, .dynamicText = DefaultScanText},
      E{.place = P::ScanMenu, .kind = K::Separator},
      E{.place = P::ScanMenu, .text = "Cancel"},

      E{.place = P::OpenMenu, .text = "Open File...", .icon = ":/icons/open-blue.svg", .command = C::Open},
      E{.place = P::OpenMenu, .kind = K::Submenu, .name = "mnuOpenRecent", .text = "Open recent",
        .opens = P::RecentMenu, .enabled = HasRecentFiles},
      E{.place = P::OpenMenu, .kind = K::Separator},
      // Through the list of scans with the keys of picture viewers.
      E{.place = P::OpenMenu, .name = "mnuNextScan", .text = "Next scan", .command = C::NextScan,
        .shortcuts = "PgDown", .enabled = HasNextScan},
      E{.place = P::OpenMenu, .name = "mnuPreviousScan", .text = "Previous scan", .command = C::PreviousScan,
        .shortcuts = "PgUp", .enabled = HasPreviousScan},
      E{.place = P::OpenMenu, .kind = K::Separator},
      E{.place = P::OpenMenu, .text = "Cancel"},
      RecentEntry<0>(), RecentEntry<1>(), RecentEntry<2>(), RecentEntry<3>(), RecentEntry<4>(),
      RecentEntry<5>(), RecentEntry<6>(), RecentEntry<7>(), RecentEntry<8>(), RecentEntry<9>(),

      E{.place = P::SaveMenu, .name = "mnuSaveAll", .text = "Save all splits", .icon = ":/icons/save-all-blue.svg",
        .command = C::SaveAll, .enabled = HasImage},
      E{.place = P::SaveMenu, .name = "mnuSaveAllNext", .text = "Save all, then next scan",
        .command = C::SaveAllThenNextScan, .shortcuts = "Ctrl+Return; Ctrl+Enter", .enabled = CanSaveThenMoveOn},
      E{.place = P::SaveMenu, .name = "mnuSaveScan", .text = "Save scanned image in JPG", .command = C::SaveScan,
        .enabled = HasImage},
      E{.place = P::SaveMenu, .name = "mnuSaveSeparately", .text = "Save single photo as...",
        .command = C::SaveSingle, .visible = SingleSave, .enabled = SingleSaveReady},
      E{.place = P::SaveMenu, .kind = K::Separator},
      E{.place = P::SaveMenu, .text = "Set file format and quality", .command = C::FileFormat},
      E{.place = P::SaveMenu, .kind = K::Separator},
      E{.place = P::SaveMenu, .text = "Cancel"},

      E{.place = P::OptionsMenu, .text = "Choose scanner/DPI", .icon = ":/icons/scan-blue.svg",
        .command = C::ChooseScanner},
      E{.place = P::OptionsMenu, .text = "Choose output folder", .icon = ":/icons/open-blue.svg",
        .command = C::OutputFolder},
      E{.place = P::OptionsMenu, .name = "mnuCalibrate", .text = "Calibration", .command = C::Calibrate,
        .enabled = HasImage},
      E{.place = P::OptionsMenu, .kind = K::Separator},
      E{.place = P::OptionsMenu, .text = "Set file format and quality", .icon = ":/icons/options-blue.svg",
        .command = C::FileFormat},
      E{.place = P::OptionsMenu, .text = "Base filename settings", .command = C::BaseFilename},
      E{.place = P::OptionsMenu, .kind = K::Submenu, .text = "Show split numbers", .opens = P::ShowNumbersMenu},
      E{.place = P::OptionsMenu, .kind = K::Submenu, .text = "Info popup window", .opens = P::InfoPopupMenu},
      E{.place = P::OptionsMenu, .kind = K::Submenu, .text = "Save splits individually",
        .opens = P::SingleSaveMenu, .visible = Never},
      E{.place = P::OptionsMenu, .name = "mnuPreserve", .text = "Preserve splits", .command = C::TogglePreserve,
        .checkable = true, .checked = Preserve},
      E{.place = P::OptionsMenu, .kind = K::Separator},
      E{.place = P::OptionsMenu, .text = "Cancel"},
      E{.place = P::OptionsMenu, .kind = K::Separator, .debugOnly = true},
      E{.place = P::OptionsMenu, .text = "Corners", .command = C::DebugCorners, .debugOnly = true},
      E{.place = P::OptionsMenu, .text = "BG4", .command = C::DebugCombined, .debugOnly = true},
      E{.place = P::OptionsMenu, .text = "Scanned image", .command = C::DebugScan, .debugOnly = true},

      E{.place = P::ShowNumbersMenu, .name = "mnuShowSplitEnabled", .text = "Enabled", .command = C::ShowNumbersOn,
        .checkable = true, .checked = ShowNumber},
      E{.place = P::ShowNumbersMenu, .name = "mnuShowSplitDisabled", .text = "Disabled",
        .command = C::ShowNumbersOff, .checkable = true, .checked = HideNumber},
      E{.place = P::InfoPopupMenu, .name = "mnuIPEnabled", .text = "Enabled", .command = C::InfoPopupOn,
        .checkable = true, .checked = InfoPopup},
      E{.place = P::InfoPopupMenu, .name = "mnuIPDisabled", .text = "Disabled", .command = C::InfoPopupOff,
        .checkable = true, .checked = NoInfoPopup},
      E{.place = P::SingleSaveMenu, .name = "mnuSingleSaveEnabled", .text = "Enabled", .command = C::SingleSaveOn,
        .checkable = true, .checked = SingleSaveOn},
      E{.place = P::SingleSaveMenu, .name = "mnuSingleSaveDisabled", .text = "Disabled",
        .command = C::SingleSaveOff, .checkable = true, .checked = SingleSaveOff},

      E{.place = P::TutorialsMenu, .text = "Load sample image 1", .command = C::Sample1},
      E{.place = P::TutorialsMenu, .text = "Load sample image 2", .command = C::Sample2},
      E{.place = P::TutorialsMenu, .kind = K::Separator},
      E{.place = P::TutorialsMenu, .text = "Show hints", .command = C::ShowHints},
      E{.place = P::TutorialsMenu, .name = "mnuShowHints", .text = "Show hints on startup",
        .command = C::ToggleHintsOnStartup, .checkable = true, .checked = HintsOnStartup},

      E{.place = P::SplitMenu, .name = "mnuNorotation", .text = "No rotation", .command = C::RotateNone,
        .checkable = true, .enabled = Selection, .checked = Rotated<0>},
      E{.place = P::SplitMenu, .name = "mnuRotRight", .text = "Rotate right by 90°", .command = C::RotateRight,
        .checkable = true, .enabled = Selection, .checked = Rotated<1>},
      E{.place = P::SplitMenu, .name = "mnuRotLeft", .text = "Rotate left by 90°", .command = C::RotateLeft,
        .checkable = true, .enabled = Selection, .checked = Rotated<2>},
      E{.place = P::SplitMenu, .name = "mnuRot180", .text = "Rotate by 180%", .command = C::Rotate180,
        .checkable = true, .enabled = Selection, .checked = Rotated<3>},
      E{.place = P::SplitMenu, .kind = K::Separator},
      E{.place = P::SplitMenu, .name = "mnuFlipVert", .text = "Flip vertically", .command = C::FlipVertical,
        .checkable = true, .enabled = Selection, .checked = FlippedVertically},
      E{.place = P::SplitMenu, .name = "mnuFlipHorz", .text = "Flip horizontally", .command = C::FlipHorizontal,
        .checkable = true, .enabled = Selection, .checked = FlippedHorizontally},
      E{.place = P::SplitMenu, .name = "mnuSaveAll2Target", .text = "Save ALL to target folder",
        .command = C::SaveAll, .visible = HasSplits},
      E{.place = P::SplitMenu, .kind = K::Separator, .visible = Expert},
      E{.place = P::SplitMenu, .kind = K::Submenu, .text = "Shrink/Expand ratio", .opens = P::RatioMenu,
        .visible = Expert},
      E{.place = P::SplitMenu, .name = "mnuShrink", .text = "Shrink selection", .command = C::Shrink,
        .visible = Expert, .enabled = Selection},
      E{.place = P::SplitMenu, .name = "mnuExpand", .text = "Expand selection", .command = C::Expand,
        .visible = Expert, .enabled = Selection},
      E{.place = P::SplitMenu, .kind = K::Separator, .visible = Expert},
      E{.place = P::SplitMenu, .name = "mnuFinetune", .text = "Finetune ...", .command = C::FineTune,
        .visible = Expert, .enabled = Selection},
      E{.place = P::SplitMenu, .name = "mnuZoom", .text = "Zoom in ...", .command = C::Zoom, .visible = Expert,
        .enabled = Selection},
      E{.place = P::SplitMenu, .kind = K::Separator},
      E{.place = P::SplitMenu, .name = "mnuDelete", .text = "Delete split", .icon = ":/icons/delete-split-blue.svg",
        .command = C::DeleteSplit, .enabled = Selection},
      E{.place = P::SplitMenu, .name = "mnuDuplicate", .text = "Duplicate split", .command = C::Duplicate,
        .visible = Expert, .enabled = Selection},
      E{.place = P::SplitMenu, .name = "mnuFrameSaveSeparately", .text = "Save single photo as...",
        .command = C::SaveSingle, .visible = SingleSave, .enabled = SingleSaveReady},
      E{.place = P::SplitMenu, .kind = K::Separator},
      // Undo and redo work from anywhere in the window; a name box being typed in keeps
      // them for its own text.
      E{.place = P::SplitMenu, .name = "mnuUndo", .text = "Undo", .command = C::Undo,
        .standardShortcut = QKeySequence::Undo, .enabled = CanUndo},
      E{.place = P::SplitMenu, .name = "mnuRedo", .text = "Redo", .command = C::Redo,
        .shortcuts = "Ctrl+Shift+Z; Ctrl+Y", .enabled = CanRedo},
      E{.place = P::SplitMenu, .kind = K::Separator},
      E{.place = P::SplitMenu, .name = "mnuFrameCalibrate", .text = "Calibration", .command = C::Calibrate,
        .visible = Expert},
      E{.place = P::SplitMenu, .kind = K::Separator},
      E{.place = P::SplitMenu, .name = "mnuExpert", .text = "<Show expert menu>", .command = C::ToggleExpert,
        .dynamicText = ExpertText},
      E{.place = P::SplitMenu, .kind = K::Separator},
      E{.place = P::SplitMenu, .text = "Cancel"},

      E{.place = P::RatioMenu, .name = "mnuRatio2", .text = "2%", .command = C::Ratio2, .checkable = true,
        .checked = Ratio<2>},
      E{.place = P::RatioMenu, .name = "mnuRatio5", .text = "5%", .command = C::Ratio5, .checkable = true,
        .checked = Ratio<5>},
      E{.place = P::RatioMenu, .name = "mnuRatio10", .text = "10%", .command = C::Ratio10, .checkable = true,
        .checked = Ratio<10>},
      E{.place = P::RatioMenu, .name = "mnuRatio15", .text = "15%", .command = C::Ratio15, .checkable = true,
        .checked = Ratio<15>},
  };
}

} // namespace

// Built on the first call and never changed afterwards, so pointers and references to entries held
// elsewhere stay valid for the program's run. The language runs the first-call initialisation only
// once, even when several threads call at the same time.
const std::vector<TActionEntry>& ActionTable() {
  static const std::vector<TActionEntry> table = MakeTable();
  return table;
}

// Turns an OpenRecent command back into a 0-based index into the recent files; OpenRecent3 gives
// 2. A command before OpenRecent1 gives a negative offset, and one after OpenRecent10 fails the
// second test; both give nullopt.
std::optional<std::size_t> RecentFileSlot(TCommand command) {
  const int offset = static_cast<int>(command) - static_cast<int>(TCommand::OpenRecent1);
  if (offset < 0 || command > TCommand::OpenRecent10)
    return std::nullopt;
  return static_cast<std::size_t>(offset);
}

// Finds the table entry a pressed key acts on, for keys that arrive as events rather than through
// a QAction. It returns the first entry that lists the key, holds the modifier it asks for, and
// passes its visible rule; otherwise it returns null.
const TActionEntry* HotKeyEntry(int key, Qt::KeyboardModifiers modifiers, const TActionState& state) {
  for (const TActionEntry& entry : ActionTable()) {
    const bool keyMatches = std::find(std::begin(entry.hotKeys), std::end(entry.hotKeys), key) != std::end(entry.hotKeys);
    // Key 0 is refused first, because 0 fills the unused hotKeys slot and would otherwise match
    // each entry that has one free.
    if (key == 0 || !keyMatches) {
      continue;
    }
    // An entry that asks for a modifier matches only while that modifier is held; further
    // modifiers held at the same time are not checked.
    if (entry.hotKeyModifier != Qt::NoModifier && !(modifiers & entry.hotKeyModifier)) {
      continue;
    }
    // Only visibility decides here, not the enabled rule. With an image and add mode off, Insert
    // finds btnAddFrame (AddModeOn); in add mode it skips that tile and finds btnAddFrameActve
    // (AddModeOff); with no image it finds nothing.
    if (entry.visible == nullptr || entry.visible(state)) {
      return &entry;
    }
  }
  return nullptr;
}

} // namespace fq
