// The fine-tune dialog "Finetune clipping and rotation": one split adjusted precisely,
// with the scan shown at full resolution around each of its four corners. It offers a
// numeric skew angle, moves in fixed steps and growing or shrinking by a fixed number of
// pixels. Every step changes the split in the document at once and tells the main
// window, which redraws the scan view and the preview; there is no cancel.
//
// One instance lives as long as the main window; each opening re-targets it to a split.
#pragma once

#include "detection/Frame.h"
#include "imaging/Raster.h"

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <functional>

class QDoubleSpinBox;
class QSpinBox;
class QToolButton;
class QPushButton;

namespace fq {

struct TDocument;
class TFlatButton;
class TCornerView;

// The picture of one corner view: the window of `scan` of the given size (screen pixels,
// one scan pixel each) whose top-left is (Round(c.X - s), Round(c.Y - s)), c being corner
// `corner` (1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right, i.e. rotpts[corner-1])
// and s = size.width() / 2 (integer division). Where the window lies outside the scan the
// picture is white. Over it: the split's outline (a white line with a dashed line in the
// selection colour on top, one pixel wide) and, centred on (s, s), a ring of radius 10
// drawn with a 3-pixel black pen and then a 1-pixel white one. A corner outside 1..4 or an
// empty size gives a null picture. Throws std::bad_alloc when memory runs out.
[[nodiscard]] QImage CornerViewImage(const TRaster& scan, const TFrame& split, int corner, QSize size);

class TfrmFineTune : public QDialog {
  Q_OBJECT

public:
  // The dialog's client area and its four corner views (device-independent pixels).
  static constexpr int kClientWidth = 600;
  static constexpr int kClientHeight = 403;
  static constexpr int kViewWidth = 192;
  static constexpr int kViewHeight = 191;
  // The rotation box: degrees, two decimals, arrows step by a tenth.
  static constexpr double kMaxAngle = 15.0;
  static constexpr double kAngleStep = 0.1;
  static constexpr int kAngleDecimals = 2;
  // The increment box: scan pixels per step of the arrows, "Extend" and "Shrink".
  static constexpr int kMinIncrement = 1;
  static constexpr int kMaxIncrement = 10;
  static constexpr int kDefaultIncrement = 2;
  // "Shrink" never takes a side below this (scan pixels).
  static constexpr int kMinSide = 1;
  // The gap between the split's top-right corner and the dialog's left edge on opening.
  static constexpr int kOpeningOffset = 4;

  explicit TfrmFineTune(QWidget* parent = nullptr);
  ~TfrmFineTune() override;

  // Fine-tunes split `index` of `document`: Begin, the dialog moved to
  // OpeningPosition(corner, ...) on the screen that holds `corner`, run modally until
  // "Close" or Escape, then Finish. `corner` is the split's top-right corner as the scan
  // view shows it, in global screen coordinates. `changed` is called after every change
  // of the split (see Begin). Returns Finish's answer; false without showing anything
  // when `index` is not a split of the document.
  bool Execute(TDocument& document, int index, QPoint corner, std::function<void()> changed);

  // Targets the dialog at split `index` without showing it. The rotation box takes the
  // split's angle clamped to -15..15 and rounded to two decimals; when that differs from
  // the angle by more than 1e-9 degrees the split takes the box's value at once (rotpts
  // rebuilt, SplitsChanged set, `changed` called). The increment keeps its value from the
  // previous opening (kDefaultIncrement the first time). The corner views are drawn.
  // Returns false, and targets nothing, when `index` is not a split of the document.
  // The document must outlive the session (until Finish).
  bool Begin(TDocument& document, int index, std::function<void()> changed);
  // Ends the session and returns whether the split's centre, size or angle now differs
  // from what it was before Begin. When it does not (nothing was done, or every step was
  // taken back), the split is left exactly as it was and SplitsChanged as it was before
  // Begin (`changed` is called once more if a step had set it in between).
  bool Finish();
  // Whether a session is running (between Begin and Finish).
  [[nodiscard]] bool Active() const { return FDocument != nullptr; }
  [[nodiscard]] int Index() const { return FIndex; }

  // The steps of the controls, usable without them. Each acts on the targeted split only
  // while a session runs: it sets SplitsChanged, rebuilds rotpts, redraws the corner views
  // and calls `changed`. The step is the increment box's value in scan pixels.
  // The arrows: the whole split by one step (Up (0, -step), Down (0, +step), Left
  // (-step, 0), Right (+step, 0)).
  void StepUp();
  void StepDown();
  void StepLeft();
  void StepRight();
  // "Extend": width and height each grow by one step about the centre.
  void Extend();
  // "Shrink": width and height each shrink by one step about the centre; does nothing
  // when either would fall below kMinSide (the button is disabled then).
  void Shrink();
  // The rotation box's value, clamped to -15..15 and rounded to two decimals, becomes the
  // split's angle (as if typed into the box).
  void SetRotation(double degrees);
  // The increment box's value, clamped to 1..10. Changes no split.
  void SetIncrement(int step);
  [[nodiscard]] int Increment() const;
  [[nodiscard]] double Rotation() const;

  // The picture corner view `corner` (1..4) shows now; null outside 1..4 or without a
  // session.
  [[nodiscard]] QImage CornerImage(int corner) const;

  // Where the dialog's top-left goes for a split whose top-right corner is at `corner`
  // (global screen pixels): kOpeningOffset to the right of it at its height, moved left
  // and up as far as needed to keep a window of `windowSize` (frame included) inside
  // `available`, and never left of or above it.
  [[nodiscard]] static QPoint OpeningPosition(QPoint corner, QSize windowSize, QRect available);

private:
  // Centre moved and size grown by whole scan pixels relative to the split as it was at
  // Begin; the angle is the box's.
  void Apply();
  void OnRotationChanged(double value);
  void RefreshViews();
  void RefreshShrink();
  [[nodiscard]] TFrame& Target();

  TDocument* FDocument = nullptr;
  int FIndex = -1;
  std::function<void()> FChanged;
  TFrame FEntry;                 // the split as it was at Begin
  bool FEntrySplitsChanged = false;
  bool FStepped = false;         // some step changed the split during this session
  long long FOffsetX = 0;        // scan pixels the centre moved since Begin
  long long FOffsetY = 0;
  long long FGrowth = 0;         // scan pixels width and height grew since Begin
  long double FAngle = 0;

  std::array<TCornerView*, 4> FViews{};
  QDoubleSpinBox* FRotation;
  QSpinBox* FIncrement;
  QPushButton* FShrinkButton;
  QPushButton* FExtendButton;
  QToolButton* FUpButton;
  QToolButton* FLeftButton;
  QToolButton* FRightButton;
  QToolButton* FDownButton;
  TFlatButton* FCloseButton;
};

} // namespace fq
