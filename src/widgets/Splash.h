// The progress window shown while an image loads, splits are found or saved: a text
// line and a gauge in a small borderless window over the main window. Escape raises its
// cancel flag, which the work looks at between its steps. Work on the window's own thread
// has every report repaint the window at once and take the events waiting, user input
// among them reaching no window; work on the work pool leaves the event loop free, its
// reports only change what the window shows, and no user input reaches a window of the
// program until the window hides (so a question is asked only once it is hidden).
#pragma once

#include "imaging/Cancellation.h"

#include <QDialog>
#include <QString>
#include <QTimer>

class QLabel;
class QProgressBar;

namespace fq {

class TfrmSplash : public QDialog {
  Q_OBJECT
public:
  // Fixed size of the window in device-independent pixels.
  static constexpr int kWidth = 492;
  static constexpr int kHeight = 97;
  // How long Done keeps the window up so that the last step can be read.
  static constexpr int kDoneDelayMs = 300;

  // parent: the main window; the progress window is centred on it when shown.
  explicit TfrmSplash(QWidget* parent = nullptr);

  // Clears the text line, sets the gauge to 0 of 100, lowers the cancel flag and shows
  // the window (modeless) centred on the parent's window, or on the screen when there
  // is no parent.
  void Init();
  // Init for work that runs on the work pool while the event loop goes on: reports change
  // the window without taking events, and Done hides it after kDoneDelayMs by a timer.
  void InitForPoolWork();

  // A non-empty text replaces the line, an empty one keeps it. A percent of 0 or more
  // moves the gauge (values above the maximum show a full gauge); a negative one keeps
  // it. The window repaints before this returns, and the events waiting are processed:
  // paint and other non-input events as usual, user input (keys, mouse, wheel, touch,
  // drops, shortcuts, a window's close button) swallowed, so that no click of the user
  // runs in the middle of the work. An Escape press among it raises the cancel flag.
  void SetProgress(int percent, const QString& text);

  // Sets the gauge's maximum (at least 1), for steps that count items instead of percent;
  // repaints and takes the events waiting as SetProgress does.
  void SetMaximum(int maximum);

  // Keeps the window up for kDoneDelayMs (still repainting) and hides it: before it
  // returns for work on this thread, ignoring user input meanwhile; by a timer for work
  // on the pool, letting user input through again at once (a new Init meanwhile keeps
  // the window up). Does nothing when the window is not shown.
  void Done();

  // What the window shows now.
  [[nodiscard]] QString Text() const;
  [[nodiscard]] int Position() const;
  [[nodiscard]] int Maximum() const;

  // Raised by Escape while the window is shown; lowered by Init. The work the window
  // reports on is given it and stops at its next step when it is up.
  [[nodiscard]] TCancelFlag& CancelFlag() { return FCancel; }
  [[nodiscard]] const TCancelFlag& CancelFlag() const { return FCancel; }

  // The window belongs to the work that opened it: Escape does not close it, it asks
  // the work to stop (the cancel flag).
  void reject() override;

protected:
  // While RepaintNow takes events, and while work on the pool runs: swallows user input,
  // Escape raising the flag.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void Start();
  void CentreOnParent();
  // Shows a change at once; for work on this thread, takes the events waiting too.
  void RepaintNow();

  QLabel* FProgressLabel;
  QProgressBar* FGauge;
  TCancelFlag FCancel;
  bool FWorkOnPool = false;
  QTimer FDoneDelay;
};

} // namespace fq
