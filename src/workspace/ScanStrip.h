// The strip of small pictures beside the scan view: one per scan of the sitting's list, in
// order, each with its number, its file name and its state, the scan shown selected.
// A click on a picture (or the arrow keys in the strip) asks for that scan. It shows
// only while the list holds more than one scan.
#pragma once

#include "output/SittingFile.h"

#include <QListWidget>

#include <string>
#include <vector>

namespace fq {

class TController;

// The words the strip shows for a scan's state; a missing file reads "missing".
[[nodiscard]] const char* ScanStateText(TScanState state, bool missing);

class TScanStrip : public QListWidget {
  Q_OBJECT

public:
  explicit TScanStrip(QWidget* parent);

  // Shows the controller's list as it is now.
  void ShowSitting(const TController& controller);
  // The text shown for scan `index` (its number, file name and state).
  [[nodiscard]] QString ScanText(int index) const;

signals:
  // The user chose scan `index` in the strip.
  void ScanChosen(int index);

private:
  bool FFilling = false; // the strip is being filled: the selection moving is not the user's
};

} // namespace fq
