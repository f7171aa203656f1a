// The toolbar's tiles and the window's menus, made from the table of actions: it builds
// them in the table's order, applies each entry's rules to its control, and reports a
// tile, an item or a hot key by the command it gives.
#pragma once

#include "workspace/Actions.h"

#include <QObject>

#include <map>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace fq {

class TActionControls : public QObject {
  Q_OBJECT

public:
  // Lays the tiles into `toolbar` (which gets its row layout here) and makes the menus
  // as children of `window`; the debug entries only when debugMode. Shortcuts of the
  // table act anywhere in `window`.
  TActionControls(QWidget* window, QWidget* toolbar, bool debugMode);

  // Shows, enables, ticks and names every control as its entry's rules say for `state`.
  void Apply(const TActionState& state);
  // The menu at `place`; null for a place that is no menu.
  [[nodiscard]] QMenu* Menu(TPlace place) const;
  // What a click on the entry's control does: its menu pops up at the pointer, or its
  // command is reported.
  void Trigger(const TActionEntry& entry);

signals:
  void Triggered(fq::TCommand command);

private:
  void BuildMenus(QWidget* window, bool debugMode);
  void BuildToolbar(QWidget* toolbar);

  struct TControl {
    const TActionEntry* entry = nullptr;
    QAction* action = nullptr; // a menu's entry, or a tile's shortcut
    QWidget* widget = nullptr; // a toolbar's
  };
  std::vector<TControl> FControls;
  std::map<TPlace, QMenu*> FMenus;
};

} // namespace fq
