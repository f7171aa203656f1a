/*
 * Turns the shared table of actions into live controls. BuildMenus makes the six top menus and
 * fills them, and the submenus their entries open, from the table's menu entries. BuildToolbar
 * lays the toolbar entries into one row of tiles, arrows, bevels and a stretch, and the
 * constructor then gives each tool button whose entry has shortcuts a window action that clicks
 * it. Each menu action and toolbar widget is kept in FControls beside its entry, so Apply can
 * later run that entry's rules against a TActionState. Clicks end either in Triggered with the
 * entry's command or in Trigger popping up the menu the entry opens.
 */
#include "workspace/ActionControls.h"

#include <QAction>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace fq {

namespace {

// Builds a tile showing the entry's icon above its caption, with the entry's hint as tooltip and
// the entry's name as object name.
QToolButton* ToolbarTile(QWidget* parent, const TActionEntry& entry) {
  auto* button = new QToolButton(parent);
  button->setObjectName(entry.name);
  const QString caption = entry.text;
  button->setText(caption);
  button->setToolTip(entry.hint);
  button->setIcon(QIcon(entry.icon));
  button->setIconSize(QSize(32, 32));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // 72 wide, or as wide as a longer caption needs in the user's font.
  const int captionWidth = button->fontMetrics().horizontalAdvance(caption) + 12;
  // The + 12 leaves room beside the text. A caption measuring 70 pixels gives a tile 82 wide, and
  // one of 50 still gets 72; the height is 64 whatever the caption.
  button->setFixedSize(std::max(72, captionWidth), 64);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// The small drop-down arrow stacked under a tile. It has no text or icon, only the arrow and the
// entry's hint; its clicks reach Trigger through BuildToolbar as a tile's do.
QToolButton* ArrowButton(QWidget* parent, const TActionEntry& entry) {
  auto* button = new QToolButton(parent);
  button->setObjectName(entry.name);
  button->setArrowType(Qt::DownArrow);
  button->setToolTip(entry.hint);
  button->setFixedSize(23, 15);
  return button;
}

// A tile with its drop-down arrow centred under it.
QWidget* TileWithArrow(QWidget* parent, QToolButton* tile, QToolButton* arrow) {
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  layout->addWidget(tile);
  // The arrow sits 1 pixel below the tile and is centred under it, with no margin round the pair.
  layout->addWidget(arrow, 0, Qt::AlignHCenter);
  return column;
}

// Hidden tiles keep their place, so a button never moves under the pointer when the one
// before it comes or goes.
void KeepPlaceWhenHidden(QWidget* widget) {
  QSizePolicy policy = widget->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  widget->setSizePolicy(policy);
}

// Object names for the six menus BuildMenus makes; any other place gets an empty name.
const char* MenuName(TPlace place) {
  switch (place) {
  case TPlace::ScanMenu: return "pmScan";
  case TPlace::OpenMenu: return "pmOpen";
  case TPlace::SaveMenu: return "pmSave";
  case TPlace::OptionsMenu: return "pmOptions";
  case TPlace::TutorialsMenu: return "pmTutorials";
  case TPlace::SplitMenu: return "pmFrame";
  default: return "";
  }
}

// Gives the action the entry's shortcuts, acting anywhere in `window`; false when the
// entry has none.
bool AddShortcuts(QWidget* window, QAction* action, const TActionEntry& entry) {
  QList<QKeySequence> keys;
  // The standard key goes first, so it is the primary shortcut a menu item shows when an entry has
  // both kinds.
  if (entry.standardShortcut != QKeySequence::UnknownKey) {
    keys.append(QKeySequence(entry.standardShortcut)); // the platform's first binding
  }
  if (*entry.shortcuts != '\0') {
    // listFromString splits on "; ", so "Ctrl+Return; Ctrl+Enter" gives two sequences.
    keys += QKeySequence::listFromString(entry.shortcuts);
  }
  if (keys.isEmpty()) {
    return false;
  }
  action->setShortcuts(keys);
  // WindowShortcut, with the action added to `window`, lets the key fire wherever the focus is
  // inside that window, even while the menu holding the action is closed.
  action->setShortcutContext(Qt::WindowShortcut);
  window->addAction(action);
  return true;
}

} // namespace

TActionControls::TActionControls(QWidget* window, QWidget* toolbar, bool debugMode) : QObject(window) {
  BuildMenus(window, debugMode);
  BuildToolbar(toolbar);
  // A tile's shortcut does what a click on the tile does, and only while one could click it.
  for (TControl& control : FControls) {
    // Arrows are tool buttons too and are tried as well, while bevels are frames and are skipped.
    // An entry's hotKeys play no part here; only an entry with a standard shortcut or a shortcuts
    // string gets an action, such as the Save all tile with QKeySequence::Save.
    auto* tile = qobject_cast<QToolButton*>(control.widget);
    if (tile == nullptr) {
      continue;
    }
    // Parented to the tile so it lives as long as the tile. When no shortcut is found it is
    // deleted at once, and control.action stays null, so Apply leaves it alone.
    auto* action = new QAction(tile);
    if (!AddShortcuts(window, action, *control.entry)) {
      delete action;
      continue;
    }
    control.action = action;
    connect(action, &QAction::triggered, tile, [tile] {
      // Checked when the key is pressed, as a second guard beside Apply disabling the action.
      if (tile->isVisible() && tile->isEnabled()) {
        tile->click();
      }
    });
  }
}

void TActionControls::BuildMenus(QWidget* window, bool debugMode) {
  for (TPlace place : {TPlace::ScanMenu, TPlace::OpenMenu, TPlace::SaveMenu, TPlace::OptionsMenu,
                       TPlace::TutorialsMenu, TPlace::SplitMenu}) {
    auto* menu = new QMenu(window);
    menu->setObjectName(MenuName(place));
    FMenus[place] = menu;
  }
  // Entries fill the menus in table order. FMenus.at throws std::out_of_range for a place with no
  // menu yet, so a Submenu entry must come before any entry placed in the menu it opens, as "Open
  // recent" comes before the recent files.
  for (const TActionEntry& entry : ActionTable()) {
    // Entries with no place are keys handled by HotKeyEntry, and toolbar entries get tiles
    // instead. Neither gets a menu item, and debug entries appear only in debug mode.
    if (entry.place == TPlace::None || entry.place == TPlace::Toolbar || (entry.debugOnly && !debugMode)) {
      continue;
    }
    QMenu* menu = FMenus.at(entry.place);
    QAction* action = nullptr;
    if (entry.kind == TEntryKind::Separator) {
      action = menu->addSeparator();
    } else if (entry.kind == TEntryKind::Submenu) {
      QMenu* submenu = menu->addMenu(entry.text);
      // The submenu is recorded under the place it opens, so later entries of that place go into
      // it and Menu returns it. Its menuAction is the control Apply drives; for example "Open
      // recent" is disabled while there are no recent files.
      FMenus[entry.opens] = submenu;
      action = submenu->menuAction();
    } else {
      // An empty icon path gives a plain item.
      action = *entry.icon != '\0' ? menu->addAction(QIcon(entry.icon), entry.text) : menu->addAction(entry.text);
      action->setCheckable(entry.checkable);
      if (AddShortcuts(window, action, entry)) {
        // Shows the key beside the item also when its menu is popped up as a context menu.
        action->setShortcutVisibleInContextMenu(true);
      }
      const TCommand command = entry.command;
      connect(action, &QAction::triggered, this, [this, command] { emit Triggered(command); });
    }
    if (*entry.name != '\0') {
      action->setObjectName(entry.name);
    }
    // Separators and submenu items are kept as well, so their visible and enabled rules are
    // applied like an item's.
    FControls.push_back({&entry, action, nullptr});
  }
}

void TActionControls::BuildToolbar(QWidget* toolbar) {
  auto* row = new QHBoxLayout(toolbar);
  row->setContentsMargins(8, 4, 4, 0);
  row->setSpacing(4);

  auto* logo = new QLabel(toolbar);
  logo->setPixmap(QIcon(":/icons/fotoquill.svg").pixmap(QSize(48, 48)));
  auto* name = new QLabel("Fotoquill", toolbar);
  name->setObjectName("lbProgramName");
  row->addWidget(logo, 0, Qt::AlignTop);
  row->addWidget(name, 0, Qt::AlignVCenter);
  row->addSpacing(16);

  // Toolbar entries keep their table order, which becomes the row's left-to-right order.
  std::vector<const TActionEntry*> entries;
  for (const TActionEntry& entry : ActionTable()) {
    if (entry.place == TPlace::Toolbar) {
      entries.push_back(&entry);
    }
  }
  // Records a widget with its entry, and makes entries with a visible rule keep their place when
  // hidden. `entry` is a reference into the table, which lives until the program ends, so the
  // click handler can still use it later.
  const auto made = [this](const TActionEntry& entry, QWidget* widget) {
    if (entry.visible != nullptr) {
      KeepPlaceWhenHidden(widget);
    }
    if (auto* button = qobject_cast<QToolButton*>(widget)) {
      connect(button, &QToolButton::clicked, this, [this, &entry] { Trigger(entry); });
    }
    FControls.push_back({&entry, nullptr, widget});
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TActionEntry& entry = *entries[i];
    const TActionEntry* next = i + 1 < entries.size() ? entries[i + 1] : nullptr;
    switch (entry.kind) {
    case TEntryKind::Tile: {
      QToolButton* tile = ToolbarTile(toolbar, entry);
      made(entry, tile);
      // An Arrow right after a Tile is stacked under it and consumed together with it, through the
      // extra ++i.
      if (next != nullptr && next->kind == TEntryKind::Arrow) {
        QToolButton* arrow = ArrowButton(toolbar, *next);
        made(*next, arrow);
        row->addWidget(TileWithArrow(toolbar, tile, arrow), 0, Qt::AlignTop);
        ++i;
      } else if (next != nullptr && next->kind == TEntryKind::SharedTile) {
        QToolButton* other = ToolbarTile(toolbar, *next);
        made(*next, other);
        auto* place = new QWidget(toolbar);
        auto* cell = new QGridLayout(place);
        cell->setContentsMargins(0, 0, 0, 0);
        cell->addWidget(tile, 0, 0);
        cell->addWidget(other, 0, 0);
        KeepPlaceWhenHidden(place);
        row->addWidget(place, 0, Qt::AlignTop);
        ++i;
      } else {
        row->addWidget(tile, 0, Qt::AlignTop);
      }
      break;
    }
    case TEntryKind::Bevel: {
      auto* bevel = new QFrame(toolbar);
      bevel->setObjectName(entry.name);
      bevel->setFrameShape(QFrame::VLine);
      bevel->setFrameShadow(QFrame::Sunken);
      bevel->setFixedHeight(64);
      made(entry, bevel);
      row->addWidget(bevel, 0, Qt::AlignTop);
      break;
    }
    // Pushes the tiles after it to the right end of the row.
    case TEntryKind::Stretch:
      row->addStretch(1);
      break;
    // An Arrow or SharedTile that does not follow a Tile gets no widget, nor does any other kind.
    default:
      break;
    }
  }
}

// Goes over FControls in build order. A control with only an action belongs to a menu; one with a
// widget belongs to the toolbar, and this includes a tile that also has a shortcut action.
void TActionControls::Apply(const TActionState& state) {
  for (const TControl& control : FControls) {
    const TActionEntry& entry = *control.entry;
    if (control.widget != nullptr && control.action != nullptr) {
      // A tile's shortcut: enabled exactly while the tile can be clicked.
      const bool clickable =
          (entry.visible == nullptr || entry.visible(state)) && (entry.enabled == nullptr || entry.enabled(state));
      control.action->setEnabled(clickable);
    }
    if (control.action != nullptr && control.widget == nullptr) {
      if (entry.dynamicText != nullptr) {
        control.action->setText(entry.dynamicText(state));
      }
      if (entry.visible != nullptr) {
        control.action->setVisible(entry.visible(state));
      }
      if (entry.enabled != nullptr) {
        control.action->setEnabled(entry.enabled(state));
      }
      if (entry.checked != nullptr) {
        // A nullopt from the rule leaves the tick as it is.
        if (const std::optional<bool> checked = entry.checked(state)) {
          control.action->setChecked(*checked);
        }
      }
    } else {
      if (entry.visible != nullptr) {
        control.widget->setVisible(entry.visible(state));
      }
      if (entry.enabled != nullptr) {
        control.widget->setEnabled(entry.enabled(state));
      }
      if (entry.dynamicHint != nullptr) {
        control.widget->setToolTip(entry.dynamicHint(state));
      }
    }
  }
}

// Only the six top places and the places recorded from Submenu entries are found.
QMenu* TActionControls::Menu(TPlace place) const {
  const auto found = FMenus.find(place);
  return found == FMenus.end() ? nullptr : found->second;
}

void TActionControls::Trigger(const TActionEntry& entry) {
  // Entries whose opens names a built menu, such as the arrows and the Tutorials and Options
  // tiles, pop that menu up at the pointer; the others report their command.
  if (QMenu* menu = Menu(entry.opens)) {
    menu->popup(QCursor::pos());
  } else {
    emit Triggered(entry.command);
  }
}

} // namespace fq
