// The progress window shown while an image loads, splits are found or saved: a text
// line and a gauge in a small borderless window over the main window. The work runs on
// the main thread, so every change repaints the window at once instead of waiting for
// the event loop. Escape while it is shown raises its cancel flag, which the work looks
// at between its steps.
#pragma once

#include "imaging/Cancellation.h"

#include <QDialog>
#include <QString>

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

  // Keeps the window up for kDoneDelayMs (still repainting, ignoring user input) and
  // hides it. Does nothing when the window is not shown.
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
  // While RepaintNow processes events: swallows user input, Escape raising the flag.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void CentreOnParent();
  void RepaintNow();

  QLabel* FProgressLabel;
  QProgressBar* FGauge;
  TCancelFlag FCancel;
};

} // namespace fq
