// The progress window shown while an image loads, splits are found or saved: a text
// line and a gauge in a small borderless window over the main window. The work runs on
// the main thread, so every change repaints the window at once instead of waiting for
// the event loop.
#pragma once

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

  // Clears the text line, sets the gauge to 0 of 100 and shows the window (modeless)
  // centred on the parent's window, or on the screen when there is no parent.
  void Init();

  // A non-empty text replaces the line, an empty one keeps it. A percent of 0 or more
  // moves the gauge (values above the maximum show a full gauge); a negative one keeps
  // it. The window repaints before this returns; only paint and other non-input events
  // are processed, so no click of the user runs in the middle of the work.
  void SetProgress(int percent, const QString& text);

  // Sets the gauge's maximum (at least 1), for steps that count items instead of percent.
  void SetMaximum(int maximum);

  // Keeps the window up for kDoneDelayMs (still repainting, ignoring user input) and
  // hides it. Does nothing when the window is not shown.
  void Done();

  // What the window shows now.
  [[nodiscard]] QString Text() const;
  [[nodiscard]] int Position() const;
  [[nodiscard]] int Maximum() const;

  // The window belongs to the work that opened it: Escape does not close it.
  void reject() override;

private:
  void CentreOnParent();
  void RepaintNow();

  QLabel* FProgressLabel;
  QProgressBar* FGauge;
};

} // namespace fq
